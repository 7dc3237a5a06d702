/*
 * Checks the processor's fixed host-facing contract: its identity and program handling, its bus
 * names and the layouts it accepts, and its values before any preparation. It also checks that
 * each createEditor call gives a new editor and what latency preparation reports. Each test builds
 * its own processor, so no state carries over between tests.
 */
#include <gtest/gtest.h>

#include "processor/SonvaleVoiceProcessor.h"

namespace
{
    using Set = juce::AudioChannelSet;

    TEST (ProcessorContract, IdentityProgramsAndMidi)
    {
        SonvaleVoiceProcessor processor;

        EXPECT_EQ (processor.getName(), "Sonvale Voice");
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
        EXPECT_FALSE (processor.acceptsMidi());
        EXPECT_FALSE (processor.producesMidi());
        EXPECT_FALSE (processor.isMidiEffect());
        EXPECT_TRUE (processor.hasEditor());
        EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
        EXPECT_EQ (processor.getBypassParameter(), nullptr);

        EXPECT_EQ (processor.getNumPrograms(), 1);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (0), "Default");
        // An index past the single program gives an empty name.
        EXPECT_EQ (processor.getProgramName (1), "");

        // Both calls are ignored: the program stays 0, even when asked for index 3, and the name
        // stays "Default".
        processor.setCurrentProgram (3);
        processor.changeProgramName (0, "Renamed");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (0), "Default");
    }

    TEST (ProcessorContract, BusesAreNamedAndStereoByDefault)
    {
        SonvaleVoiceProcessor processor;

        ASSERT_EQ (processor.getBusCount (true), 1);
        ASSERT_EQ (processor.getBusCount (false), 1);
        EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
        // Both main buses start stereo.
        EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
        EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    }

    struct LayoutCase { Set in; Set out; bool accepted; const char* name; };

    class BusLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

    TEST_P (BusLayoutTest, OnlyMatchingMonoOrStereo)
    {
        SonvaleVoiceProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (GetParam().in);
        layout.outputBuses.add (GetParam().out);

        // Accepted only when input and output are the same set and that set is mono or stereo;
        // mismatched pairs, disabled buses and discrete two-channel are refused.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), GetParam().accepted) << GetParam().name;
    }

    INSTANTIATE_TEST_SUITE_P (Table, BusLayoutTest, ::testing::Values (
        LayoutCase { Set::mono(),     Set::mono(),     true,  "mono/mono" },
        LayoutCase { Set::stereo(),   Set::stereo(),   true,  "stereo/stereo" },
        LayoutCase { Set::mono(),     Set::stereo(),   false, "mono/stereo" },
        LayoutCase { Set::stereo(),   Set::mono(),     false, "stereo/mono" },
        LayoutCase { Set::disabled(), Set::disabled(), false, "disabled/disabled" },
        LayoutCase { Set::disabled(), Set::mono(),     false, "disabled/mono" },
        LayoutCase { Set::disabled(), Set::stereo(),   false, "disabled/stereo" },
        LayoutCase { Set::mono(),     Set::disabled(), false, "mono/disabled" },
        LayoutCase { Set::stereo(),   Set::disabled(), false, "stereo/disabled" },
        LayoutCase { Set::discreteChannels (2), Set::discreteChannels (2), false, "discrete 2" },
        LayoutCase { Set::createLCR(), Set::createLCR(), false, "LCR" },
        LayoutCase { Set::quadraphonic(), Set::quadraphonic(), false, "quad" }));

    TEST (ProcessorContract, NoMainBusesIsRefused)
    {
        SonvaleVoiceProcessor processor;
        // A layout with no buses at all is refused too.
        EXPECT_FALSE (processor.checkBusesLayoutSupported ({}));
    }

    TEST (ProcessorContract, ConstructionValuesBeforePreparation)
    {
        SonvaleVoiceProcessor processor;

        // Before preparation the rate is 44100 and neither scope has advanced.
        EXPECT_EQ (processor.currentSampleRate.load(), 44100.0);
        EXPECT_FALSE (processor.isB.load());
        EXPECT_EQ (processor.inputScope.writePos.load(), 0);
        EXPECT_EQ (processor.outputScope.writePos.load(), 0);

        // Both scopes read zero across their whole ring.
        for (int i = 0; i < ScopeRing::size; ++i)
        {
            ASSERT_EQ (processor.inputScope.sample (i), 0.0f);
            ASSERT_EQ (processor.outputScope.sample (i), 0.0f);
        }

        // Every published meter and reduction value starts at zero.
        for (auto* value : { &processor.outputRms, &processor.outputPeakLeft, &processor.outputPeakRight,
                             &processor.deEssReductionDb, &processor.punchReductionDb, &processor.levelerGainDb })
            EXPECT_EQ (value->load(), 0.0f);

        // So does each band of the cleaner's reduction.
        for (auto& band : processor.cleaner.reductionDb)
            EXPECT_EQ (band.load(), 0.0f);
    }

    TEST (ProcessorContract, EachEditorIsNewAndBoundToTheProcessor)
    {
        SonvaleVoiceProcessor processor;
        // createEditor hands over ownership; unique_ptr deletes both editors at the end of the
        // test.
        std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
        std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());

        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_NE (first.get(), second.get());
        EXPECT_EQ (&first->processor, &processor);
        EXPECT_EQ (&second->processor, &processor);
    }

    TEST (ProcessorContract, ReportsLatencyOnEveryPreparation)
    {
        SonvaleVoiceProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        // 1024 samples of latency at 48 kHz with 512-sample blocks, and again at 96 kHz with 64:
        // it depends on neither rate nor block size.
        EXPECT_EQ (processor.getLatencySamples(), 1024);
        EXPECT_EQ (processor.currentSampleRate.load(), 48000.0);

        // Re-preparing updates the stored rate as well as re-reporting latency.
        processor.prepareToPlay (96000.0, 64);
        EXPECT_EQ (processor.getLatencySamples(), 1024);
        EXPECT_EQ (processor.currentSampleRate.load(), 96000.0);
    }
}
