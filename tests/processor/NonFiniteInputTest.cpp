/*
 * Checks that the voice processor copes with unusable input samples, non-finite parameter values
 * and unusable sample rates. The parameterised test crosses each bad run with each setting, in
 * mono and stereo. Each case splices the run into a two-second tone and pushes it through
 * makeProcessor and run. It then requires bounded finite output after a recovery window, finite
 * internal state and an audible tone, and output identical to a second processor fed the same tone
 * with zeros in place of the run. Further tests check that finite but extreme samples reach the
 * stages unchanged, that NaN parameters take their defaults, and that a bad rate keeps the
 * previous one.
 */
#include <gtest/gtest.h>

#include "ProcessorTestAccess.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace
{
    using Access = ProcessorTestAccess;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    // 2 × 48000 = 96000 samples, two seconds; badStart is 48000, one second in, which falls on a
    // block boundary because 48000 / 480 = 100.
    constexpr int signalLength = 2 * (int) sampleRate;
    constexpr int badStart = signalLength / 2;
    constexpr int recoverySamples = 2048;   // finite input gives finite output again within this
    constexpr double toneHz = 440.0;
    constexpr float toneLevel = 0.5f;
    // Floor for the recovered output's RMS; the clean tone's own RMS is 0.5 / √2 ≈ 0.354, so this
    // only catches a tone that has all but vanished.
    constexpr float audibleRms = 0.01f;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Only these characters survive in generated test names, since gtest accepts letters, digits
    // and underscores; spaces, signs and other marks in the case names are dropped.
    constexpr const char* identifierCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    /** A run of unusable samples in the middle of a tone. */
    struct BadInput
    {
        const char* name;
        float value;
        bool left, right;   // which channels carry it (mono: the left one)
        int length;
    };

    // The 4800-sample run covers samples 48000 to 52799, ten whole blocks, so the guard must hold
    // across block boundaries; 1e30 is finite, yet the test still expects it to come out exactly
    // as silence would.
    const BadInput badInputs[] = {
        { "one NaN on the left",             nan,     true,  false, 1 },
        { "one +inf on the right",           inf,     false, true,  1 },
        { "one -inf on both",                -inf,    true,  true,  1 },
        { "a tenth of a second of NaN",      nan,     true,  true,  4800 },
        { "one absurdly large sample",       1.0e30f, true,  false, 1 },
    };

    struct Setting
    {
        const char* name;
        // Pairs of parameter ID and value in that parameter's own units (percent, dB, 0/1), which
        // apply converts to normalised form; an empty list leaves every parameter at its default.
        std::initializer_list<std::pair<const char*, float>> values;
    };

    // gtest finds these overloads by argument-dependent lookup and prints a failing case's
    // parameter as its name instead of raw bytes.
    void PrintTo (const BadInput& bad, std::ostream* stream)       { *stream << bad.name; }
    void PrintTo (const Setting& setting, std::ostream* stream)    { *stream << setting.name; }

    const Setting settings[] = {
        { "defaults", {} },
        { "every stage on", { { ParamIDs::echo, 60.0f }, { ParamIDs::noise, 60.0f }, { ParamIDs::clarity, 70.0f },
                              { ParamIDs::deess, 70.0f }, { ParamIDs::punch, 70.0f }, { ParamIDs::leveler, 1.0f },
                              { ParamIDs::out, 6.0f } } },
    };

    // A 440 Hz sine at 0.5 on every channel, computed in double from the sample index, so two
    // calls give bit-identical buffers, which the comparison against the silenced reference relies
    // on.
    juce::AudioBuffer<float> tone (int channels)
    {
        juce::AudioBuffer<float> buffer (channels, signalLength);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < signalLength; ++i)
                buffer.setSample (c, i, toneLevel * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / sampleRate));

        return buffer;
    }

    void fill (juce::AudioBuffer<float>& signal, const BadInput& bad, float value)
    {
        for (int c = 0; c < signal.getNumChannels(); ++c)
            if (c == 0 ? bad.left || signal.getNumChannels() == 1 : bad.right)
                for (int i = badStart; i < badStart + bad.length; ++i)
                    signal.setSample (c, i, value);
    }

    void apply (SonvaleVoiceProcessor& processor, const Setting& setting)
    {
        for (const auto& [id, value] : setting.values)
        {
            auto* parameter = processor.apvts.getParameter (id);
            // getParameter returns null for an unknown ID and this dereferences it unchecked, so a
            // setting must use only existing IDs; e.g. Output 6 dB on −24..24 becomes 0.625
            // normalised.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    /** A processor prepared for the layout, with the setting applied. */
    std::unique_ptr<SonvaleVoiceProcessor> makeProcessor (const Setting& setting, int channels)
    {
        auto processor = std::make_unique<SonvaleVoiceProcessor>();
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        // Input and output get the same canonical set, mono for 1 channel and stereo for 2; the
        // layout is set before prepareToPlay, and the setting after it.
        processor->setBusesLayout ({ { set }, { set } });
        processor->prepareToPlay (sampleRate, blockSize);
        apply (*processor, setting);
        return processor;
    }

    void run (SonvaleVoiceProcessor& processor, juce::AudioBuffer<float>& signal)
    {
        // Empty, since the processor takes no MIDI.
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            // Refers into the signal's own channel memory at start without copying, so
            // processBlock writes its output back into signal in place; jmin shortens a final
            // partial block, though 96000 / 480 leaves none here.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                            juce::jmin (blockSize, signal.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
    }

    class NonFiniteInputTest : public ::testing::TestWithParam<std::tuple<BadInput, Setting, int>> {};

    TEST_P (NonFiniteInputTest, ProcessorRecoversAndTreatsTheBadSamplesAsSilence)
    {
        const auto& [bad, setting, channels] = GetParam();

        auto processor = makeProcessor (setting, channels);
        auto signal = tone (channels);
        fill (signal, bad, bad.value);
        run (*processor, signal);

        // For a one-sample run: 48000 + 1 + 2048 = 50049; for the 4800-sample run: 54848;
        // everything from there to the end must be finite and within ±1.
        const auto recovered = badStart + bad.length + recoverySamples;

        for (int c = 0; c < channels; ++c)
            for (int i = recovered; i < signalLength; ++i)
                ASSERT_TRUE (std::isfinite (signal.getSample (c, i)) && std::abs (signal.getSample (c, i)) <= 1.0f)
                    << "channel " << c << " sample " << i << ": " << signal.getSample (c, i);

        EXPECT_TRUE (Access::statesFinite (*processor));
        // Measured on channel 0 only, from the recovery point to the end.
        EXPECT_GT (signal.getRMSLevel (0, recovered, signalLength - recovered), audibleRms) << "the tone was lost";

        // The same tone with silence where the bad samples were comes out identical.
        auto reference = makeProcessor (setting, channels);
        auto silenced = tone (channels);
        fill (silenced, bad, 0.0f);
        run (*reference, silenced);

        // Exact equality over the whole signal, before, during and after the run: both processors
        // are built the same way and see the same finite samples elsewhere, so any difference
        // means the bad samples were not handled exactly as zeros.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < signalLength; ++i)
                ASSERT_EQ (signal.getSample (c, i), silenced.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    std::string caseName (const ::testing::TestParamInfo<NonFiniteInputTest::ParamType>& info)
    {
        const auto& [bad, setting, channels] = info.param;
        const auto identifier = [] (const char* text) { return juce::String (text).retainCharacters (identifierCharacters); };
        // E.g. "one NaN on the left" with "every stage on" in mono gives
        // oneNaNontheleft_everystageon_mono.
        return (identifier (bad.name) + "_" + identifier (setting.name) + (channels == 1 ? "_mono" : "_stereo")).toStdString();
    }

    // 5 bad inputs × 2 settings × 2 channel counts = 20 cases.
    INSTANTIATE_TEST_SUITE_P (Cases, NonFiniteInputTest,
                              ::testing::Combine (::testing::ValuesIn (badInputs), ::testing::ValuesIn (settings),
                                                  ::testing::Values (1, 2)),
                              caseName);

    //==============================================================================
    TEST (NonFiniteInputGuard, FiniteInputReachesTheStagesUntouched)
    {
        constexpr float spikeLevel = 1000.0f;      // far above full scale, still a usable sample
        constexpr float tinyLevel = 1.0e-30f;
        // Left gets alternating ±1000 spikes every 997 samples; right gets a tiny finite value at
        // the same positions, to show neither extreme is altered on the way to the stages.
        constexpr int spikeEvery = 997;

        auto processor = makeProcessor (settings[1], 2);
        // A second, identically configured processor whose cleaner and chain are driven directly;
        // matching output shows processBlock adds nothing beyond those two calls for finite input.
        auto stages = makeProcessor (settings[1], 2);

        auto signal = tone (2);

        for (int i = 0; i < signalLength; i += spikeEvery)
        {
            signal.setSample (0, i, (i / spikeEvery) % 2 == 0 ? spikeLevel : -spikeLevel);
            signal.setSample (1, i, tinyLevel);
        }

        // Copied before run, because run overwrites signal with the processed output.
        auto direct = signal;
        run (*processor, signal);

        // The same blocks through the two stages called directly, as processBlock calls them.
        const juce::ScopedNoDenormals noDenormals;
        // The cleaner is given the percentages scaled to 0..1, so 60 becomes 0.6.
        const auto echo = stages->apvts.getRawParameterValue (ParamIDs::echo)->load() * 0.01f;
        const auto noise = stages->apvts.getRawParameterValue (ParamIDs::noise)->load() * 0.01f;

        for (int start = 0; start < signalLength; start += blockSize)
        {
            juce::AudioBuffer<float> block (direct.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, signalLength - start));
            stages->cleaner.process (block, echo, noise);
            Access::processChain (*stages, block, 2);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signalLength; ++i)
                ASSERT_EQ (signal.getSample (c, i), direct.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    //==============================================================================
    /** A float parameter handed a value that is not a number, by the host (normalised) or
        through the parameter tree (in its unit), takes its default; the audio stays finite. */
    TEST (NonFiniteParameterValues, FallBackToTheDefaultWhicheverWayTheyArrive)
    {
        // The six float parameters; leveler and power are bools and are left out.
        const char* floatIDs[] = { ParamIDs::echo, ParamIDs::noise, ParamIDs::clarity, ParamIDs::deess,
                                   ParamIDs::punch, ParamIDs::out };

        for (const auto* way : { "host", "tree" })
        {
            SCOPED_TRACE (way);
            auto processor = makeProcessor (settings[1], 2);

            for (const auto* id : floatIDs)
            {
                auto* parameter = processor->apvts.getParameter (id);

                // The host route writes a normalised NaN; the tree route writes NaN, in the
                // parameter's unit, into the value property of the state child whose id matches.
                if (juce::String (way) == "host")
                    parameter->setValueNotifyingHost (nan);
                else
                    processor->apvts.state.getChildWithProperty ("id", id).setProperty ("value", nan, nullptr);

                // Both the parameter's value and the raw atomic the audio side reads must equal
                // the default in its own units.
                const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
                EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValue()), defaultValue) << id;
                EXPECT_EQ (processor->apvts.getRawParameterValue (id)->load(), defaultValue) << id;
            }

            auto signal = tone (2);
            run (*processor, signal);
            EXPECT_TRUE (Access::statesFinite (*processor));

            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (std::isfinite (signal.getMagnitude (c, 0, signalLength)));
        }
    }

    //==============================================================================
    /** A preparation with a rate no audio runs at keeps the rate the processor had, so the
        audio and every state stay finite. */
    TEST (UnusableSampleRates, KeepThePreviousRate)
    {
        // Each processor is first prepared at 48000 by makeProcessor, then re-prepared with zero,
        // a negative rate, 1 Hz, NaN or infinity; the stored rate must stay 48000.
        for (const auto rate : { 0.0, -sampleRate, 1.0, (double) nan, (double) inf })
        {
            SCOPED_TRACE (rate);
            auto processor = makeProcessor (settings[1], 2);
            processor->prepareToPlay (rate, blockSize);
            EXPECT_EQ (processor->currentSampleRate.load(), sampleRate);

            auto signal = tone (2);
            run (*processor, signal);
            EXPECT_TRUE (Access::statesFinite (*processor));

            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (std::isfinite (signal.getMagnitude (c, 0, signalLength)));
        }
    }
}
