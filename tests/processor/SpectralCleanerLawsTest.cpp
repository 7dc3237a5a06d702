/*
 * Checks the static pieces of SpectralCleaner against worked numbers: the per-hop coefficients at
 * two sample rates, the band edges and band smoothing, and the per-bin noise and echo laws with
 * their thresholds and combined -54 dB floor. It also checks gap and level tracking, frequency and
 * time smoothing, and the window. FrameLaws::make takes the echo amount, the noise amount and the
 * gap, in that order. Each law is driven with inputs chosen so that one term decides the result.
 */
#include <gtest/gtest.h>

#include "processor/SpectralCleaner.h"

#include <cmath>
#include <vector>

namespace
{
    using Cleaner = SpectralCleaner;
    using Laws = SpectralCleaner::FrameLaws;

    // Six decimals leave rounding of up to half a unit in the last place, which this bound covers.
    constexpr float tableTolerance = 1.0e-6f;   // the table is given to six decimals
    constexpr float dbTolerance = 1.0e-4f;
    constexpr float gainTolerance = 1.0e-6f;

    //==============================================================================
    struct CoefficientCase
    {
        // Each case holds one rate's expected one-hop coefficients.
        double rate;
        float floorRise, envDecay, gainRise, gainFall, levelAttack, levelRelease;
    };

    class CleanerCoefficients : public ::testing::TestWithParam<CoefficientCase> {};

    // At 48 kHz the hop is 256 / 48000 = 5.333 ms. envDecay is exp(-0.005333 / 0.3) = 0.982379,
    // and floorRise is 10^(0.005333 · 4.5 / 20) = 1.002767.
    TEST_P (CleanerCoefficients, MatchTheTableForOneHop)
    {
        const auto& expected = GetParam();
        const auto c = Cleaner::Coefficients::forSampleRate (expected.rate);

        EXPECT_NEAR (c.floorRise, expected.floorRise, tableTolerance);
        EXPECT_NEAR (c.envDecay, expected.envDecay, tableTolerance);
        EXPECT_NEAR (c.gainRise, expected.gainRise, tableTolerance);
        EXPECT_NEAR (c.gainFall, expected.gainFall, tableTolerance);
        EXPECT_NEAR (c.levelAttack, expected.levelAttack, tableTolerance);
        EXPECT_NEAR (c.levelRelease, expected.levelRelease, tableTolerance);
    }

    INSTANTIATE_TEST_SUITE_P (Rates, CleanerCoefficients, ::testing::Values (
        CoefficientCase { 44100.0, 1.003012f, 0.980836f, 0.383532f, 0.100166f, 0.440381f, 0.031735f },
        CoefficientCase { 48000.0, 1.002767f, 0.982379f, 0.358820f, 0.092416f, 0.413354f, 0.029195f }));

    // Exact equality pins the order of rounding. The exponential is rounded to float first and
    // then subtracted from 1, and computing 1 - exp in double before rounding can give a different
    // float.
    TEST (CleanerCoefficients, OneMinusIsTakenAfterRoundingTheExponential)
    {
        const double hop = Cleaner::hopSize / 48000.0;
        const auto c = Cleaner::Coefficients::forSampleRate (48000.0);

        EXPECT_EQ (c.gainRise, 1.0f - (float) std::exp (-hop / 0.012));
        EXPECT_EQ (c.envDecay, (float) std::exp (-hop / 0.3));
    }

    //==============================================================================
    TEST (CleanerBands, EdgesCoverBinsOneToTheTopSharingEdgeBins)
    {
        struct Case { int band, lo, hi; };

        // 511 · 1 / 64 + 1 = 8 and 511 · 2 / 64 + 1 = 16 in integer arithmetic, so band 0 spans
        // 1..8 and band 1 spans 8..16.
        for (const auto& c : { Case { 0, 1, 8 }, Case { 1, 8, 16 }, Case { 2, 16, 24 },
                               Case { 62, 496, 504 }, Case { 63, 504, 512 } })
        {
            EXPECT_EQ (Cleaner::bandRange (c.band).lo, c.lo) << "band " << c.band;
            EXPECT_EQ (Cleaner::bandRange (c.band).hi, c.hi) << "band " << c.band;
        }

        for (int band = 0; band < Cleaner::numBands; ++band)
        {
            const auto range = Cleaner::bandRange (band);
            // Spans are inclusive. An 8- or 9-bin span follows from integer division of 511 by 64
            // plus the shared edge.
            const auto span = range.hi - range.lo + 1;
            EXPECT_TRUE (span == 8 || span == 9) << "band " << band << " covers " << span << " bins";

            if (band > 0)
            {
                // Each band starts on the bin where the one below ends.
                EXPECT_EQ (range.lo, Cleaner::bandRange (band - 1).hi);
            }
        }
    }

    TEST (CleanerBands, ReductionRisesHalfWayAndFallsFifteenPercentPerFrame)
    {
        struct Case { float from, to; std::vector<float> expected; };

        // Rising covers half the distance each frame: 0 → 20 → 30 → 35 toward 40. Falling covers
        // 15 %: 40 → 34 → 28.9 → 24.565 toward 0.
        for (const auto& c : { Case { 0.0f, 40.0f, { 20.0f, 30.0f, 35.0f } },
                               Case { 40.0f, 0.0f, { 34.0f, 28.9f, 24.565f } } })
        {
            auto state = c.from;

            for (auto expected : c.expected)
            {
                state = Cleaner::smoothBand (state, c.to);
                EXPECT_NEAR (state, expected, dbTolerance);
            }
        }
    }

    TEST (CleanerBands, ReductionIsZeroToSixtyDecibels)
    {
        // Gains of 1 or more give no reduction. Gains below 0.001 are clamped there, so a gain of
        // 0 reads 60 dB rather than infinity.
        EXPECT_EQ (Cleaner::bandReductionDb (1.0f), 0.0f);
        EXPECT_EQ (Cleaner::bandReductionDb (1.5f), 0.0f);
        EXPECT_NEAR (Cleaner::bandReductionDb (0.1f), 20.0f, dbTolerance);
        EXPECT_NEAR (Cleaner::bandReductionDb (0.001f), 60.0f, dbTolerance);
        EXPECT_NEAR (Cleaner::bandReductionDb (0.0f), 60.0f, dbTolerance);
    }

    //==============================================================================
    TEST (CleanerLaws, BinBelowItsNoiseFloorGetsTheNoiseMinimum)
    {
        const float rise = Cleaner::Coefficients::forSampleRate (48000.0).floorRise;

        for (float amount : { 0.25f, 0.5f, 1.0f })
        {
            constexpr float magnitude = 0.1f;
            // A magnitude of 0.1 under a floor of 0.5 pulls the floor straight down to 0.1.
            const auto floor = Cleaner::trackNoiseFloor (0.5f, magnitude, rise);
            ASSERT_EQ (floor, magnitude);

            const auto laws = Laws::make (0.0f, amount, 0.0f);
            // With the magnitude on its floor, 1 - (2a + 1) is at most 0, so only the -24 a dB
            // minimum remains. For a = 0.5 that is -12 dB, about 0.251.
            EXPECT_NEAR (laws.noiseGain (magnitude, floor), std::pow (10.0f, -24.0f * amount / 20.0f), gainTolerance);
            // The echo amount is 0 here, so the echo law leaves gain 1.
            EXPECT_EQ (laws.echoGain (magnitude, magnitude), 1.0f);
        }

        // Above the magnitude the floor creeps up, never jumps.
        EXPECT_EQ (Cleaner::trackNoiseFloor (0.1f, 0.5f, rise), 0.1f * rise);
    }

    TEST (CleanerLaws, NoiseGainOpensWellAboveTheFloor)
    {
        const auto laws = Laws::make (0.0f, 1.0f, 0.0f);

        // With amount 1 the law is 1 - 3 f / m. m = 1000 gives 0.997, and m = 6 gives 0.5.
        EXPECT_NEAR (laws.noiseGain (1000.0f, 1.0f), 1.0f - 3.0f / 1000.0f, gainTolerance);
        EXPECT_NEAR (laws.noiseGain (6.0f, 1.0f), 0.5f, gainTolerance);
    }

    TEST (CleanerLaws, EchoGainAtThePeakInAndOutOfAGapAndFarBelowIt)
    {
        const float decay = Cleaner::Coefficients::forSampleRate (48000.0).envDecay;

        for (float amount : { 0.3f, 0.7f, 1.0f })
        {
            // The peak jumps at once to a louder magnitude.
            const auto atPeak = Cleaner::trackPeak (0.05f, 2.0f, decay);
            ASSERT_EQ (atPeak, 2.0f);

            // At the peak, m / p = 1. With no gap the gain is 1. A gap of 1 keeps the -18 a dB
            // term, which for a = 1 is about 0.126.
            EXPECT_EQ (Laws::make (amount, 0.0f, 0.0f).echoGain (2.0f, atPeak), 1.0f);
            EXPECT_NEAR (Laws::make (amount, 0.0f, 1.0f).echoGain (2.0f, atPeak),
                         std::pow (10.0f, -18.0f * amount / 20.0f), gainTolerance);

            // After one frame of decay the peak is 1000 · decay. A magnitude of 0.001 then gives a
            // ratio near 1e-6, so the -30 a dB floor decides.
            const auto highPeak = Cleaner::trackPeak (1000.0f, 0.001f, decay);
            ASSERT_EQ (highPeak, 1000.0f * decay);
            EXPECT_NEAR (Laws::make (amount, 0.0f, 0.0f).echoGain (0.001f, highPeak),
                         std::pow (10.0f, -30.0f * amount / 20.0f), gainTolerance);
        }
    }

    TEST (CleanerLaws, AmountsAtOrBelowTheThresholdLeaveGainOne)
    {
        // The switch is strictly above 0.001, so 0.001 itself still leaves both gains at 1.
        for (float amount : { 0.0f, 0.001f, 0.0005f })
        {
            const auto laws = Laws::make (amount, amount, 1.0f);
            EXPECT_EQ (laws.noiseGain (0.1f, 0.1f), 1.0f);
            EXPECT_EQ (laws.echoGain (0.001f, 1000.0f), 1.0f);
        }

        // The next float above the threshold switches both laws on.
        const auto justAbove = std::nextafter (0.001f, 1.0f);
        const auto laws = Laws::make (justAbove, justAbove, 1.0f);
        EXPECT_LT (laws.noiseGain (0.1f, 0.1f), 1.0f);
        EXPECT_LT (laws.echoGain (0.001f, 1000.0f), 1.0f);
    }

    TEST (CleanerLaws, NoBinGainBelowMinus54DecibelsAtFullAmounts)
    {
        // -54 dB is the echo floor of -30 dB plus the noise floor of -24 dB. The factor allows for
        // float rounding.
        const auto lowest = std::pow (10.0f, -54.0f / 20.0f) * (1.0f - gainTolerance);

        for (float gap : { 0.0f, 0.5f, 1.0f })
        {
            const auto laws = Laws::make (1.0f, 1.0f, gap);

            // The second argument serves as both floor and peak. Ratios below 1 place it under the
            // magnitude, and ratios above 1 place it over.
            for (float magnitude : { 1.0e-9f, 1.0e-3f, 1.0f, 300.0f })
                for (float ratio : { 1.0e-6f, 0.5f, 1.0f, 3.0f, 1.0e6f })
                    EXPECT_GE (laws.echoGain (magnitude, magnitude * ratio) * laws.noiseGain (magnitude, magnitude * ratio), lowest);
        }
    }

    TEST (CleanerLaws, GapOpensAsTheFrameFallsBelowSixtyPercentOfTheLevel)
    {
        // The gap is 1 - frame / (0.6 · level), clamped to 0..1. A frame of 30 against 100 gives 1
        // - 30 / 60 = 0.5, and a frame of 100 clamps up to 0.
        EXPECT_EQ (Cleaner::gapFor (100.0f, 100.0f), 0.0f);
        EXPECT_NEAR (Cleaner::gapFor (60.0f, 100.0f), 0.0f, gainTolerance);
        EXPECT_NEAR (Cleaner::gapFor (30.0f, 100.0f), 0.5f, gainTolerance);
        EXPECT_EQ (Cleaner::gapFor (0.0f, 100.0f), 1.0f);

        const auto c = Cleaner::Coefficients::forSampleRate (48000.0);
        // The level follows a one-pole step, with the attack used when rising and the release when
        // falling.
        EXPECT_FLOAT_EQ (Cleaner::trackLevel (10.0f, 20.0f, c), 10.0f + 10.0f * c.levelAttack);
        EXPECT_FLOAT_EQ (Cleaner::trackLevel (10.0f, 0.0f, c), 10.0f - 10.0f * c.levelRelease);
    }

    //==============================================================================
    TEST (CleanerSmoothing, FrequencyStepWeighsNeighboursFromRawGainsOnly)
    {
        // The raw gains repeat 0, 1, 2 across bins.
        std::vector<float> raw ((size_t) Cleaner::numBins);
        for (int k = 0; k < Cleaner::numBins; ++k)
            raw[(size_t) k] = (float) (k % 3);

        // Bin 0 counts itself as its lower neighbour, giving 3 · 0 + 1. Bin 4 gives 2 · 1 + 0 + 2.
        // Bin 512, where 512 % 3 = 2, counts itself as its upper neighbour, giving 1 + 3 · 2.
        EXPECT_FLOAT_EQ (Cleaner::smoothOverFrequency (raw.data(), 0), (3.0f * 0.0f + 1.0f) / 4.0f);
        EXPECT_FLOAT_EQ (Cleaner::smoothOverFrequency (raw.data(), 4), (2.0f * 1.0f + 0.0f + 2.0f) / 4.0f);
        EXPECT_FLOAT_EQ (Cleaner::smoothOverFrequency (raw.data(), 512), (1.0f + 3.0f * 2.0f) / 4.0f);
    }

    TEST (CleanerSmoothing, GainsRiseFastAndFallSlowly)
    {
        const auto c = Cleaner::Coefficients::forSampleRate (48000.0);

        // Rising moves by gainRise and falling by gainFall. A target equal to the state leaves it
        // unchanged.
        EXPECT_FLOAT_EQ (Cleaner::smoothOverTime (0.5f, 1.0f, c), 0.5f + 0.5f * c.gainRise);
        EXPECT_FLOAT_EQ (Cleaner::smoothOverTime (0.5f, 0.0f, c), 0.5f - 0.5f * c.gainFall);
        EXPECT_EQ (Cleaner::smoothOverTime (1.0f, 1.0f, c), 1.0f);
    }

    TEST (CleanerWindow, PeriodicHannWhoseSquaresOverlapToOneAndAHalf)
    {
        // The window is periodic, so it is exactly 0 at sample 0 and exactly 1 at the middle
        // sample 512.
        EXPECT_EQ (Cleaner::hannWindow (0), 0.0f);
        EXPECT_EQ (Cleaner::hannWindow (Cleaner::frameSize / 2), 1.0f);

        for (int i = 0; i < Cleaner::hopSize; ++i)
        {
            float sum = 0.0f;
            // Four copies of the squared window, a hop apart, overlap at every offset within a hop
            // and must sum to 1.5.
            for (int shift = 0; shift < Cleaner::frameSize; shift += Cleaner::hopSize)
                sum += Cleaner::hannWindow (i + shift) * Cleaner::hannWindow (i + shift);

            ASSERT_NEAR (sum, 1.5f, gainTolerance);
        }
    }
}
