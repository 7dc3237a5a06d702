#include <gtest/gtest.h>

#include "processor/SoftClip.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr std::int64_t maxUlps = 1;          // from the correctly rounded tanh
    constexpr std::uint32_t sweepStride = 61;    // every 61st float from 0 to the sweep's end
    constexpr float sweepEnd = 11.0f;            // well past where tanh rounds to 1
    constexpr float saturatedFrom = 9.1f;

    /** Position of a float on the line of all floats, so that neighbours differ by 1. */
    std::int64_t floatIndex (float x)
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits < 0 ? -(std::int64_t) (bits & 0x7fffffff) : (std::int64_t) bits;
    }

    float correctlyRounded (float x)  { return (float) std::tanh ((double) x); }

    TEST (SoftClip, StaysWithinOneUnitInTheLastPlaceOfTanh)
    {
        std::uint32_t endBits;
        std::memcpy (&endBits, &sweepEnd, sizeof (endBits));
        std::int64_t worst = 0;

        for (std::uint32_t bits = 0; bits <= endBits; bits += sweepStride)
        {
            float x;
            std::memcpy (&x, &bits, sizeof (x));

            for (const auto v : { x, -x })
            {
                const auto error = std::abs (floatIndex (SoftClip::tanh (v)) - floatIndex (correctlyRounded (v)));
                worst = std::max (worst, error);
                ASSERT_LE (error, maxUlps) << "at " << v;
            }
        }

        // The vector path over a run gives the same as sample by sample.
        std::vector<float> run;
        for (int i = -3000; i <= 3000; ++i)
            run.push_back ((float) i * 0.0037f);

        auto clipped = run;
        SoftClip::apply (clipped.data(), (int) clipped.size());

        for (size_t i = 0; i < run.size(); ++i)
            ASSERT_EQ (clipped[i], SoftClip::tanh (run[i])) << run[i];
    }

    TEST (SoftClip, KeepsSignZeroAndTheLimits)
    {
        constexpr auto infinity = std::numeric_limits<float>::infinity();

        EXPECT_EQ (SoftClip::tanh (0.0f), 0.0f);
        EXPECT_TRUE (std::signbit (SoftClip::tanh (-0.0f)));
        EXPECT_EQ (SoftClip::tanh (1.0e-30f), 1.0e-30f);

        for (const auto x : { saturatedFrom, 20.0f, 1.0e30f, infinity })
        {
            EXPECT_EQ (SoftClip::tanh (x), 1.0f) << x;
            EXPECT_EQ (SoftClip::tanh (-x), -1.0f) << x;
        }

        EXPECT_TRUE (std::isnan (SoftClip::tanh (std::numeric_limits<float>::quiet_NaN())));
    }
}
