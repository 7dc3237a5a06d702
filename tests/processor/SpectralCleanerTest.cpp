#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/SonvaleVoiceProcessor.h"
#include "processor/SpectralCleaner.h"
#include "tools/common/AllocationCounter.h"
#include "SpectralCleanerTestAccess.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int latency = SpectralCleaner::latencySamples;
    constexpr int numBins = SpectralCleaner::numBins;

    constexpr float transformTolerance = 2.0e-6f;   // single-precision forward and inverse transform
    constexpr float derivedSpectrumGainTolerance = 1.0e-3f;   // weak bins: the derived spectrum's rounding is relative to the strong ones
    constexpr float levelToleranceDb = 1.0f;

    using Signal = juce::AudioBuffer<float>;

    Signal whiteNoise (int channels, int samples, float amplitude, unsigned seed)
    {
        Signal signal (channels, samples);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                signal.setSample (c, i, dist (rng));

        return signal;
    }

    std::vector<int> randomBlockSizes (unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_int_distribution<int> dist (1, 1500);
        std::vector<int> sizes (64);
        for (auto& size : sizes)
            size = dist (rng);
        return sizes;
    }

    /** Runs a whole signal through the cleaner in place, cut into blocks of the given sizes
        (the list repeats). */
    void processInBlocks (SpectralCleaner& cleaner, Signal& signal, const std::vector<int>& sizes,
                          float echoAmount, float noiseAmount)
    {
        size_t next = 0;

        for (int start = 0; start < signal.getNumSamples();)
        {
            const auto n = std::min (sizes[next++ % sizes.size()], signal.getNumSamples() - start);
            Signal block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            cleaner.process (block, echoAmount, noiseAmount);
            start += n;
        }
    }

    Signal cleaned (const Signal& input, int preparedChannels, float echoAmount, float noiseAmount,
                    const std::vector<int>& sizes = { 512 })
    {
        SpectralCleaner cleaner;
        cleaner.prepare (sampleRate, preparedChannels);
        auto output = input;
        processInBlocks (cleaner, output, sizes, echoAmount, noiseAmount);
        return output;
    }

    float maxDifference (const Signal& a, int channelA, const Signal& b, int channelB, int start, int count, int offsetB = 0)
    {
        float largest = 0.0f;
        for (int i = start; i < start + count; ++i)
            largest = std::max (largest, std::abs (a.getSample (channelA, i) - b.getSample (channelB, i + offsetB)));
        return largest;
    }

    float toDb (double power)  { return (float) (10.0 * std::log10 (power)); }

    /** Amplitude of a sine at the given frequency within a stretch of one channel. */
    float sineAmplitude (const Signal& signal, int channel, int start, int count, double frequency)
    {
        std::complex<double> sum;
        for (int i = start; i < start + count; ++i)
            sum += (double) signal.getSample (channel, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        return (float) (2.0 * std::abs (sum) / count);
    }

    /** Power of a stretch of one channel between two frequencies, summed over half-overlapping Hann-windowed spectra. */
    double bandPower (const Signal& signal, int channel, int start, int count, double loHz, double hiHz)
    {
        constexpr int order = 12;
        constexpr int size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> buffer (2 * size);
        double total = 0.0;

        for (int frameStart = start; frameStart + size <= start + count; frameStart += size / 2)
        {
            for (int i = 0; i < size; ++i)
                buffer[(size_t) i] = signal.getSample (channel, frameStart + i)
                                     * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));

            fft.performFrequencyOnlyForwardTransform (buffer.data());

            for (int k = (int) std::ceil (loHz * size / sampleRate); k <= (int) (hiHz * size / sampleRate); ++k)
                total += (double) buffer[(size_t) k] * buffer[(size_t) k];
        }

        return total;
    }

    double energy (const Signal& signal, int channel, int start, int count)
    {
        double sum = 0.0;
        for (int i = start; i < start + count; ++i)
            sum += (double) signal.getSample (channel, i) * signal.getSample (channel, i);
        return sum;
    }

    //==============================================================================
    struct BlockPattern
    {
        const char* name;
        std::vector<int> sizes;
    };

    class CleanerDelay : public ::testing::TestWithParam<BlockPattern> {};

    TEST_P (CleanerDelay, ImpulseLeavesExactlyOneFrameLater)
    {
        struct Impulse { int channel, position; float amplitude; };
        const Impulse impulses[] = { { 0, 0, 1.0f }, { 0, 5000, 0.8f }, { 1, 4321, -0.5f } };

        Signal input (2, 9000);
        input.clear();
        for (const auto& impulse : impulses)
            input.setSample (impulse.channel, impulse.position, impulse.amplitude);

        const auto output = cleaned (input, 2, 0.0f, 0.0f, GetParam().sizes);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (output.getSample (c, i), 0.0f) << "channel " << c << " sample " << i;

            // Everything after the start is the input one frame late.
            EXPECT_LE (maxDifference (output, c, input, c, latency, input.getNumSamples() - latency, -latency), transformTolerance);
        }

        for (const auto& impulse : impulses)
            EXPECT_NEAR (output.getSample (impulse.channel, impulse.position + latency), impulse.amplitude, transformTolerance);
    }

    TEST_P (CleanerDelay, OutputDoesNotDependOnHowTheBlocksAreCut)
    {
        // A frame runs at the sample that completes its hop, wherever the block ends.
        const auto input = whiteNoise (2, 12000, 0.5f, 12);
        const auto byHops = cleaned (input, 2, 0.7f, 0.9f, { SpectralCleaner::hopSize });
        const auto byPattern = cleaned (input, 2, 0.7f, 0.9f, GetParam().sizes);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (maxDifference (byPattern, c, byHops, c, 0, input.getNumSamples()), 0.0f);
    }

    INSTANTIATE_TEST_SUITE_P (BlockSizes, CleanerDelay, ::testing::Values (
        BlockPattern { "one", { 1 } },
        BlockPattern { "seven", { 7 } },
        BlockPattern { "hop", { 256 } },
        BlockPattern { "thousand", { 1000 } },
        BlockPattern { "random", randomBlockSizes (11) }),
        [] (const auto& pattern) { return std::string (pattern.param.name); });

    TEST (CleanerTransparency, AmountsAtTheThresholdKeepEveryGainAtOne)
    {
        const auto input = whiteNoise (2, 30000, 0.5f, 21);

        for (float amount : { 0.0f, 0.001f })
        {
            SpectralCleaner cleaner;
            cleaner.prepare (sampleRate, 2);
            auto output = input;
            processInBlocks (cleaner, output, randomBlockSizes (22), amount, amount);

            for (int c = 0; c < 2; ++c)
                EXPECT_LE (maxDifference (output, c, input, c, latency, input.getNumSamples() - latency, -latency), transformTolerance);

            const auto* gains = SpectralCleanerTestAccess::gains (cleaner);
            for (int k = 0; k < numBins; ++k)
                ASSERT_EQ (gains[k], 1.0f) << "bin " << k;

            for (auto& band : cleaner.reductionDb)
                ASSERT_EQ (band.load(), 0.0f);
        }
    }

    //==============================================================================
    /** Noise whose magnitude in every bin holds still: partials on every third bin centre
        (so no two leak into the same bin) with fixed random phases, like a hum or a buzz.
        Bin-centred partials repeat every frame length, so one frame's worth is tiled. */
    Signal steadyPartials (int samples, float amplitude, unsigned seed)
    {
        constexpr int spacing = 3;
        constexpr int period = SpectralCleaner::frameSize;

        std::vector<double> cycle ((size_t) period);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> phase (0.0, juce::MathConstants<double>::twoPi);

        for (int bin = 2 * spacing; bin < numBins - spacing; bin += spacing)
        {
            const auto p = phase (rng);
            for (int i = 0; i < period; ++i)
                cycle[(size_t) i] += std::sin (juce::MathConstants<double>::twoPi * bin * i / period + p);
        }

        Signal signal (1, samples);
        for (int i = 0; i < samples; ++i)
            signal.setSample (0, i, amplitude * (float) cycle[(size_t) (i % period)]);

        return signal;
    }

    struct NoiseCase
    {
        const char* name;
        bool steady;
        float lowestCutDb, highestCutDb;
    };

    class CleanerNoise : public ::testing::TestWithParam<NoiseCase> {};

    TEST_P (CleanerNoise, NoiseIsCutWhileAToneAboveItPasses)
    {
        constexpr double toneHz = 3000.0;             // a bin centre at 48 kHz
        constexpr int noiseOnly = 8 * 48000;          // floors pulled down by the start have recovered
        constexpr int withTone = 48000;
        constexpr int measured = 24000;               // the last half second
        constexpr int length = noiseOnly + withTone;

        auto input = GetParam().steady ? steadyPartials (length, 0.0001f, 31) : whiteNoise (1, length, 0.002f, 31);
        for (int i = noiseOnly; i < length; ++i)
            input.addSample (0, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / sampleRate));

        const auto output = cleaned (input, 1, 0.0f, 1.0f);
        const auto inStart = length - latency - measured;
        const auto outStart = inStart + latency;

        const auto toneChange = juce::Decibels::gainToDecibels (sineAmplitude (output, 0, outStart, measured, toneHz)
                                                                / sineAmplitude (input, 0, inStart, measured, toneHz));
        EXPECT_NEAR (toneChange, 0.0f, levelToleranceDb);

        for (auto [lo, hi] : { std::pair { 200.0, 2500.0 }, std::pair { 3500.0, 20000.0 } })
        {
            const auto cutDb = -toDb (bandPower (output, 0, outStart, measured, lo, hi)
                                      / bandPower (input, 0, inStart, measured, lo, hi));
            EXPECT_GE (cutDb, GetParam().lowestCutDb) << lo << " to " << hi << " Hz";
            EXPECT_LE (cutDb, GetParam().highestCutDb) << lo << " to " << hi << " Hz";
        }
    }

    // Steady bin magnitudes sit on their floor and get the full 24 dB. Random noise fluctuates
    // around its floor, which follows the troughs, so most of its frames pass with little cut.
    INSTANTIATE_TEST_SUITE_P (Kinds, CleanerNoise, ::testing::Values (
        NoiseCase { "steadyPartials", true, 22.0f, 25.0f },
        NoiseCase { "white", false, 1.0f, 4.0f }),
        [] (const auto& kind) { return std::string (kind.param.name); });

    TEST (CleanerOnSignals, DecayingTailIsCutMoreWithMoreEchoRemoval)
    {
        constexpr int burst = 24000;
        constexpr double decaySeconds = 0.06;
        constexpr int tailStart = burst + 2400;   // 50 ms into the tail
        constexpr int tailLength = 14400;         // 300 ms

        auto input = whiteNoise (1, burst + 48000, 0.3f, 41);
        for (int i = burst; i < input.getNumSamples(); ++i)
            input.setSample (0, i, input.getSample (0, i) * (float) std::exp (-(i - burst) / (decaySeconds * sampleRate)));

        const auto inputTail = energy (input, 0, tailStart, tailLength);
        const auto tailCutDb = [&] (float echo)
        {
            const auto output = cleaned (input, 1, echo, 0.0f);
            return -toDb (energy (output, 0, tailStart + latency, tailLength) / inputTail);
        };

        auto previousCutDb = tailCutDb (0.0f);
        EXPECT_NEAR (previousCutDb, 0.0f, 0.01f);

        for (float echo : { 0.3f, 0.6f, 1.0f })
        {
            const auto cutDb = tailCutDb (echo);
            EXPECT_GT (cutDb, previousCutDb + 1.0f) << "echo " << echo;
            previousCutDb = cutDb;
        }

        EXPECT_GT (previousCutDb, 10.0f);
    }

    TEST (CleanerOnSignals, FullAmountsNeverCutBelowMinus54Decibels)
    {
        // Loud bursts and silent pauses drive both laws and the gap to their limits.
        auto input = whiteNoise (2, 108000, 0.5f, 51);
        for (int i = 0; i < input.getNumSamples(); ++i)
            if ((i / 6000) % 6 != 0)   // 125 ms bursts, 625 ms pauses
                for (int c = 0; c < 2; ++c)
                    input.setSample (c, i, 0.0f);

        SpectralCleaner cleaner;
        cleaner.prepare (sampleRate, 2);
        const auto lowest = std::pow (10.0f, -54.0f / 20.0f) * 0.9999f;
        float largestReduction = 0.0f;

        for (int start = 0; start < input.getNumSamples(); start += SpectralCleaner::hopSize)
        {
            Signal block (input.getArrayOfWritePointers(), 2, start, std::min (SpectralCleaner::hopSize, input.getNumSamples() - start));
            cleaner.process (block, 1.0f, 1.0f);

            const auto* gains = SpectralCleanerTestAccess::gains (cleaner);
            for (int k = 0; k < numBins; ++k)
                ASSERT_GE (gains[k], lowest) << "bin " << k;

            for (auto& band : cleaner.reductionDb)
                largestReduction = std::max (largestReduction, band.load());
        }

        EXPECT_LE (largestReduction, 54.0f + 0.001f);
        EXPECT_GT (largestReduction, 50.0f);   // the pauses did reach the limit
    }

    //==============================================================================
    TEST (CleanerChannels, ChannelsBeyondThePreparedCountPassUntouched)
    {
        struct Case { int prepared, inBuffer; };

        for (const auto& c : { Case { 1, 2 }, Case { 2, 3 } })
        {
            const auto input = whiteNoise (c.inBuffer, 5000, 0.5f, 61);
            const auto output = cleaned (input, c.prepared, 0.7f, 0.7f, { 300 });

            for (int ch = c.prepared; ch < c.inBuffer; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch;

            // The cleaned ones are delayed, with exact silence in front even while the laws act.
            for (int ch = 0; ch < c.prepared; ++ch)
                for (int i = 0; i < latency; ++i)
                    ASSERT_EQ (output.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
        }
    }

    /** A voice-like test signal: tone bursts with pauses over low noise. */
    Signal burstsOverNoise (int samples, double toneHz, int period, unsigned seed)
    {
        auto signal = whiteNoise (1, samples, 0.01f, seed);
        for (int i = 0; i < samples; ++i)
            if ((i / period) % 2 == 0)
                signal.addSample (0, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / sampleRate));
        return signal;
    }

    TEST (CleanerChannels, MonoAnalysesChannelZeroAndStereoTheMix)
    {
        constexpr int length = 40000;
        constexpr float echo = 0.8f;
        constexpr float noise = 0.8f;
        const auto left = burstsOverNoise (length, 700.0, 5000, 71);
        const auto right = burstsOverNoise (length, 2300.0, 3100, 72);

        Signal stereo (2, length);
        Signal mix (1, length);
        for (int i = 0; i < length; ++i)
        {
            stereo.setSample (0, i, left.getSample (0, i));
            stereo.setSample (1, i, right.getSample (0, i));
            mix.setSample (0, i, (left.getSample (0, i) + right.getSample (0, i)) * 0.5f);
        }

        // Prepared for one channel: the second channel of the block has no say in the gains.
        const auto monoOfStereo = cleaned (stereo, 1, echo, noise);
        const auto leftAlone = cleaned (left, 1, echo, noise);
        EXPECT_EQ (maxDifference (monoOfStereo, 0, leftAlone, 0, 0, length), 0.0f);

        // Prepared for two: the mix drives the gains, and both channels get them, so the
        // cleaned channels add up to the cleaned mix. The stereo cleaner derives the mix's
        // spectrum from the channel spectra, so its gains agree up to rounding.
        SpectralCleaner stereoCleaner, mixCleaner;
        stereoCleaner.prepare (sampleRate, 2);
        mixCleaner.prepare (sampleRate, 1);
        auto stereoOut = stereo;
        auto mixOut = mix;
        processInBlocks (stereoCleaner, stereoOut, { 512 }, echo, noise);
        processInBlocks (mixCleaner, mixOut, { 512 }, echo, noise);

        for (int k = 0; k < numBins; ++k)
            ASSERT_NEAR (SpectralCleanerTestAccess::gains (stereoCleaner)[k], SpectralCleanerTestAccess::gains (mixCleaner)[k],
                         derivedSpectrumGainTolerance) << "bin " << k;

        float largest = 0.0f;
        for (int i = 0; i < length; ++i)
            largest = std::max (largest, std::abs ((stereoOut.getSample (0, i) + stereoOut.getSample (1, i)) * 0.5f - mixOut.getSample (0, i)));
        EXPECT_LE (largest, transformTolerance);

        // The check means something: the left channel cleaned on its own comes out otherwise.
        EXPECT_GT (maxDifference (stereoOut, 0, leftAlone, 0, 0, length), 0.01f);
    }

    //==============================================================================
    TEST (CleanerRealTime, ProcessAllocatesNothing)
    {
        SpectralCleaner cleaner;
        cleaner.prepare (sampleRate, 2);

        std::vector<Signal> blocks;
        for (int size : { 1, 7, 255, 256, 257, 1000, 4096 })
            for (int channels : { 1, 2, 3 })
                blocks.push_back (whiteNoise (channels, size, 0.5f, (unsigned) (size * channels)));

        AllocationCounter counter;

        for (int pass = 0; pass < 3; ++pass)
            for (auto& block : blocks)
                cleaner.process (block, 0.6f, 0.6f);

        EXPECT_EQ (counter.count(), 0u);
    }

    //==============================================================================
    /** One stretch of a floor case's input, in whole hops. */
    struct Stretch
    {
        enum Kind { noise, zeros, zerosButOneSample };

        Kind kind;
        int hops;
        float level = 0.0f;   // the noise's amplitude, or the one sample's value
        int channel = 0;      // the channel that holds the one sample
    };

    struct FloorCase
    {
        const char* name;
        int channels;
        std::vector<Stretch> input;
        std::vector<std::pair<int, int>> heldFrames;   // first and last frame, counted from 0 after the reset
        float floorsEndBelow = 0.0f;                   // when set, every floor ends below it
    };

    void PrintTo (const FloorCase& c, std::ostream* os)  { *os << c.name; }

    class CleanerNoiseFloors : public ::testing::TestWithParam<FloorCase> {};

    /** Digital silence says nothing about the noise: through every frame that holds a hop of
        it the noise floors keep their values, and in every other frame they move. */
    TEST_P (CleanerNoiseFloors, HoldThroughExactlyTheFramesThatHoldDigitalSilence)
    {
        constexpr int hop = SpectralCleaner::hopSize;
        constexpr int oneSampleAt = hop / 2;
        const auto& param = GetParam();

        std::vector<Signal> hops;
        unsigned seed = 1;

        for (const auto& stretch : param.input)
        {
            for (int h = 0; h < stretch.hops; ++h)
            {
                auto samples = stretch.kind == Stretch::noise ? whiteNoise (param.channels, hop, stretch.level, seed++)
                                                              : Signal (param.channels, hop);
                if (stretch.kind != Stretch::noise)
                    samples.clear();

                if (stretch.kind == Stretch::zerosButOneSample)
                    samples.setSample (stretch.channel, oneSampleAt, stretch.level);

                hops.push_back (samples);
            }
        }

        std::vector<bool> expectedHeld (hops.size(), false);
        for (const auto& [first, last] : param.heldFrames)
            for (int f = first; f <= last; ++f)
                expectedHeld[(size_t) f] = true;

        SpectralCleaner cleaner;
        cleaner.prepare (sampleRate, param.channels);
        auto floors = SpectralCleanerTestAccess::noiseFloors (cleaner);

        for (size_t f = 0; f < hops.size(); ++f)
        {
            cleaner.process (hops[f], 0.3f, 0.85f);   // each hop completes one frame
            const auto next = SpectralCleanerTestAccess::noiseFloors (cleaner);
            const auto moved = std::mismatch (floors.begin(), floors.end(), next.begin()).first != floors.end();

            ASSERT_EQ (moved, ! expectedHeld[f]) << "frame " << f;
            floors = next;
        }

        if (param.floorsEndBelow > 0.0f)
        {
            EXPECT_LT (*std::max_element (floors.begin(), floors.end()), param.floorsEndBelow);
        }
    }

    // After a reset the frame holds the cleared hops before the first input: frames 0 to 2.
    // Two seconds at 48 kHz are 375 hops; a silent hop is in the frame it completes and the
    // three after it.
    INSTANTIATE_TEST_SUITE_P (Inputs, CleanerNoiseFloors, ::testing::Values (
        FloorCase { "firstFramesAfterAReset", 1,
                    { { Stretch::noise, 12, 0.01f } }, { { 0, 2 } } },
        FloorCase { "twoSecondsOfSilenceBetweenNoise", 2,
                    { { Stretch::noise, 40, 0.01f }, { Stretch::zeros, 375 }, { Stretch::noise, 12, 0.01f } },
                    { { 0, 2 }, { 40, 417 } } },
        FloorCase { "oneSilentHop", 2,
                    { { Stretch::noise, 40, 0.01f }, { Stretch::zeros, 1 }, { Stretch::noise, 12, 0.01f } },
                    { { 0, 2 }, { 40, 43 } } },
        FloorCase { "oneSampleJustBelowTheThreshold", 1,
                    { { Stretch::noise, 40, 0.01f }, { Stretch::zerosButOneSample, 1, 0.99e-6f }, { Stretch::noise, 12, 0.01f } },
                    { { 0, 2 }, { 40, 43 } } },
        FloorCase { "oneSampleAtTheThresholdInOneChannel", 2,
                    { { Stretch::noise, 40, 0.01f }, { Stretch::zerosButOneSample, 1, -1.0e-6f, 1 }, { Stretch::noise, 12, 0.01f } },
                    { { 0, 2 } } },
        FloorCase { "realNoiseAtMinus110dBFS", 1,
                    { { Stretch::noise, 40, 3.2e-6f } }, { { 0, 2 } }, 1.0e-3f }),
        [] (const auto& c) { return std::string (c.param.name); });

    //==============================================================================
    /** The processor with its voice chain neutral, driven block by block. Signals are kept
        small, so that the chain's soft clip leaves them within the tolerances. */
    class CleanerInProcessor : public ::testing::Test
    {
    protected:
        static constexpr float amplitude = 0.01f;
        static constexpr float chainTolerance = 1.0e-5f;

        void SetUp() override  { processor.prepareToPlay (sampleRate, 512); }

        void setParameter (const char* id, float realValue)
        {
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        }

        Signal run (const Signal& input)
        {
            auto buffer = input;
            juce::MidiBuffer midi;
            for (int start = 0; start < buffer.getNumSamples(); start += 500)
            {
                Signal block (buffer.getArrayOfWritePointers(), 2, start, std::min (500, buffer.getNumSamples() - start));
                processor.processBlock (block, midi);
            }
            return buffer;
        }

        SonvaleVoiceProcessor processor;
    };

    TEST_F (CleanerInProcessor, PowerOffFreezesAndPowerOnResumesWhatTheStagesLearned)
    {
        constexpr float echoPercent = 30.0f;
        constexpr float noisePercent = 50.0f;
        setParameter (ParamIDs::echo, echoPercent);
        setParameter (ParamIDs::noise, noisePercent);

        const auto before = whiteNoise (2, 6000, amplitude, 81);
        const auto during = whiteNoise (2, 4000, amplitude, 82);
        const auto after = whiteNoise (2, 6000, amplitude, 83);

        run (before);
        float bandsBefore[SpectralCleaner::numBands];
        for (int j = 0; j < SpectralCleaner::numBands; ++j)
            bandsBefore[j] = processor.cleaner.reductionDb[(size_t) j].load();

        setParameter (ParamIDs::power, 0.0f);
        // Meanwhile the input leaves as late as processed audio did: the end of what came
        // before the switch first, then the new input.
        const auto passed = run (during);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (maxDifference (passed, c, before, c, 0, latency, before.getNumSamples() - latency), 0.0f);
            EXPECT_EQ (maxDifference (passed, c, during, c, latency, during.getNumSamples() - latency, -latency), 0.0f);
        }
        for (int j = 0; j < SpectralCleaner::numBands; ++j)
            EXPECT_EQ (processor.cleaner.reductionDb[(size_t) j].load(), bandsBefore[j]);

        setParameter (ParamIDs::power, 1.0f);
        const auto resumed = run (after);

        // The end of the switched-off input leaves first, as it would have with the power
        // still off; then the new input, cleaned by stages that carry on from what they had
        // learned before the pause, as a cleaner that dropped only its audio in flight does.
        SpectralCleaner learned, fresh;
        learned.prepare (sampleRate, 2);
        fresh.prepare (sampleRate, 2);
        auto learnedBefore = before;
        auto learnedAfter = after;
        auto freshAfter = after;
        processInBlocks (learned, learnedBefore, { 500 }, echoPercent * 0.01f, noisePercent * 0.01f);
        learned.clearAudioInFlight();
        processInBlocks (learned, learnedAfter, { 500 }, echoPercent * 0.01f, noisePercent * 0.01f);
        processInBlocks (fresh, freshAfter, { 500 }, echoPercent * 0.01f, noisePercent * 0.01f);

        const auto cleaned = after.getNumSamples() - latency;

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (maxDifference (resumed, c, during, c, 0, latency, during.getNumSamples() - latency), 0.0f);
            EXPECT_LE (maxDifference (resumed, c, learnedAfter, c, latency, cleaned), chainTolerance);
            // A cleaner starting over would sound different: the comparison above can tell.
            EXPECT_GT (maxDifference (resumed, c, freshAfter, c, latency, cleaned), 100.0f * chainTolerance);
        }
    }

    //==============================================================================
    /** Hosts feed digital silence before playback starts, while the transport stands and
        between clips. A voice over steady noise, with "Noise Removal" at 85 %, must keep as
        little noise in its pauses after such silence as on a fresh instance. */
    TEST (CleanerAfterDigitalSilence, LeavesTheSameNoiseInThePausesAsAFreshInstance)
    {
        constexpr int second = 48000;
        constexpr int syllables = 6;                     // one a second: 0.4 s of voice, then a pause
        constexpr int clipLength = syllables * second;
        constexpr int silence = 2 * second;
        constexpr int blockSize = 512;
        constexpr float noisePercent = 85.0f;
        constexpr double pauseFrom = 0.55, pauseTo = 0.95;   // seconds into each syllable's second
        constexpr float toleranceDb = 0.3f;

        // The voice: a harmonic tone with soft edges. The noise: hum-like partials and a little hiss.
        auto clip = steadyPartials (clipLength, 0.0003f, 5);
        const auto hiss = whiteNoise (1, clipLength, 0.0005f, 6);
        clip.addFrom (0, 0, hiss, 0, 0, clipLength);

        for (int i = 0; i < clipLength; ++i)
        {
            const auto t = (double) (i % second) / second;
            const auto edge = juce::jlimit (0.0, 1.0, std::min (t, 0.4 - t) / 0.02);
            double voice = 0.0;

            for (int h = 1; edge > 0.0 && h <= 20; ++h)
                voice += std::sin (juce::MathConstants<double>::twoPi * 150.0 * h * i / sampleRate) / h;

            clip.addSample (0, i, (float) (0.1 * edge * voice));
        }

        /** The pieces (the clip, or digital silence) one after another through a new processor;
            returns the output. */
        const auto render = [&] (std::initializer_list<bool> clipOrSilence)
        {
            Signal signal (1, 0);

            for (const auto isClip : clipOrSilence)
            {
                const auto start = signal.getNumSamples();
                signal.setSize (1, start + (isClip ? clipLength : silence), true, true);

                if (isClip)
                    signal.copyFrom (0, start, clip, 0, 0, clipLength);
            }

            SonvaleVoiceProcessor processor;
            juce::AudioProcessor::BusesLayout mono { { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } };
            EXPECT_TRUE (processor.setBusesLayout (mono));
            processor.prepareToPlay (sampleRate, blockSize);
            auto* noise = processor.apvts.getParameter (ParamIDs::noise);
            noise->setValueNotifyingHost (noise->convertTo0to1 (noisePercent));

            juce::MidiBuffer midi;
            for (int start = 0; start < signal.getNumSamples(); start += blockSize)
            {
                Signal block (signal.getArrayOfWritePointers(), 1, start, std::min (blockSize, signal.getNumSamples() - start));
                processor.processBlock (block, midi);
            }

            return signal;
        };

        /** The noise left in each pause of the clip that starts at clipStart, in dB. */
        const auto pauseLevels = [&] (const Signal& output, int clipStart)
        {
            std::vector<float> levels;

            for (int s = 0; s < syllables; ++s)
            {
                const auto from = clipStart + latency + s * second + (int) (pauseFrom * second);
                const auto count = (int) ((pauseTo - pauseFrom) * second);
                levels.push_back (toDb (energy (output, 0, from, count) / count));
            }

            return levels;
        };

        const auto fresh = pauseLevels (render ({ true }), 0);
        const auto input = pauseLevels (clip, -latency);

        // The comparison means something: the fresh instance does take noise out of the pauses.
        for (size_t s = 0; s < fresh.size(); ++s)
            EXPECT_LT (fresh[s], input[s] - 3.0f) << "pause " << s;

        const std::pair<const char*, std::vector<float>> afterSilence[] = {
            { "after leading silence", pauseLevels (render ({ false, true }), silence) },
            { "after silence between clips", pauseLevels (render ({ true, false, true }), clipLength + silence) },
        };

        for (const auto& [name, levels] : afterSilence)
            for (size_t s = 0; s < fresh.size(); ++s)
                EXPECT_NEAR (levels[s], fresh[s], toleranceDb) << name << ", pause " << s;
    }
}
