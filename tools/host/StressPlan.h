#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** The stress run shared by the host tool (through the VST3 path) and the processor tests
    (directly, where allocations can be counted): every sample rate, block-size pattern and
    layout below, prepared twice with a release in between, every parameter automated on
    every block, the power and bypass switches flipped now and then, the output checked for
    non-finite samples and for samples beyond full scale.

    Header only, so each side compiles it against its own build of the framework. The side
    that drives the plug-in supplies a Host with:
        void prepare (double sampleRate, int numChannels, int maximumBlockSize);
        void release();
        int numParameters();
        bool isSwitch (int index);                  // flipped now and then, not randomised
        float getParameter (int index);             // normalised
        void setParameter (int index, float normalisedValue);
        void process (juce::AudioBuffer<float>&);
*/
namespace StressPlan
{
    inline constexpr double sampleRates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0,
                                              88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

    /** Fixed block sizes; randomSizes stands for a random sequence of sizes. */
    inline constexpr int randomSizes = -1;
    inline constexpr int blockSizes[] = { 0, 1, 2, 31, 32, 33, 255, 256, 257, 511, 4096, 8192, randomSizes };
    inline constexpr int largestBlock = 8192;
    inline constexpr int channelCounts[] = { 1, 2 };

    inline constexpr int samplesPerRun = 4 * largestBlock;
    inline constexpr int emptyBlocksPerRun = 256;       // the 0 pattern: empty blocks between short ones
    inline constexpr int blockBetweenEmptyOnes = 32;
    inline constexpr int switchFlipOdds = 8;            // a switch flips on one block in this many
    inline constexpr int extremeValueOdds = 5;          // a parameter goes to an end of its range on one in this many
    inline constexpr float noiseLevel = 0.45f;
    inline constexpr float toneLevel = 0.45f;
    inline constexpr double toneHz = 220.0;
    inline constexpr int fullScaleClickEvery = 4999;    // a full-scale sample now and then

    struct Configuration
    {
        double sampleRate;
        int numChannels;
        int blockSize;   // or randomSizes
    };

    inline std::vector<Configuration> allConfigurations()
    {
        std::vector<Configuration> all;

        for (auto rate : sampleRates)
            for (auto size : blockSizes)
                for (auto channels : channelCounts)
                    all.push_back ({ rate, channels, size });

        return all;
    }

    inline juce::String layoutName (int numChannels)   { return numChannels == 1 ? "mono" : "stereo"; }
    inline juce::String patternName (int blockSize)    { return blockSize == randomSizes ? "random" : juce::String (blockSize); }

    /** The block sizes of one run. */
    inline std::vector<int> blockSizesFor (const Configuration& configuration, juce::Random& random)
    {
        std::vector<int> sizes;

        if (configuration.blockSize == 0)
        {
            for (int i = 0; i < emptyBlocksPerRun; ++i)
                sizes.push_back (i % 2 == 0 ? 0 : blockBetweenEmptyOnes);

            return sizes;
        }

        for (int total = 0; total < samplesPerRun;)
        {
            auto size = configuration.blockSize;

            if (size == randomSizes)
            {
                // Mostly small blocks, some medium, a few up to the largest; empty ones too.
                const auto kind = random.nextInt (10);
                size = random.nextInt ((kind < 5 ? 64 : kind < 8 ? 1024 : largestBlock) + 1);
            }

            sizes.push_back (size);
            total += size;
        }

        return sizes;
    }

    /** What one run or all of them did. */
    struct Tally
    {
        int configurations = 0;
        int prepares = 0;
        int blocks = 0;
        juce::int64 samples = 0;
        juce::int64 automatedValues = 0;
        int switchFlips = 0;
        juce::int64 badSamples = 0;   // non-finite, or beyond full scale
        float peak = 0.0f;

        void add (const Tally& other)
        {
            configurations += other.configurations;
            prepares += other.prepares;
            blocks += other.blocks;
            samples += other.samples;
            automatedValues += other.automatedValues;
            switchFlips += other.switchFlips;
            badSamples += other.badSamples;
            peak = juce::jmax (peak, other.peak);
        }
    };

    /** Runs one configuration through the host; the seed makes it repeatable. */
    template <typename Host>
    Tally run (const Configuration& configuration, Host& host, juce::int64 seed)
    {
        juce::Random random (seed);
        const auto sizes = blockSizesFor (configuration, random);
        const auto numParameters = host.numParameters();
        std::vector<float> switchValues;

        for (int index = 0; index < numParameters; ++index)
            switchValues.push_back (host.getParameter (index));

        juce::AudioBuffer<float> storage (configuration.numChannels, largestBlock);
        const auto toneStep = juce::MathConstants<double>::twoPi * toneHz / configuration.sampleRate;
        juce::int64 position = 0;

        Tally tally;
        tally.configurations = 1;

        host.prepare (configuration.sampleRate, configuration.numChannels, largestBlock);
        ++tally.prepares;

        for (size_t block = 0; block < sizes.size(); ++block)
        {
            if (block == sizes.size() / 2)
            {
                host.release();
                host.prepare (configuration.sampleRate, configuration.numChannels, largestBlock);
                ++tally.prepares;
            }

            for (int index = 0; index < numParameters; ++index)
            {
                if (host.isSwitch (index))
                {
                    if (random.nextInt (switchFlipOdds) != 0)
                        continue;

                    switchValues[(size_t) index] = switchValues[(size_t) index] < 0.5f ? 1.0f : 0.0f;
                    host.setParameter (index, switchValues[(size_t) index]);
                    ++tally.switchFlips;
                }
                else
                {
                    const auto kind = random.nextInt (extremeValueOdds);
                    host.setParameter (index, kind == 0 ? 0.0f : kind == 1 ? 1.0f : random.nextFloat());
                    ++tally.automatedValues;
                }
            }

            const auto size = sizes[block];
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), configuration.numChannels, size);

            for (int i = 0; i < size; ++i, ++position)
            {
                const auto tone = toneLevel * (float) std::sin (toneStep * (double) position);

                for (int c = 0; c < configuration.numChannels; ++c)
                    buffer.setSample (c, i, position % fullScaleClickEvery == 0 ? (c == 0 ? 1.0f : -1.0f)
                                                                               : tone + noiseLevel * (random.nextFloat() * 2.0f - 1.0f));
            }

            host.process (buffer);

            for (int c = 0; c < configuration.numChannels; ++c)
            {
                const auto* samples = buffer.getReadPointer (c);

                for (int i = 0; i < size; ++i)
                {
                    const auto magnitude = std::abs (samples[i]);

                    if (! (magnitude <= 1.0f))
                        ++tally.badSamples;
                    else
                        tally.peak = juce::jmax (tally.peak, magnitude);
                }
            }

            ++tally.blocks;
            tally.samples += size;
        }

        host.release();
        return tally;
    }
}
