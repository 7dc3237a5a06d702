/*
 * Tests SpectrumAnalyser by filling a ScopeRing directly and calling update with a sample rate.
 * Each test then checks the smoothed per-band dB values, the low, mid and high group energies, or
 * the mapping from bands to bins. fillRing writes one full analysis window ending at a chosen
 * write index, so a test controls exactly which samples the analyser reads. onBinSine completes a
 * whole number of cycles in that window, so its energy lands in a single FFT bin. bandsReading
 * finds the bands whose bin ranges hold that bin, and each expectation adds the band's tilt to the
 * signal's level.
 */
#include <gtest/gtest.h>

#include "editor/SpectrumAnalyser.h"
#include "tools/common/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
    constexpr double rate48k = 48000.0;
    constexpr double rate44k = 44100.0;
    // The test window must equal the analyser's FFT length for the on-bin sines to fall exactly on
    // a bin.
    constexpr int window = SpectrumAnalyser::fftSize;
    constexpr float levelToleranceDb = 0.05f;
    // Enough updates for the smoothing to settle within the 0.05 dB tolerance in every test that
    // uses it.
    constexpr int settleUpdates = 60;

    // Completes exactly bin cycles over the window, which makes the frequency bin times rate
    // divided by the window length.
    float onBinSine (int bin, float amplitude, int n)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * n / window);
    }

    /** Puts newest (k) for k = 0..window-1 into the window slots before endPos, oldest first,
        and older into every other slot, then publishes endPos as the write index. */
    template <typename Newest>
    void fillRing (ScopeRing& ring, int endPos, float older, Newest&& newest)
    {
        // Every slot gets the older value first, so any slot outside the window holds a value the
        // test can tell apart.
        for (auto& s : ring.samples)
            s.store (older);

        // The mask wraps negative or overflowing indices round the ring, so a window ending at a
        // small write index, such as 0, runs on from the ring's last slots.
        for (int k = 0; k < window; ++k)
            ring.samples[(size_t) ((endPos - window + k) & ScopeRing::mask)].store (newest (k));

        // The write index is published only after the samples are written.
        ring.writePos.store (endPos);
    }

    void updateTimes (SpectrumAnalyser& analyser, const ScopeRing& ring, double rate, int times)
    {
        for (int i = 0; i < times; ++i)
            analyser.update (ring, rate);
    }

    /** The bands whose bins include the given one. */
    std::vector<int> bandsReading (int bin, double rate)
    {
        // Bin ranges are inclusive at both ends, and one bin can belong to several neighbouring
        // bands.
        std::vector<int> bands;

        for (int i = 0; i < SpectrumAnalyser::numBands; ++i)
        {
            const auto range = SpectrumAnalyser::binRange (i, rate);
            if (range.first <= bin && bin <= range.last)
                bands.push_back (i);
        }

        return bands;
    }

    // An ASSERT failure inside the loop returns from this helper only; the test goes on.
    void expectAllFinite (const SpectrumAnalyser& analyser)
    {
        for (auto db : analyser.bandsDb)
            ASSERT_TRUE (std::isfinite (db));

        EXPECT_TRUE (std::isfinite (analyser.lowEnergy));
        EXPECT_TRUE (std::isfinite (analyser.midEnergy));
        EXPECT_TRUE (std::isfinite (analyser.highEnergy));
    }

    //==============================================================================
    struct SineCase
    {
        double rate;
        int bin;
    };

    // Lets gtest name a failing case by bin and rate.
    std::ostream& operator<< (std::ostream& os, const SineCase& c)  { return os << "bin " << c.bin << " at " << c.rate << " Hz"; }

    class SteadySine : public ::testing::TestWithParam<SineCase> {};

    TEST_P (SteadySine, ConvergesToTheTiltOfTheBandsHoldingItsBin)
    {
        const auto [rate, bin] = GetParam();

        // Only the window before the write index holds the sine, wrapping round the ring's end;
        // every other slot is NaN, so reading one sample outside the window would show.
        ScopeRing ring;
        fillRing (ring, 1000, std::numeric_limits<float>::quiet_NaN(), [bin = bin] (int k) { return onBinSine (bin, 1.0f, k); });

        SpectrumAnalyser analyser;
        // The ring never changes, so repeated updates only move the smoothed bands towards their
        // fixed targets.
        updateTimes (analyser, ring, rate, settleUpdates);

        const auto bands = bandsReading (bin, rate);
        ASSERT_FALSE (bands.empty());

        // A full-scale on-bin sine reads 0 dB before tilt, so each band holding the bin should
        // settle at its tilt alone.
        for (auto band : bands)
            EXPECT_NEAR (analyser.bandsDb[(size_t) band], SpectrumAnalyser::bandTiltDb (band), levelToleranceDb) << "band " << band;
    }

    INSTANTIATE_TEST_SUITE_P (SpectrumAnalyser, SteadySine,
                              ::testing::Values (SineCase { rate44k, 10 },      // 108 Hz, low group
                                                 SineCase { rate48k, 84 },      // 984 Hz
                                                 SineCase { rate48k, 1500 })); // 17.6 kHz

    TEST (SpectrumAnalyser, BandsRiseFastAndFallSlowly)
    {
        // Band 135 (974 to 1002 Hz) holds bin 84 at 48 kHz; this amplitude puts its target at 0 dB.
        constexpr int band = 135;
        constexpr int bin = 84;
        const auto tilt = SpectrumAnalyser::bandTiltDb (band);
        // Scales the sine so that its level plus the tilt comes to 0 dB; a tilt near -0.08 dB
        // gives an amplitude just above 1.
        const auto amplitude = std::pow (10.0f, -tilt / 20.0f);

        ScopeRing ring;
        fillRing (ring, 0, 0.0f, [=] (int k) { return onBinSine (bin, amplitude, k); });

        SpectrumAnalyser analyser;
        // A new analyser starts every band at -120 dB.
        ASSERT_EQ (analyser.bandsDb[band], -120.0f);

        analyser.update (ring, rate48k);
        // Rising moves 60 % of the way to the target per update: -120 + 0.6 x 120 = -48, then -48
        // + 0.6 x 48 = -19.2.
        EXPECT_NEAR (analyser.bandsDb[band], -48.0f, levelToleranceDb);
        analyser.update (ring, rate48k);
        EXPECT_NEAR (analyser.bandsDb[band], -19.2f, levelToleranceDb);

        updateTimes (analyser, ring, rate48k, settleUpdates);
        ASSERT_NEAR (analyser.bandsDb[band], 0.0f, levelToleranceDb);

        // Silence: the target is the -140 dB floor plus the band's tilt.
        ScopeRing silent;
        analyser.update (silent, rate48k);
        // Falling moves only 12 % of the way per update: 0 + 0.12 x (-140 - 0.08) is about -16.81.
        EXPECT_NEAR (analyser.bandsDb[band], 0.12f * (-140.0f + tilt), levelToleranceDb);
        EXPECT_NEAR (analyser.bandsDb[band], -16.8f, 0.1f);
    }

    // For each rate that is zero or negative, a new analyser must keep its initial values, and one
    // that has already run must keep its last values exactly.
    TEST (SpectrumAnalyser, ANonPositiveSampleRateChangesNothing)
    {
        ScopeRing ring;
        fillRing (ring, 0, 0.0f, [] (int k) { return onBinSine (84, 1.0f, k); });

        for (auto rate : { 0.0, -1.0, -rate48k })
        {
            SpectrumAnalyser fresh;
            fresh.update (ring, rate);

            for (auto db : fresh.bandsDb)
                ASSERT_EQ (db, -120.0f);

            EXPECT_EQ (fresh.lowEnergy, 0.0f);
            EXPECT_EQ (fresh.midEnergy, 0.0f);
            EXPECT_EQ (fresh.highEnergy, 0.0f);

            SpectrumAnalyser running;
            running.update (ring, rate48k);
            // A copy of the bands, so the later comparison is against the values before the bad
            // update.
            const auto bands = running.bandsDb;
            const auto energies = std::make_tuple (running.lowEnergy, running.midEnergy, running.highEnergy);

            running.update (ring, rate);
            EXPECT_EQ (running.bandsDb, bands) << "rate " << rate;
            EXPECT_EQ (std::make_tuple (running.lowEnergy, running.midEnergy, running.highEnergy), energies);
        }
    }

    struct BinCase
    {
        double rate;
        int band, first, last;
    };

    std::ostream& operator<< (std::ostream& os, const BinCase& c)  { return os << "band " << c.band << " at " << c.rate << " Hz"; }

    class BandBins : public ::testing::TestWithParam<BinCase> {};

    TEST_P (BandBins, MapToTheExpectedBins)
    {
        const auto c = GetParam();
        const auto range = SpectrumAnalyser::binRange (c.band, c.rate);
        EXPECT_EQ (range.first, c.first);
        EXPECT_EQ (range.last, c.last);
    }

    // The lowest bands start at bin 1, so bin 0 is never read. At low rates, or at the absurdly
    // low rate of 1e-12 Hz, bands above half the rate clamp to bin 2047 at both ends, and at high
    // rates the lowest bands narrow to the single bin 1.
    INSTANTIATE_TEST_SUITE_P (SpectrumAnalyser, BandBins,
                              ::testing::Values (BinCase { rate44k, 0, 1, 2 },   BinCase { rate44k, 1, 1, 2 },
                                                 BinCase { rate48k, 0, 1, 2 },   BinCase { rate48k, 1, 1, 2 },
                                                 BinCase { rate48k, 239, 1658, 1707 },
                                                 BinCase { rate44k, 239, 1804, 1858 },
                                                 BinCase { 96000.0, 0, 1, 1 },   BinCase { 192000.0, 1, 1, 1 },
                                                 BinCase { 22050.0, 220, 2047, 2047 },
                                                 BinCase { 8000.0, 185, 2047, 2047 },
                                                 BinCase { 1.0e-12, 100, 2047, 2047 }));   // huge ratios clamp safely

    // The grid runs from 20 Hz at band 0 to 20 kHz at the top of band 239. The tilt goes from
    // about -25.3 dB at the bottom through roughly 0 near 1 kHz to about +19.4 dB at the top.
    TEST (SpectrumAnalyser, BandGridAndGroups)
    {
        EXPECT_DOUBLE_EQ (SpectrumAnalyser::bandLowHz (0), 20.0);
        EXPECT_NEAR (SpectrumAnalyser::bandHighHz (239), 20000.0, 1.0e-9);
        EXPECT_NEAR (SpectrumAnalyser::bandTiltDb (0), -25.30f, 0.01f);
        EXPECT_NEAR (SpectrumAnalyser::bandTiltDb (135), -0.08f, 0.01f);
        EXPECT_NEAR (SpectrumAnalyser::bandTiltDb (239), 19.36f, 0.01f);

        // Group boundaries by centre: 120 Hz between bands 61 and 62, 2 kHz between 159 and 160.
        EXPECT_LT (SpectrumAnalyser::bandCentreHz (61), 120.0);
        EXPECT_GE (SpectrumAnalyser::bandCentreHz (62), 120.0);
        EXPECT_LT (SpectrumAnalyser::bandCentreHz (159), 2000.0);
        EXPECT_GE (SpectrumAnalyser::bandCentreHz (160), 2000.0);
    }

    // Seeded noise brings all three group energies above zero. After that, 300 silent updates must
    // lower every energy on every update.
    TEST (SpectrumAnalyser, SilenceDrivesTheGroupEnergiesTowardsZero)
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        ScopeRing loud;
        fillRing (loud, 0, 0.0f, [&] (int) { return noise (rng); });

        SpectrumAnalyser analyser;
        updateTimes (analyser, loud, rate48k, settleUpdates);

        for (auto e : { analyser.lowEnergy, analyser.midEnergy, analyser.highEnergy })
            ASSERT_GT (e, 0.0f);

        ScopeRing silent;
        // Holds the energies from the previous update, so each step can be compared with the one
        // before it.
        float energies[] = { analyser.lowEnergy, analyser.midEnergy, analyser.highEnergy };

        for (int n = 0; n < 300; ++n)
        {
            analyser.update (silent, rate48k);
            const float next[] = { analyser.lowEnergy, analyser.midEnergy, analyser.highEnergy };

            for (int g = 0; g < 3; ++g)
            {
                ASSERT_LT (next[g], energies[g]) << "update " << n << ", group " << g;

                // Once every band is at or below -100 dB the energy falls by 8 % per update.
                if (n >= 100)
                {
                    // The tolerance scales with the energy itself, so the check stays strict as
                    // the values shrink towards zero.
                    ASSERT_NEAR (next[g], energies[g] * 0.92f, energies[g] * 1.0e-5f);
                }

                energies[g] = next[g];
            }
        }

        // At 8 % per update over at least 200 updates, each energy ends below 1e-6.
        for (auto e : energies)
            EXPECT_LT (e, 1.0e-6f);

        // With no signal, every band settles at the -140 dB floor plus its tilt.
        for (int i = 0; i < SpectrumAnalyser::numBands; ++i)
            EXPECT_NEAR (analyser.bandsDb[(size_t) i], -140.0f + SpectrumAnalyser::bandTiltDb (i), levelToleranceDb);
    }

    class NonFiniteSample : public ::testing::TestWithParam<float> {};

    TEST_P (NonFiniteSample, ReadsAsTheFloorAndTheSpectrumRecoversOnceItHasLeft)
    {
        constexpr int bin = 84;
        constexpr float amplitude = 0.5f;
        // An amplitude of 0.5 reads about -6.02 dB before tilt.
        const auto expectedDb = 20.0f * std::log10 (amplitude);
        const auto badSample = GetParam();

        ScopeRing ring;
        int n = 0;
        const auto pushSine = [&] (int count)
        {
            ring.push (count, [&] (int) { return onBinSine (bin, amplitude, n++); });
        };

        // Fills every ring slot with the sine before the first update.
        pushSine (ScopeRing::size);

        SpectrumAnalyser analyser;
        updateTimes (analyser, ring, rate48k, settleUpdates);

        pushSine (100);
        // The bad sample sits 100 samples before the write index, inside the analysis window.
        ring.push (1, [=] (int) { return badSample; });
        // The bad value took one slot, so the sample counter skips one to keep the later sine
        // samples in phase, as if that slot had held the sine.
        ++n;
        pushSine (100);

        for (int i = 0; i < 5; ++i)
        {
            analyser.update (ring, rate48k);
            expectAllFinite (analyser);
        }

        pushSine (window);   // the bad sample has left the window
        updateTimes (analyser, ring, rate48k, settleUpdates);
        expectAllFinite (analyser);

        for (auto band : bandsReading (bin, rate48k))
            EXPECT_NEAR (analyser.bandsDb[(size_t) band], expectedDb + SpectrumAnalyser::bandTiltDb (band), levelToleranceDb);
    }

    INSTANTIATE_TEST_SUITE_P (SpectrumAnalyser, NonFiniteSample,
                              ::testing::Values (std::numeric_limits<float>::quiet_NaN(),
                                                 std::numeric_limits<float>::infinity()));

    TEST (SpectrumAnalyser, UpdateAllocatesNothing)
    {
        ScopeRing ring;
        // The write index of 123 and the non-zero older value make the window wrap and make the
        // other slots non-trivial.
        fillRing (ring, 123, 0.25f, [] (int k) { return onBinSine (300, 0.5f, k); });

        SpectrumAnalyser analyser;
        // This first update runs before the counter exists, so only the three updates after it are
        // measured.
        analyser.update (ring, rate48k);

        AllocationCounter counter;
        updateTimes (analyser, ring, rate48k, 3);
        EXPECT_EQ (counter.count(), 0u);
    }
}
