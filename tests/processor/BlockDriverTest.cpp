/*
 * Drives SonvaleVoiceProcessor block by block and checks what its block loop promises. Switched
 * off by power or by the host's bypass, it still delays audio by exactly the reported latency, and
 * switching mid-stream neither skips nor repeats a sample. Reset drops the audio in flight, the
 * scope rings and meters take the mono mix of what enters and leaves, and processBlock never
 * allocates. The fixture prepares one processor at 48 kHz for blocks of up to 512; the
 * parameterised suites build their own so they can set a bus layout before prepareToPlay. Their
 * blocks are views into one long buffer processed in place, so afterwards that buffer holds the
 * whole output, compared with a saved copy of the input.
 */
#include <gtest/gtest.h>

#include "processor/SonvaleVoiceProcessor.h"
#include "tools/common/AllocationCounter.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;

    /** A prepared processor and helpers to drive it. */
    class BlockDriverTest : public ::testing::Test
    {
    protected:
        void SetUp() override  { processor.prepareToPlay (sampleRate, 512); }

        // Takes the value in the parameter's own range and maps it through convertTo0to1, because
        // setValueNotifyingHost expects a normalised value.
        void setParameter (const char* id, float realValue)
        {
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        }

        // Uniform noise in ±0.5 from a fixed seed, so the same arguments always give the same
        // block; distinct seeds keep one test's blocks apart.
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

        // Processes in place with an empty MIDI buffer, so the buffer holds the output afterwards.
        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        /** The ring's last n samples, oldest first. */
        static std::vector<float> newest (const ScopeRing& ring, int n)
        {
            std::vector<float> result;
            // writePos is the index after the newest sample, so indexes run from end - n to end -
            // 1; those below zero are passed to sample() as they are.
            const auto end = ring.writePos.load();
            for (int k = 0; k < n; ++k)
                result.push_back (ring.sample (end - n + k));
            return result;
        }

        SonvaleVoiceProcessor processor;
    };

    TEST_F (BlockDriverTest, PowerOffFeedsTheDelayedBlockAndHoldsThePeaks)
    {
        // Powered blocks first, so the peaks hold values that power-off must keep and the
        // delay holds input that the switched-off block must return.
        const auto poweredInput = noiseBlock (2, 1500, 1);
        // A copy, because processing overwrites the buffer and the assertions below need the
        // powered input.
        auto powered = poweredInput;
        process (powered);
        // Peaks read after the powered block; the switched-off block must leave them at exactly
        // these values.
        const auto peakLeft = processor.outputPeakLeft.load();
        const auto peakRight = processor.outputPeakRight.load();

        setParameter (ParamIDs::power, 0.0f);
        // Echo and punch at their maximum while switched off: if the off path used any stage, the
        // exact comparison below would fail.
        setParameter (ParamIDs::echo, 100.0f);
        setParameter (ParamIDs::punch, 100.0f);

        const auto input = noiseBlock (2, 300, 2);
        auto buffer = input;
        process (buffer);

        // Output sample i must be the powered input from latency samples earlier: with latency L,
        // sample 0 is powered sample 1500 - L. The indexes stay inside the powered block only
        // while L is at least 300.
        constexpr int latency = SonvaleVoiceProcessor::latencySamples;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), poweredInput.getSample (c, poweredInput.getNumSamples() - latency + i));

        std::vector<float> leaving;
        // Mono mix of what leaves, (left + right) / 2, which is what the output ring is expected
        // to hold.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            leaving.push_back ((buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5f);

        EXPECT_EQ (newest (processor.outputScope, 300), leaving);
        // Compared with the RMS of channel 0 only, over the whole 300-sample block.
        EXPECT_FLOAT_EQ (processor.outputRms.load(), buffer.getRMSLevel (0, 0, 300));
        EXPECT_EQ (processor.outputPeakLeft.load(), peakLeft);
        EXPECT_EQ (processor.outputPeakRight.load(), peakRight);
    }

    //==============================================================================
    enum class Switch { power, hostBypass };

    struct BypassCase
    {
        Switch off;
        int channels;
        // Cycled in order by block index; with { 512 } every block is 512 samples except the last,
        // clipped to what remains.
        std::vector<int> blockSizes;   // repeated; empty for random sizes
    };

    // gtest calls this to print a case in test names and failure messages.
    void PrintTo (const BypassCase& c, std::ostream* os)
    {
        *os << (c.off == Switch::power ? "power off" : "host bypass") << ", " << c.channels << " channel(s), blocks of ";
        *os << (c.blockSizes.empty() ? std::string ("random sizes") : std::to_string (c.blockSizes.front()));
    }

    /** Switched off by power or by the host, the plug-in still delays the audio by the latency
        it reports, so the host's compensation keeps it in time. */
    class BypassedLatency : public ::testing::TestWithParam<BypassCase> {};

    TEST_P (BypassedLatency, AnImpulseLeavesExactlyTheReportedLatencyLaterAndUnchanged)
    {
        constexpr int length = 6000;
        // Placed off any block boundary; the impulse comes back at 1777 + latency, inside the 6000
        // samples only while the latency is below 4223.
        constexpr int impulseAt = 1777;
        // One value per channel, different in sign and size, so a channel swap or a gain change
        // fails the exact comparison.
        constexpr float impulse[] = { 0.75f, -0.5f };
        const auto& param = GetParam();

        SonvaleVoiceProcessor processor;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (param.channels);
        // The layout must be set before prepareToPlay, which sizes the processing for it;
        // canonicalChannelSet gives mono for 1 and stereo for 2.
        ASSERT_TRUE (processor.setBusesLayout ({ { set }, { set } }));
        processor.prepareToPlay (sampleRate, 512);

        if (param.off == Switch::power)
            processor.apvts.getParameter (ParamIDs::power)->setValueNotifyingHost (0.0f);

        juce::AudioBuffer<float> signal (param.channels, length);
        signal.clear();
        for (int c = 0; c < param.channels; ++c)
            signal.setSample (c, impulseAt, impulse[c]);

        const auto input = signal;
        // Saved to tell afterwards whether the off path wrote to the input display ring.
        const auto inputRingPos = processor.inputScope.writePos.load();
        // Fixed seed, so the random block sizes, and any failure, repeat from run to run.
        std::mt19937 rng (17);
        std::uniform_int_distribution<int> randomSize (1, 1500);
        juce::MidiBuffer midi;

        // Blocks are cut to what remains: with blocks of 512, 6000 = 11 × 512 + 368, so the
        // twelfth block is 368 samples.
        for (int start = 0, block = 0; start < length; ++block)
        {
            const auto wanted = param.blockSizes.empty() ? randomSize (rng)
                                                         : param.blockSizes[(size_t) block % param.blockSizes.size()];
            const auto n = std::min (wanted, length - start);
            // Wraps signal's own channel pointers from start on, so the processor writes its
            // output straight into signal.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), param.channels, start, n);

            if (param.off == Switch::power)
                processor.processBlock (view, midi);
            else
                processor.processBlockBypassed (view, midi);

            start += n;
        }

        EXPECT_EQ (processor.getLatencySamples(), SonvaleVoiceProcessor::latencySamples);
        const auto latency = processor.getLatencySamples();

        for (int c = 0; c < param.channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (signal.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f)
                    << "channel " << c << ", sample " << i;

        // Power off feeds the display; the host's bypass leaves it alone.
        const auto fed = processor.inputScope.writePos.load() != inputRingPos;
        EXPECT_EQ (fed, param.off == Switch::power);
    }

    // Two switches × two channel counts × four block-size patterns make 16 cases.
    std::vector<BypassCase> bypassCases()
    {
        std::vector<BypassCase> cases;

        for (auto off : { Switch::power, Switch::hostBypass })
            for (int channels : { 1, 2 })
                for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 7 }, { 512 }, {} })
                    cases.push_back ({ off, channels, sizes });

        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (SwitchesLayoutsAndBlockSizes, BypassedLatency, ::testing::ValuesIn (bypassCases()));

    /** Steady audio plays with the power on; then power goes off, or the host bypasses, in
        the middle of the block stream. From that block on the output is the input exactly
        one latency late: nothing skipped, nothing repeated. */
    TEST (BypassedLatencyContinuity, SwitchingOffMidStreamContinuesTheTimeline)
    {
        constexpr int blockSize = 300;
        // Switches at sample 17 × 300 = 5100; the output is checked only from there on.
        constexpr int switchBlock = 17;   // off from this block on, well after the stages filled
        constexpr int numBlocks = 30;
        constexpr int length = blockSize * numBlocks;

        for (auto off : { Switch::power, Switch::hostBypass })
        {
            SCOPED_TRACE (off == Switch::power ? "power off" : "host bypass");
            SonvaleVoiceProcessor processor;
            processor.prepareToPlay (sampleRate, blockSize);

            // A tone whose level keeps rising, so no two samples a few periods apart are alike.
            juce::AudioBuffer<float> signal (2, length);
            // About 102.5 samples per period (2π / 0.0613) with the level rising from 0.1 to 0.4
            // over the 9000 samples, and the channels 0.7 rad apart, so a swap also shows.
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 2; ++c)
                    signal.setSample (c, i, (0.1f + 0.3f * (float) i / length)
                                                * (float) std::sin (0.0613 * i + 0.7 * c));

            const auto input = signal;
            juce::MidiBuffer midi;

            for (int block = 0; block < numBlocks; ++block)
            {
                juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, block * blockSize, blockSize);

                // Set before block 17 is processed, so block 17 is the first switched off.
                if (block == switchBlock && off == Switch::power)
                    processor.apvts.getParameter (ParamIDs::power)->setValueNotifyingHost (0.0f);

                if (block >= switchBlock && off == Switch::hostBypass)
                    processor.processBlockBypassed (view, midi);
                else
                    processor.processBlock (view, midi);
            }

            const auto latency = SonvaleVoiceProcessor::latencySamples;

            // From 5100 on, the first latency samples out come from input fed while still powered,
            // so these checks also prove the off path carries on the delay the stages built up
            // rather than starting empty.
            for (int c = 0; c < 2; ++c)
                for (int i = switchBlock * blockSize; i < length; ++i)
                    ASSERT_EQ (signal.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << ", sample " << i;
        }
    }

    //==============================================================================
    struct SwitchingCase
    {
        Switch what;
        int channels;
        std::vector<int> blockSizes;   // repeated; empty for random sizes
        // When true, a block is cut short so that a switch falls exactly on a block start; when
        // false, the switch waits for the next block start.
        bool splitsBlocks;             // the host splits a block where the switch falls
    };

    // gtest calls this to print a case in test names and failure messages.
    void PrintTo (const SwitchingCase& c, std::ostream* os)
    {
        *os << (c.what == Switch::power ? "power" : "host bypass") << " switched "
            << (c.splitsBlocks ? "mid-block" : "at block starts") << ", " << c.channels << " channel(s), blocks of ";
        *os << (c.blockSizes.empty() ? std::string ("random sizes") : std::to_string (c.blockSizes.front()));
    }

    /** Every knob at 0 and quiet noise, where the processing is transparent: switched off and
        on again by power or by the host's bypass, anywhere and however often, every input
        sample still leaves exactly once, exactly one latency later. Nothing from before a
        switch is replayed after it, and nothing is dropped. */
    class SwitchingTimeline : public ::testing::TestWithParam<SwitchingCase> {};

    TEST_P (SwitchingTimeline, EveryInputSampleLeavesOnceExactlyOneLatencyLater)
    {
        constexpr int length = 24000;
        // Quiet enough that the soft clip and the zeroed knobs change no sample by more than the
        // tolerance, so the output can be compared with the delayed input.
        constexpr float amplitude = 0.01f;       // -40 dBFS: the soft clip stays well within the tolerance
        constexpr float tolerance = 1.0e-6f;
        // Off, on, off, on, ...: a pause longer than the latency, one shorter, one of a sample.
        constexpr int switches[] = { 5000, 9000, 12345, 12800, 16001, 16002 };
        const auto& param = GetParam();

        SonvaleVoiceProcessor processor;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (param.channels);
        ASSERT_TRUE (processor.setBusesLayout ({ { set }, { set } }));
        processor.prepareToPlay (sampleRate, 512);
        // Kept so each block can set power without looking the parameter up again.
        auto* power = processor.apvts.getParameter (ParamIDs::power);

        juce::AudioBuffer<float> signal (param.channels, length);
        std::mt19937 rng (29);
        std::uniform_real_distribution<float> noise (-amplitude, amplitude);
        for (int c = 0; c < param.channels; ++c)
            for (int i = 0; i < length; ++i)
                signal.setSample (c, i, noise (rng));

        const auto input = signal;
        std::uniform_int_distribution<int> randomSize (1, 1500);
        juce::MidiBuffer midi;
        bool on = true;
        // Index of the first switch point not yet applied; on flips once for each point passed.
        size_t nextSwitch = 0;

        for (int start = 0, block = 0; start < length; ++block)
        {
            // A switch takes effect with the block that starts at or after it.
            for (; nextSwitch < std::size (switches) && switches[nextSwitch] <= start; ++nextSwitch)
                on = ! on;

            const auto wanted = param.blockSizes.empty() ? randomSize (rng)
                                                         : param.blockSizes[(size_t) block % param.blockSizes.size()];
            auto n = std::min (wanted, length - start);

            // Cuts the block at the next switch point: with blocks of 256, the block at 4864
            // becomes 136 samples and ends at 5000. With blocks of 1 this changes nothing.
            if (param.splitsBlocks && nextSwitch < std::size (switches))
                n = std::min (n, switches[nextSwitch] - start);

            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), param.channels, start, n);

            if (param.what == Switch::power)
            {
                // Set for every block, not only at a switch, so power always matches on.
                power->setValueNotifyingHost (on ? 1.0f : 0.0f);
                processor.processBlock (view, midi);
            }
            else if (on)
            {
                // With the host's bypass, on decides only which entry point gets the block.
                processor.processBlock (view, midi);
            }
            else
            {
                processor.processBlockBypassed (view, midi);
            }

            start += n;
        }

        // All six switch points applied: the run ended switched on and passed every switch.
        ASSERT_TRUE (on);
        constexpr int latency = SonvaleVoiceProcessor::latencySamples;

        for (int c = 0; c < param.channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (signal.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f, tolerance)
                    << "channel " << c << ", sample " << i;
    }

    std::vector<SwitchingCase> switchingCases()
    {
        std::vector<SwitchingCase> cases;

        for (auto what : { Switch::power, Switch::hostBypass })
            for (int channels : { 1, 2 })
                for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 7 }, { 256 }, {} })
                    for (bool splits : { false, true })
                        cases.push_back ({ what, channels, sizes, splits });

        // Two switches × two channel counts × four block-size patterns × split or not make 32
        // cases.
        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (SwitchesLayoutsAndBlockSizes, SwitchingTimeline, ::testing::ValuesIn (switchingCases()));

    /** A host that stops processing and starts again: nothing from before the stop comes out
        after it, whatever the switches and settings. */
    TEST (HostStop, ResetDropsTheAudioInFlight)
    {
        constexpr int blockSize = 500;

        for (auto mode : { "processing", "power off", "host bypass" })
        {
            SCOPED_TRACE (mode);
            SonvaleVoiceProcessor processor;
            processor.prepareToPlay (sampleRate, blockSize);

            // Nonzero amounts, so the stages hold state and the echo and noise parts have work to
            // do before the stop.
            for (const auto& [id, value] : { std::pair { ParamIDs::echo, 40.0f }, { ParamIDs::noise, 40.0f },
                                             { ParamIDs::clarity, 80.0f }, { ParamIDs::deess, 50.0f },
                                             { ParamIDs::punch, 60.0f } })
            {
                auto* p = processor.apvts.getParameter (id);
                p->setValueNotifyingHost (p->convertTo0to1 (value));
            }

            if (juce::String (mode) == "power off")
                processor.apvts.getParameter (ParamIDs::power)->setValueNotifyingHost (0.0f);

            // One lambda, so both phases use the same entry point for the mode.
            const auto processOne = [&] (juce::AudioBuffer<float>& block)
            {
                juce::MidiBuffer midi;

                if (juce::String (mode) == "host bypass")
                    processor.processBlockBypassed (block, midi);
                else
                    processor.processBlock (block, midi);
            };

            std::mt19937 rng (31);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

            // 20 blocks of 500 samples of loud noise fill the delay and every stage's state before
            // the stop.
            for (int block = 0; block < 20; ++block)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, noise (rng));

                processOne (buffer);
            }

            // Stands for the host stopping and starting again; the blocks after it must hold
            // nothing from before.
            processor.reset();

            for (int block = 0; block < 10; ++block)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                buffer.clear();
                processOne (buffer);

                // Exact zeros for 5000 samples of silence, so no delay line, filter state or tail
                // held over; in both switched-off modes too.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "block " << block << ", channel " << c << ", sample " << i;
            }
        }
    }

    //==============================================================================
    TEST_F (BlockDriverTest, RingsTakeTheMonoMixOfEachSample)
    {
        // The input ring is read after processing, which overwrites the buffer, so the comparison
        // uses the copy.
        auto stereo = noiseBlock (2, 64, 3);
        const auto copy = stereo;
        process (stereo);
        const auto mixed = newest (processor.inputScope, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (mixed[(size_t) i], (copy.getSample (0, i) + copy.getSample (1, i)) * 0.5f);

        auto mono = noiseBlock (1, 64, 4);
        const auto monoCopy = mono;
        process (mono);
        const auto single = newest (processor.inputScope, 64);
        // A mono block goes into the ring unchanged, not halved.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (single[(size_t) i], monoCopy.getSample (0, i));
    }

    TEST_F (BlockDriverTest, PoweredMonoBlockHasNoRightPeak)
    {
        auto mono = noiseBlock (1, 128, 5);
        process (mono);

        // Right peak exactly zero for a mono block, even though the processor was prepared with
        // the fixture's layout.
        EXPECT_EQ (processor.outputPeakRight.load(), 0.0f);
        // The buffer holds the processed output here, so the meters and ring are checked against
        // what left, not against the noise that went in.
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
        // One block with channels but no samples and one with samples but no channels: neither may
        // move a ring or a meter.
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
        const auto input = buffer;
        process (buffer);

        // The write index wraps at the ring's size instead of counting on, so after 10000 samples
        // it is 10000 masked, 1808.
        EXPECT_EQ (processor.inputScope.writePos.load(), 10000 & ScopeRing::mask);
        EXPECT_EQ (processor.inputScope.writePos.load(), 1808);

        // Only the last ringful of the 10000 input samples remains, oldest first, in the order
        // they came in.
        const auto ring = newest (processor.inputScope, ScopeRing::size);
        for (int k = 0; k < ScopeRing::size; ++k)
            ASSERT_EQ (ring[(size_t) k], input.getSample (0, 10000 - ScopeRing::size + k));
    }

    TEST_F (BlockDriverTest, ChannelsBeyondTheSecondAreNeverTouched)
    {
        // Punch and output gain set so that channels 0 and 1 do change, while the third must stay
        // exactly as it came in.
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
            // The cleaner is prepared with one channel per channel of the output bus.
            EXPECT_EQ (processor.cleaner.getNumChannels(), c.expected);
        }

        SpectralCleaner cleaner;
        // Channel counts below 1 become 1 and those above 2 become 2.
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
        // Every stage enabled, so each one's block path runs while the counter is active.
        setParameter (ParamIDs::leveler, 1.0f);
        setParameter (ParamIDs::out, -3.0f);

        std::vector<juce::AudioBuffer<float>> blocks;
        // Seven sizes × two channel counts make 14 blocks, all built before any counter exists;
        // sizes 1000 and 4096 exceed the 512 prepared for.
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

        // Switched off, by power and by the host's bypass.
        setParameter (ParamIDs::power, 0.0f);
        const AllocationCounter switchedOff;

        for (auto& block : blocks)
        {
            processor.processBlock (block, midi);
            // Each block through both switched-off entry points while the counter is alive.
            processor.processBlockBypassed (block, midi);
        }

        EXPECT_EQ (switchedOff.count(), 0u);

        // And on again, where the bypass delay hands over to the stages.
        setParameter (ParamIDs::power, 1.0f);
        const AllocationCounter switchedOn;

        // The first blocks powered again, where the stages take over from the bypass delay.
        for (auto& block : blocks)
            processor.processBlock (block, midi);

        EXPECT_EQ (switchedOn.count(), 0u);
    }
}
