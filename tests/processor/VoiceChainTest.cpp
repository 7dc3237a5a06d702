/*
 * Tests the voice chain through ProcessorTestAccess::processChain without going through
 * processBlock. The chain's soft clip, output gain ramp, clarity EQ, de-esser, punch compressor
 * and leveler are each checked on constant or seeded-noise input. The fixture prepares at 48 kHz
 * with 512-sample blocks, sets knobs in real units, and reads back the processor's status atomics
 * and the internal Biquad sections. Since the chain ends in tanh, many tests recover the applied
 * gain as atanh(output) / input. The file ends with a check of allocation freedom and a stability
 * sweep across eight sample rates.
 */
#include <gtest/gtest.h>

#include "processor/FilterDesign.h"
#include "tools/common/AllocationCounter.h"
#include "ProcessorTestAccess.h"

#include <cmath>
#include <random>

namespace
{
    using Access = ProcessorTestAccess;

    constexpr double defaultRate = 48000.0;
    constexpr float sampleTolerance = 1e-6f;
    constexpr float softClipTolerance = 1.2e-7f;   // one unit in the last place below 1

    /** tanh, correctly rounded to single precision. */
    float softClipOf (float x)  { return (float) std::tanh ((double) x); }
    constexpr float gainTolerance = 1e-5f;
    constexpr float rampTolerance = 1e-4f;      // the ramp accumulates its step in single precision
    constexpr float statusDbTolerance = 1e-3f;
    constexpr double pi = 3.141592653589793;

    // Converts decibels to linear amplitude; for example, -6 dB gives about 0.501.
    float dbfs (float db)  { return std::pow (10.0f, db / 20.0f); }

    juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
        return buffer;
    }

    juce::AudioBuffer<float> noiseBuffer (int channels, int samples, unsigned seed, float amplitude = 1.0f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, dist (rng));

        return buffer;
    }

    // Maps a real value (percent or dB) into the parameter's normalized 0..1 range before setting
    // it, so callers pass the values shown on the knobs.
    void setParameter (SonvaleVoiceProcessor& processor, const char* id, float realValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    /** A processor prepared at 48 kHz, driven through its chain alone. */
    class VoiceChainTest : public ::testing::Test
    {
    protected:
        void SetUp() override  { processor.prepareToPlay (defaultRate, 512); }

        void setParameter (const char* id, float realValue)  { ::setParameter (processor, id, realValue); }

        /** A percent knob as the chain reads it. */
        float fraction (const char* id)  { return processor.apvts.getRawParameterValue (id)->load() * 0.01f; }

        void process (juce::AudioBuffer<float>& buffer, int numChannels = 2)
        {
            Access::processChain (processor, buffer, numChannels);
        }

        // Rounds to the nearest sample; 2.0 s at 48 kHz gives 96000.
        static int samplesIn (double seconds)  { return (int) std::lround (seconds * defaultRate); }

        /** Feeds constant channels (a steady detector level) for a number of samples, in host blocks of 512. */
        void runConstant (float left, float right, int numSamples)
        {
            for (int start = 0; start < numSamples; start += 512)
            {
                // The last block may be shorter; 1000 samples run as 512 and then 488. Both
                // channels are filled with left, and channel 1 is then overwritten with right.
                auto buffer = constantBuffer (2, juce::jmin (512, numSamples - start), left);
                juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, buffer.getNumSamples());
                process (buffer);
            }
        }

        void runConstant (float value, int numSamples)  { runConstant (value, value, numSamples); }

        SonvaleVoiceProcessor processor;
    };

    //==============================================================================
    TEST_F (VoiceChainTest, AllKnobsAtZeroGiveTheSoftClipOnly)
    {
        auto buffer = juce::AudioBuffer<float> (2, 300);

        for (int i = 0; i < 300; ++i)
        {
            buffer.setSample (0, i, 0.5f);
            buffer.setSample (1, i, 1.0f);
        }

        process (buffer);

        for (int i = 0; i < 300; ++i)
        {
            // These are tanh(0.5) and tanh(1): with every knob at zero, only the soft clip changes
            // the signal.
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), 0.46211717f) << i;
            ASSERT_FLOAT_EQ (buffer.getSample (1, i), 0.76159418f) << i;
        }

        for (int k = 0; k < 2; ++k)
        {
            // An identity shelf has b0 equal to 1 and a numerator that matches its denominator.
            // Its state staying at zero shows it never ran.
            const auto& shelf = Access::deEssShelf (processor, k);
            EXPECT_EQ (shelf.b0, 1.0);
            EXPECT_EQ (shelf.b1, shelf.a1);
            EXPECT_EQ (shelf.b2, shelf.a2);
            EXPECT_EQ (shelf.z1, 0.0);
            EXPECT_EQ (shelf.z2, 0.0);
        }

        auto noise = noiseBuffer (2, 1000, 7);
        // A copy is kept because processing works in place.
        const auto input = noise;
        process (noise);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
                ASSERT_NEAR (noise.getSample (c, i), softClipOf (input.getSample (c, i)), softClipTolerance);
    }

    TEST_F (VoiceChainTest, OutputGainRampsLinearlyToItsTarget)
    {
        constexpr float x = 0.25f;
        constexpr int total = 2000;
        const auto target = ChainLevels::gainFromDb (-24.0f);
        ASSERT_NEAR (target, 0.063096f, gainTolerance);

        // The ramp lengths are 30 ms truncated: 44100 × 0.03 = 1323 and 48000 × 0.03 = 1440.
        struct Case { double sampleRate; int rampLength; };   // 30 ms, rounded down

        for (const auto& c : { Case { 44100.0, 1323 }, Case { defaultRate, 1440 } })
        {
            SCOPED_TRACE (c.sampleRate);
            // Setting 0 dB before preparing makes the ramp start from unity gain.
            setParameter (ParamIDs::out, 0.0f);
            processor.prepareToPlay (c.sampleRate, 512);

            setParameter (ParamIDs::out, -24.0f);
            auto buffer = constantBuffer (2, total, x);
            process (buffer);

            // One ramp step per sample, shared by both channels.
            for (int i = 0; i < total; ++i)
            {
                ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
                // atanh undoes the soft clip, leaving the gain applied to the constant 0.25.
                const auto gain = std::atanh (buffer.getSample (0, i)) / x;

                // The first sample already takes one step; at 48 kHz sample 0 carries 1 + (target
                // − 1)/1440, and the target is reached at sample 1439.
                if (i < c.rampLength)
                    ASSERT_NEAR (gain, 1.0f + (target - 1.0f) * (float) (i + 1) / (float) c.rampLength, rampTolerance) << i;
                else
                    ASSERT_NEAR (gain, target, gainTolerance) << i;
            }
        }

        // Preparation starts at the current gain with no ramp.
        setParameter (ParamIDs::out, 12.0f);
        // Preparing after the change to 12 dB puts the very first sample at full gain.
        processor.prepareToPlay (defaultRate, 512);
        auto prepared = constantBuffer (1, 1, x);
        process (prepared, 1);
        EXPECT_NEAR (std::atanh (prepared.getSample (0, 0)) / x, ChainLevels::gainFromDb (12.0f), gainTolerance);
    }

    //==============================================================================
    TEST_F (VoiceChainTest, ClarityBypassesAtOneTenthPercentAndRunsAboveIt)
    {
        struct Case { float percent; bool runs; };

        // The bypass threshold lies between 0.1 % and 0.2 %; 50 % is a case well inside the
        // running range.
        for (const auto& c : { Case { 0.1f, false }, Case { 0.2f, true }, Case { 50.0f, true } })
        {
            SCOPED_TRACE (c.percent);
            setParameter (ParamIDs::clarity, c.percent);
            processor.prepareToPlay (defaultRate, 512);

            auto buffer = noiseBuffer (2, 512, 3, 0.5f);
            const auto input = buffer;
            process (buffer);

            // Designed either way; the sections only move while the EQ runs.
            EXPECT_EQ (Access::lastClarity (processor), fraction (ParamIDs::clarity));
            float largestChange = 0.0f;
            for (int i = 0; i < 512; ++i)
                largestChange = juce::jmax (largestChange, std::abs (buffer.getSample (0, i) - softClipOf (input.getSample (0, i))));

            if (c.runs)
            {
                // A section's z1 only leaves zero once it has processed samples.
                EXPECT_NE (Access::clarityEq (processor, 0, 0).z1, 0.0);
                EXPECT_GT (largestChange, softClipTolerance);
            }
            else
            {
                EXPECT_EQ (Access::clarityEq (processor, 0, 0).z1, 0.0);
                EXPECT_LE (largestChange, softClipTolerance);
            }
        }
    }

    TEST_F (VoiceChainTest, ClarityRedesignsOnlyAfterAMoveOfTwoTenthsOfAPercent)
    {
        struct Case { float from, to; bool redesigns; };

        // Moves of 0.1 % in either direction keep the old design, while moves of 0.3 % redesign
        // it.
        for (const auto& c : { Case { 50.0f, 50.1f, false }, Case { 50.0f, 50.3f, true },
                               Case { 50.0f, 49.9f, false }, Case { 50.0f, 49.7f, true } })
        {
            SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
            setParameter (ParamIDs::clarity, c.from);
            // The same buffer is processed twice; only the coefficients are inspected, so its
            // altered contents do not matter.
            auto buffer = noiseBuffer (2, 64, 5, 0.1f);
            process (buffer);

            // This is a copy, because after is a reference to the same section.
            const auto before = Access::clarityEq (processor, 1, 0);
            const auto fromFraction = fraction (ParamIDs::clarity);
            ASSERT_EQ (Access::lastClarity (processor), fromFraction);

            setParameter (ParamIDs::clarity, c.to);
            process (buffer);

            const auto& after = Access::clarityEq (processor, 1, 0);
            // Without a redesign, lastClarity stays at the old fraction instead of following the
            // knob.
            EXPECT_EQ (Access::lastClarity (processor), c.redesigns ? fraction (ParamIDs::clarity) : fromFraction);
            if (c.redesigns)
            {
                EXPECT_NE (after.b0, before.b0);
                EXPECT_NE (after.a2, before.a2);
            }
            else
            {
                EXPECT_EQ (after.b0, before.b0);
                EXPECT_EQ (after.a2, before.a2);
            }
        }
    }

    //==============================================================================
    TEST_F (VoiceChainTest, DeEsserInSilenceSettlesAtItsMargin)
    {
        setParameter (ParamIDs::deess, 100.0f);
        runConstant (0.0f, samplesIn (2.0));

        // Both levels sit on the -90 dB floor: (0 + 2 dB margin) x 1.6.
        EXPECT_NEAR (processor.deEssReductionDb.load(), 3.2f, statusDbTolerance);

        // The shelf cuts by the smoothed amount.
        const auto expected = makeHighShelf (defaultRate, 5500.0, 0.8, -Access::deEssDb (processor));
        const auto& shelf = Access::deEssShelf (processor, 1);
        EXPECT_DOUBLE_EQ (shelf.b0, expected.b0);
        EXPECT_DOUBLE_EQ (shelf.b1, expected.b1);
        EXPECT_DOUBLE_EQ (shelf.a1, expected.a1);
        EXPECT_DOUBLE_EQ (shelf.a2, expected.a2);
    }

    TEST_F (VoiceChainTest, PunchAtFullCompressesTheStereoMixFourToOneAboveThresholdWithMakeUp)
    {
        const auto level = dbfs (-6.0f);
        setParameter (ParamIDs::punch, 100.0f);

        // The detector hears (L + R) / 2: a steady -6 dBFS mix is 20 dB over the -26 dB threshold,
        // which 4:1 leaves at 5 dB, a reduction of 15 dB; opposite channels cancel in the mix.
        struct Case { float left, right, expectedReductionDb; };

        // Case two mixes to (2·level + 0)/2 = level, the same as case one. Case three cancels to a
        // silent mix, so no reduction is applied.
        for (const auto& c : { Case { level, level, 15.0f }, Case { 2.0f * level, 0.0f, 15.0f },
                               Case { level, -level, 0.0f } })
        {
            SCOPED_TRACE (std::to_string (c.left) + " / " + std::to_string (c.right));
            // Preparing again before each case restarts the compressor from its prepared state.
            processor.prepareToPlay (defaultRate, 512);
            runConstant (c.left, c.right, samplesIn (1.0));

            EXPECT_NEAR (processor.punchReductionDb.load(), c.expectedReductionDb, statusDbTolerance);
        }

        // A steady level passes the identity shelf: gain -15 dB + 5 dB make-up.
        processor.prepareToPlay (defaultRate, 512);
        runConstant (level, level, samplesIn (1.0));
        auto buffer = constantBuffer (2, 64, level);
        process (buffer);
        // −15 dB of reduction plus 5 dB of make-up gives −10 dB, read on the last sample of a
        // block taken after one second of settling.
        EXPECT_NEAR (std::atanh (buffer.getSample (0, 63)) / level, dbfs (-10.0f), gainTolerance);
    }

    TEST_F (VoiceChainTest, LevelerApproachesMinusTwentyWithinItsRange)
    {
        struct Case { float levelDb, expectedGainDb; };

        // Each case settles at −20 dB: −30 needs +10, −14 needs −6, and −24 needs +4.
        for (const auto& c : { Case { -30.0f, 10.0f }, Case { -14.0f, -6.0f }, Case { -24.0f, 4.0f } })
        {
            SCOPED_TRACE (c.levelDb);
            setParameter (ParamIDs::leveler, 1.0f);
            processor.prepareToPlay (defaultRate, 512);
            // Twenty-five seconds lets the slow leveler settle fully.
            runConstant (dbfs (c.levelDb), samplesIn (25.0));

            EXPECT_NEAR (processor.levelerGainDb.load(), c.expectedGainDb, statusDbTolerance);
        }
    }

    TEST_F (VoiceChainTest, LevelerHoldsBelowItsGateAndDecaysWhenSwitchedOff)
    {
        setParameter (ParamIDs::leveler, 1.0f);
        runConstant (dbfs (-14.0f), samplesIn (25.0));

        // After the drop the envelope takes seconds to fall below -45 dB; the gain then holds.
        runConstant (dbfs (-60.0f), samplesIn (8.0));
        const auto held = processor.levelerGainDb.load();
        // The held gain lies more than 1 dB above the −6 dB it had settled at, so it rose before
        // the gate froze it.
        EXPECT_GT (held, -6.0f + 1.0f);
        runConstant (dbfs (-60.0f), samplesIn (8.0));
        // Exact equality: eight more seconds below the gate leave the gain bit-for-bit unchanged.
        EXPECT_EQ (processor.levelerGainDb.load(), held);

        // Switched off it decays to 0 dB with a 0.3 s time constant: 1/e after 14400 samples.
        setParameter (ParamIDs::leveler, 0.0f);
        // 0.3 s × 48000 = 14400 samples, one time constant.
        runConstant (dbfs (-60.0f), 14400);
        EXPECT_NEAR (processor.levelerGainDb.load() / held, std::exp (-1.0f), 1e-5f);
    }

    TEST_F (VoiceChainTest, HundredSampleHostBlockRunsControlBlocksOf32_32_32And4)
    {
        // Silence with the leveler on holds its +10 dB gain while the de-esser settles at 3.2 dB.
        setParameter (ParamIDs::leveler, 1.0f);
        // At −30 dB the leveler settles at +10 dB. The silence that follows drops it below its
        // gate, so the gain holds there while the de-esser settles at 3.2 dB.
        runConstant (dbfs (-30.0f), samplesIn (25.0));
        setParameter (ParamIDs::deess, 100.0f);
        runConstant (0.0f, samplesIn (5.0));

        const auto deEss = Access::deEssDb (processor);
        const auto leveler = (double) processor.levelerGainDb.load();
        ASSERT_NEAR (deEss, 3.2, statusDbTolerance);
        ASSERT_NEAR (leveler, 10.0, statusDbTolerance);

        // With both switched off, the de-ess cut halves once per control block, whatever its length,
        // while the leveler decays over each block's own duration.
        setParameter (ParamIDs::deess, 0.0f);
        setParameter (ParamIDs::leveler, 0.0f);
        auto buffer = constantBuffer (2, 100, 0.0f);
        process (buffer);

        // Four control blocks mean four halvings, so the cut becomes 3.2 / 16.
        EXPECT_DOUBLE_EQ (Access::deEssDb (processor), deEss / 16.0);
        // The leveler decays over the whole 100 samples: a factor of exp(−100 / 14400).
        EXPECT_NEAR (processor.levelerGainDb.load(), leveler * std::exp (-100.0 / (defaultRate * 0.3)), 1e-5);
    }

    TEST_F (VoiceChainTest, MonoRunsChannelZeroOnlyWithItselfAsDetector)
    {
        setParameter (ParamIDs::clarity, 70.0f);
        setParameter (ParamIDs::deess, 80.0f);
        setParameter (ParamIDs::punch, 60.0f);
        setParameter (ParamIDs::leveler, 1.0f);

        // A second processor with the same settings runs in stereo with identical channels, so its
        // (L + R)/2 mix equals the mono signal.
        SonvaleVoiceProcessor stereo;
        ::setParameter (stereo, ParamIDs::clarity, 70.0f);
        ::setParameter (stereo, ParamIDs::deess, 80.0f);
        ::setParameter (stereo, ParamIDs::punch, 60.0f);
        ::setParameter (stereo, ParamIDs::leveler, 1.0f);
        stereo.prepareToPlay (defaultRate, 512);

        const auto signal = noiseBuffer (1, 4000, 11, 0.3f);

        // Mono on a two-channel buffer: channel 1 is left alone.
        juce::AudioBuffer<float> mono (2, 4000);
        mono.copyFrom (0, 0, signal, 0, 0, 4000);
        mono.copyFrom (1, 0, signal, 0, 0, 4000);
        // With one channel, only channel 0 is processed and channel 1 keeps the raw signal.
        process (mono, 1);

        // The same signal on both channels of a stereo run has the same mono mix.
        juce::AudioBuffer<float> both (2, 4000);
        both.copyFrom (0, 0, signal, 0, 0, 4000);
        both.copyFrom (1, 0, signal, 0, 0, 4000);
        Access::processChain (stereo, both, 2);

        for (int i = 0; i < 4000; ++i)
        {
            ASSERT_EQ (mono.getSample (0, i), both.getSample (0, i)) << i;
            ASSERT_EQ (mono.getSample (1, i), signal.getSample (0, i)) << i;
        }

        // Every clarity stage, and the de-ess shelf, moved on channel 0 and stayed untouched on
        // channel 1.
        for (int stage = 0; stage < 4; ++stage)
        {
            EXPECT_NE (Access::clarityEq (processor, stage, 0).z1, 0.0);
            EXPECT_EQ (Access::clarityEq (processor, stage, 1).z1, 0.0);
        }

        EXPECT_NE (Access::deEssShelf (processor, 0).z1, 0.0);
        EXPECT_EQ (Access::deEssShelf (processor, 1).z1, 0.0);
    }

    TEST_F (VoiceChainTest, ProcessingAllocatesNothing)
    {
        setParameter (ParamIDs::deess, 100.0f);
        setParameter (ParamIDs::punch, 100.0f);
        setParameter (ParamIDs::leveler, 1.0f);
        auto buffer = noiseBuffer (2, 1000, 13);

        for (const float clarity : { 10.0f, 60.0f })
        {
            // Setting the output to 1 dB and then 6 dB starts a new gain ramp within each counted
            // call.
            setParameter (ParamIDs::clarity, clarity);   // forces a redesign inside the call
            setParameter (ParamIDs::out, clarity * 0.1f);  // and a new output ramp
            AllocationCounter counter;
            process (buffer);
            EXPECT_EQ (counter.count(), 0u);
        }
    }

    //==============================================================================
    /** Every knob at full, the leveler on: the chain stays finite and bounded at any rate. */
    class VoiceChainStability : public ::testing::TestWithParam<double> {};

    TEST_P (VoiceChainStability, FullKnobsStayFiniteAndWithinFullScale)
    {
        // Filter state at or above this limit counts as runaway, even if the clipped output looks
        // bounded.
        constexpr double stateLimit = 1.0e3;
        const auto fs = GetParam();

        SonvaleVoiceProcessor processor;

        setParameter (processor, ParamIDs::clarity, 100.0f);
        setParameter (processor, ParamIDs::deess, 100.0f);
        setParameter (processor, ParamIDs::punch, 100.0f);
        setParameter (processor, ParamIDs::leveler, 1.0f);
        setParameter (processor, ParamIDs::out, 24.0f);

        // The ratio is frequency over sample rate, so each sine keeps its relative position at
        // every rate; 0.49 lies just below Nyquist.
        struct Signal { const char* name; double frequencyRatio; };   // 0: white noise

        for (const auto& s : { Signal { "noise", 0.0 }, Signal { "low sine", 100.0 / 48000.0 },
                               Signal { "mid sine", 0.11 }, Signal { "upper sine", 0.45 },
                               Signal { "near-Nyquist sine", 0.49 } })
        {
            SCOPED_TRACE (std::string (s.name) + " at " + std::to_string (fs));
            processor.prepareToPlay (fs, 512);

            // One second of samples: 8000 at the lowest rate and 192000 at the highest.
            const auto total = (int) fs;   // one second
            auto input = noiseBuffer (2, total, 17);

            if (s.frequencyRatio > 0.0)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < total; ++i)
                        input.setSample (c, i, (float) std::sin (2.0 * pi * s.frequencyRatio * i));

            for (int start = 0; start < total; start += 500)
            {
                const auto n = juce::jmin (500, total - start);
                // The block points into input at offset start, so the chain writes its output back
                // into input. Blocks of 500 do not line up with the prepared 512.
                juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), 2, start, n);
                Access::processChain (processor, block, 2);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < total; ++i)
                    ASSERT_TRUE (std::isfinite (input.getSample (c, i)) && std::abs (input.getSample (c, i)) <= 1.0f)
                        << "channel " << c << " sample " << i << ": " << input.getSample (c, i);

            // Every Biquad section in the processor must keep both state values under the limit.
            Access::forEachSection (processor, [&] (const Biquad& b)
            {
                EXPECT_TRUE (std::abs (b.z1) < stateLimit && std::abs (b.z2) < stateLimit) << b.z1 << " " << b.z2;
            });
        }
    }

    INSTANTIATE_TEST_SUITE_P (SampleRates, VoiceChainStability,
                              ::testing::Values (8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0));
}
