#include <gtest/gtest.h>

#include "processor/SonvaleVoiceProcessor.h"
#include "support/AllocationCounter.h"

#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;

    /** A prepared processor and helpers to drive it. */
    class BlockDriverTest : public ::testing::Test
    {
    protected:
        void SetUp() override  { processor.prepareToPlay (sampleRate, 512); }

        void setParameter (const char* id, float realValue)
        {
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        }

        static juce::AudioBuffer<float> noiseBlock (int channels, int samples, unsigned seed)
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (c, i, dist (rng));

            return buffer;
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        /** The ring's last n samples, oldest first. */
        static std::vector<float> newest (const ScopeRing& ring, int n)
        {
            std::vector<float> result;
            const auto end = ring.writePos.load();
            for (int k = 0; k < n; ++k)
                result.push_back (ring.sample (end - n + k));
            return result;
        }

        SonvaleVoiceProcessor processor;
    };

    TEST_F (BlockDriverTest, PowerOffPassesTheBlockThroughBitIdentical)
    {
        // One powered block first, so the peaks hold values that power-off must keep.
        auto powered = noiseBlock (2, 256, 1);
        process (powered);
        const auto peakLeft = processor.outputPeakLeft.load();
        const auto peakRight = processor.outputPeakRight.load();

        setParameter (ParamIDs::power, 0.0f);
        setParameter (ParamIDs::echo, 100.0f);
        setParameter (ParamIDs::punch, 100.0f);

        const auto input = noiseBlock (2, 300, 2);
        auto buffer = input;
        process (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));

        EXPECT_EQ (newest (processor.outputScope, 300), newest (processor.inputScope, 300));
        EXPECT_FLOAT_EQ (processor.outputRms.load(), input.getRMSLevel (0, 0, 300));
        EXPECT_EQ (processor.outputPeakLeft.load(), peakLeft);
        EXPECT_EQ (processor.outputPeakRight.load(), peakRight);
    }

    TEST_F (BlockDriverTest, RingsTakeTheMonoMixOfEachSample)
    {
        setParameter (ParamIDs::power, 0.0f);   // keep the output equal to the input

        auto stereo = noiseBlock (2, 64, 3);
        const auto copy = stereo;
        process (stereo);
        const auto mixed = newest (processor.inputScope, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (mixed[(size_t) i], (copy.getSample (0, i) + copy.getSample (1, i)) * 0.5f);

        auto mono = noiseBlock (1, 64, 4);
        process (mono);
        const auto single = newest (processor.inputScope, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (single[(size_t) i], mono.getSample (0, i));
    }

    TEST_F (BlockDriverTest, PoweredMonoBlockHasNoRightPeak)
    {
        auto mono = noiseBlock (1, 128, 5);
        process (mono);

        EXPECT_EQ (processor.outputPeakRight.load(), 0.0f);
        EXPECT_FLOAT_EQ (processor.outputPeakLeft.load(), mono.getMagnitude (0, 0, 128));
        EXPECT_FLOAT_EQ (processor.outputRms.load(), mono.getRMSLevel (0, 0, 128));
        EXPECT_EQ (newest (processor.outputScope, 128).back(), mono.getSample (0, 127));
    }

    TEST_F (BlockDriverTest, EmptyBlocksChangeNothing)
    {
        auto first = noiseBlock (2, 100, 6);
        process (first);

        const auto inPos = processor.inputScope.writePos.load();
        const auto outPos = processor.outputScope.writePos.load();
        const auto rms = processor.outputRms.load();
        const auto peak = processor.outputPeakLeft.load();

        juce::AudioBuffer<float> noSamples (2, 0);
        juce::AudioBuffer<float> noChannels (0, 64);
        process (noSamples);
        process (noChannels);

        EXPECT_EQ (processor.inputScope.writePos.load(), inPos);
        EXPECT_EQ (processor.outputScope.writePos.load(), outPos);
        EXPECT_EQ (processor.outputRms.load(), rms);
        EXPECT_EQ (processor.outputPeakLeft.load(), peak);
    }

    TEST_F (BlockDriverTest, LongBlockKeepsTheNewestRingfulAndAdvancesTheIndex)
    {
        setParameter (ParamIDs::power, 0.0f);

        auto buffer = noiseBlock (1, 10000, 7);
        process (buffer);

        EXPECT_EQ (processor.inputScope.writePos.load(), 10000 & ScopeRing::mask);
        EXPECT_EQ (processor.inputScope.writePos.load(), 1808);

        const auto ring = newest (processor.inputScope, ScopeRing::size);
        for (int k = 0; k < ScopeRing::size; ++k)
            ASSERT_EQ (ring[(size_t) k], buffer.getSample (0, 10000 - ScopeRing::size + k));
    }

    TEST_F (BlockDriverTest, ChannelsBeyondTheSecondAreNeverTouched)
    {
        setParameter (ParamIDs::punch, 80.0f);
        setParameter (ParamIDs::out, 12.0f);

        auto buffer = noiseBlock (3, 512, 8);
        const auto copy = buffer;
        process (buffer);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (2, i), copy.getSample (2, i));
    }

    TEST (BlockDriverPreparation, CleanerChannelCountFollowsTheOutputBuses)
    {
        struct Case { juce::AudioChannelSet set; int expected; };

        for (const auto& c : { Case { juce::AudioChannelSet::mono(), 1 }, Case { juce::AudioChannelSet::stereo(), 2 } })
        {
            SonvaleVoiceProcessor processor;
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.set);
            layout.outputBuses.add (c.set);
            ASSERT_TRUE (processor.setBusesLayout (layout));

            processor.prepareToPlay (sampleRate, 256);
            EXPECT_EQ (processor.cleaner.getNumChannels(), c.expected);
        }

        SpectralCleaner cleaner;
        cleaner.prepare (sampleRate, 0);
        EXPECT_EQ (cleaner.getNumChannels(), 1);
        cleaner.prepare (sampleRate, 6);
        EXPECT_EQ (cleaner.getNumChannels(), 2);
    }

    TEST_F (BlockDriverTest, ProcessBlockNeverAllocates)
    {
        setParameter (ParamIDs::echo, 60.0f);
        setParameter (ParamIDs::noise, 60.0f);
        setParameter (ParamIDs::clarity, 50.0f);
        setParameter (ParamIDs::deess, 50.0f);
        setParameter (ParamIDs::punch, 50.0f);
        setParameter (ParamIDs::leveler, 1.0f);
        setParameter (ParamIDs::out, -3.0f);

        std::vector<juce::AudioBuffer<float>> blocks;
        for (int size : { 1, 7, 32, 100, 256, 1000, 4096 })
            for (int channels : { 1, 2 })
                blocks.push_back (noiseBlock (channels, size, (unsigned) size));

        {
            // The counter itself must see allocations, or the check below proves nothing.
            AllocationCounter probe;
            auto heapValue = std::make_unique<int> (1);
            ASSERT_EQ (probe.count(), 1u);
        }

        juce::MidiBuffer midi;
        AllocationCounter counter;

        for (int pass = 0; pass < 3; ++pass)
            for (auto& block : blocks)
                processor.processBlock (block, midi);

        EXPECT_EQ (counter.count(), 0u);
    }
}
