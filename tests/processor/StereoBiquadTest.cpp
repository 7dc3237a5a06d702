/*
 * Checks that StereoBiquad, which runs two Biquad sections as one SSE pair, gives output and state
 * bit-identical to running each channel through its own Biquad. A fresh pair is built from
 * pairLeft and pairRight at the start of each of 20 blocks, and store() writes its state back at
 * the end. The next block's pair therefore resumes exactly where the last one stopped. Without SSE
 * the test is skipped.
 */
#include <gtest/gtest.h>

#include "processor/FilterDesign.h"
#include "processor/StereoBiquad.h"

#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;

    TEST (StereoBiquad, EachChannelMatchesItsOwnSectionToTheLastBit)
    {
       #if JUCE_USE_SSE_INTRINSICS
        // A resonant design, so that rounding differences would grow rather than fade.
        const auto design = makePeakFilter (sampleRate, 900.0, 8.0, 12.0);

        Biquad pairLeft, pairRight, left, right;
        for (auto* section : { &pairLeft, &pairRight, &left, &right })
            section->setCoefficients (design);

        // Different state and different signals in the two channels.
        pairLeft.z1 = left.z1 = 0.01;
        // The channels start from different state, so a lane swap or shared state would change the
        // output.
        pairRight.z2 = right.z2 = -0.02;

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

        for (int block = 0; block < 20; ++block)
        {
            StereoBiquad pair (pairLeft, pairRight);

            for (int i = 0; i < 100; ++i)
            {
                const auto l = dist (rng);
                // Scaling the right channel keeps its signal distinct from the left one.
                const auto r = 0.3f * dist (rng);
                float outLeft, outRight;
                StereoBiquad::store (pair.process (StereoBiquad::load (l, r)), outLeft, outRight);

                // Exact equality, not a tolerance: any rounding difference in the pair fails here.
                ASSERT_EQ (outLeft, left.process (l)) << "block " << block << " sample " << i;
                ASSERT_EQ (outRight, right.process (r)) << "block " << block << " sample " << i;
            }

            pair.store();
            ASSERT_EQ (pairLeft.z1, left.z1);
            ASSERT_EQ (pairLeft.z2, left.z2);
            ASSERT_EQ (pairRight.z1, right.z1);
            ASSERT_EQ (pairRight.z2, right.z2);
        }
       #else
        GTEST_SKIP() << "no SSE2 on this target; the chain runs its channels one by one";
       #endif
    }
}
