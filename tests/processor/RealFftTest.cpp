#include <gtest/gtest.h>

#include "processor/RealFft.h"

#include <algorithm>
#include <random>
#include <vector>

namespace
{
    // Single-precision transforms by two routes, relative to the largest value compared.
    constexpr float relativeTolerance = 2.0e-6f;

    using Complex = RealFft::Complex;

    std::vector<float> noise (int size, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> samples ((size_t) size);
        std::generate (samples.begin(), samples.end(), [&] { return uniform (generator); });
        return samples;
    }

    float largestDifference (const float* a, const float* b, int count, float& largest)
    {
        float difference = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            difference = std::max (difference, std::abs (a[i] - b[i]));
            largest = std::max ({ largest, std::abs (a[i]), std::abs (b[i]) });
        }

        return difference;
    }

    /** Every size the project transforms (the cleaner's frame, the analyser's window) and a
        small one, where the pairs of bins meet after two steps. */
    class RealFftOrders : public ::testing::TestWithParam<int> {};

    TEST_P (RealFftOrders, MatchesTheFrameworksRealTransformBothWays)
    {
        const auto order = GetParam();
        const RealFft transform (order);
        const juce::dsp::FFT framework (order);
        const auto size = transform.getSize();
        const auto numBins = size / 2 + 1;
        ASSERT_EQ (size, 1 << order);

        // Forward: against the framework's real-only transform of the same samples.
        const auto samples = noise (size, (unsigned) order);
        std::vector<Complex> input ((size_t) size / 2), ours ((size_t) numBins);
        std::copy (samples.begin(), samples.end(), reinterpret_cast<float*> (input.data()));
        transform.forward (reinterpret_cast<const float*> (input.data()), ours.data());

        std::vector<float> theirs (2 * (size_t) size);
        std::copy (samples.begin(), samples.end(), theirs.begin());
        framework.performRealOnlyForwardTransform (theirs.data(), true);

        float largest = 0.0f;
        const auto forwardDifference = largestDifference (reinterpret_cast<const float*> (ours.data()), theirs.data(),
                                                          2 * numBins, largest);
        EXPECT_LE (forwardDifference, relativeTolerance * largest);

        // Inverse: a spectrum with imaginary parts at both ends, which a real signal cannot
        // have and both routes ignore.
        auto spectrum = noise (2 * numBins, (unsigned) order + 100);
        std::vector<Complex> ourSpectrum ((size_t) numBins), ourOutput ((size_t) size / 2);
        std::copy (spectrum.begin(), spectrum.end(), reinterpret_cast<float*> (ourSpectrum.data()));
        transform.inverse (ourSpectrum.data(), reinterpret_cast<float*> (ourOutput.data()));

        std::vector<float> theirOutput (2 * (size_t) size);
        std::copy (spectrum.begin(), spectrum.end(), theirOutput.begin());
        framework.performRealOnlyInverseTransform (theirOutput.data());

        largest = 0.0f;
        const auto inverseDifference = largestDifference (reinterpret_cast<const float*> (ourOutput.data()),
                                                          theirOutput.data(), size, largest);
        EXPECT_LE (inverseDifference, relativeTolerance * largest);

        // And there and back gives the samples again.
        transform.forward (reinterpret_cast<const float*> (input.data()), ours.data());
        transform.inverse (ours.data(), reinterpret_cast<float*> (ourOutput.data()));
        largest = 0.0f;
        EXPECT_LE (largestDifference (reinterpret_cast<const float*> (ourOutput.data()), samples.data(), size, largest),
                   relativeTolerance);
    }

    INSTANTIATE_TEST_SUITE_P (Orders, RealFftOrders, ::testing::Values (3, 10, 12));
}
