/*
 * Drives SonvaleVoiceProcessor directly as the host StressPlan expects, and counts every
 * allocation made inside processBlock. The test is parameterised by sample rate. Each instance
 * walks the full configuration list, runs only the entries at its own rate, and checks that no
 * output sample was bad and no internal state went non-finite. Allocations are summed across all
 * those configurations and must total zero at the end.
 */
#include <gtest/gtest.h>

#include "ProcessorTestAccess.h"
#include "tools/common/AllocationCounter.h"
#include "tools/host/StressPlan.h"

namespace
{
    /** The processor driven directly as the stress plan's host; counts what processBlock
        allocates. */
    struct DirectHost
    {
        explicit DirectHost (SonvaleVoiceProcessor& p) : processor (p), parameters (p.getParameters()) {}

        void prepare (double sampleRate, int numChannels, int maximumBlockSize)
        {
            // The same canonical set is used for the input and output buses, so the layout is
            // symmetric.
            const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
            processor.setBusesLayout ({ { set }, { set } });
            processor.prepareToPlay (sampleRate, maximumBlockSize);
        }

        void release()                                { processor.releaseResources(); }
        int numParameters()                           { return parameters.size(); }
        // The power parameter is found by pointer comparison with the one held in apvts.
        bool isSwitch (int index)                     { return parameters[index] == processor.apvts.getParameter (ParamIDs::power); }
        float getParameter (int index)                { return parameters[index]->getValue(); }
        void setParameter (int index, float value)    { parameters[index]->setValueNotifyingHost (value); }

        void process (juce::AudioBuffer<float>& buffer)
        {
            // The MidiBuffer is created before the counter exists, so only allocations made during
            // processBlock are counted.
            juce::MidiBuffer midi;
            const AllocationCounter counter;
            processor.processBlock (buffer, midi);
            allocations += counter.count();
        }

        SonvaleVoiceProcessor& processor;
        juce::Array<juce::AudioProcessorParameter*> parameters;
        size_t allocations = 0;
    };

    class ProcessorStress : public ::testing::TestWithParam<double> {};

    /** Every block size pattern and layout at one rate, with every parameter automated: the
        output stays finite and within full scale, no state goes non-finite, and processBlock
        never allocates. */
    TEST_P (ProcessorStress, AutomatedBlocksStayFiniteBoundedAndAllocationFree)
    {
        SonvaleVoiceProcessor processor;
        DirectHost host (processor);
        juce::int64 seed = 0;

        for (const auto& configuration : StressPlan::allConfigurations())
        {
            // The seed is incremented before the rate filter, so each configuration gets the same
            // seed in every rate instance, whichever rates are skipped.
            ++seed;

            if (! juce::exactlyEqual (configuration.sampleRate, GetParam()))
                continue;

            const auto tally = StressPlan::run (configuration, host, seed);
            const auto name = StressPlan::layoutName (configuration.numChannels) + " blocks of "
                            + StressPlan::patternName (configuration.blockSize);

            EXPECT_EQ (tally.badSamples, 0) << name << ", peak " << tally.peak;
            EXPECT_TRUE (ProcessorTestAccess::statesFinite (processor)) << name;
        }

        EXPECT_EQ (host.allocations, 0u);
    }

    // The rate is truncated to an integer for the test name, so 44100.0 becomes "44100".
    std::string rateName (const ::testing::TestParamInfo<double>& rate)  { return std::to_string ((int) rate.param); }

    INSTANTIATE_TEST_SUITE_P (SampleRates, ProcessorStress, ::testing::ValuesIn (StressPlan::sampleRates), rateName);
}
