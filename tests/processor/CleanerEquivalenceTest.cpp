#include <gtest/gtest.h>

#include "ReferenceCleaner.h"
#include "processor/SpectralCleaner.h"

#include <cmath>
#include <random>
#include <vector>

// The cleaner shares transforms between channels, derives the mix's spectrum from the channel
// spectra and skips work whose result is known; the step-by-step reference does none of that.
// On the same input, with the amounts moving, both must give the same audio up to rounding.

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int length = 3 * 48000;                // several hundred frames
    constexpr double equivalenceLimitDb = -120.0;    // RMS difference, relative to full scale
    constexpr float bandToleranceDb = 0.05f;
    constexpr double cleaningAtLeastDb = -60.0;      // the cleaner did change the signal

    using Signal = juce::AudioBuffer<float>;

    /** Syllable-like tone bursts with pauses over a noise floor; the channels differ in pitch,
        rhythm and noise, so that the mix is neither channel. With digital silence, it starts
        after a stretch of exact zeros and has two more: a long one and one shorter than a hop. */
    Signal voiceLike (int channels, unsigned seed, bool withDigitalSilence)
    {
        Signal signal (channels, length);
        std::mt19937 rng (seed);
        std::normal_distribution<float> noise (0.0f, 0.003f);

        for (int c = 0; c < channels; ++c)
        {
            const auto pitch = 140.0 + 45.0 * c;
            const auto period = 9000 + 2500 * c;

            for (int i = 0; i < length; ++i)
            {
                const auto t = i / sampleRate;
                const auto on = (i / period) % 3 != 2;
                double voice = 0.0;

                for (int h = 1; on && h <= 24; ++h)
                    voice += std::sin (juce::MathConstants<double>::twoPi * h * pitch * (1.0 + 0.05 * std::sin (3.0 * t)) * t) / h;

                signal.setSample (c, i, (float) (0.2 * voice) + noise (rng));
            }
        }

        if (withDigitalSilence)
            for (const auto& [start, count] : { std::pair { 0, 30000 }, std::pair { 70000, 24000 }, std::pair { 110000, 200 } })
                signal.clear (start, count);

        return signal;
    }

    /** Each block's amounts: both sweep between 0 and 1, crossing the point where a law
        switches off, and the echo amount moves differently from the noise amount. */
    std::pair<float, float> amountsAt (int sample)
    {
        const auto t = sample / sampleRate;
        const auto echo = (float) juce::jlimit (0.0, 1.0, 0.6 + 0.6 * std::sin (2.1 * t));
        const auto noise = (float) juce::jlimit (0.0, 1.0, 0.5 + 0.7 * std::cos (1.3 * t));
        return { echo, noise };
    }

    double rmsDifferenceDb (const Signal& a, const Signal& b)
    {
        double sum = 0.0;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                sum += std::pow ((double) a.getSample (c, i) - b.getSample (c, i), 2.0);

        return 10.0 * std::log10 (sum / (a.getNumChannels() * a.getNumSamples()) + 1.0e-30);
    }

    struct EquivalenceCase
    {
        const char* name;
        int channels;
        int blockSize;
        bool withDigitalSilence = false;
    };

    void PrintTo (const EquivalenceCase& c, std::ostream* os)  { *os << c.name; }

    class CleanerEquivalence : public ::testing::TestWithParam<EquivalenceCase> {};

    TEST_P (CleanerEquivalence, AgreesWithTheStepByStepReference)
    {
        const auto& param = GetParam();
        const auto input = voiceLike (param.channels, 7u + (unsigned) param.channels, param.withDigitalSilence);

        SpectralCleaner cleaner;
        ReferenceCleaner reference;
        cleaner.prepare (sampleRate, param.channels);
        reference.prepare (sampleRate, param.channels);

        auto cleaned = input;
        auto expected = input;
        float largestBandDifference = 0.0f;

        for (int start = 0; start < length; start += param.blockSize)
        {
            const auto n = std::min (param.blockSize, length - start);
            const auto [echo, noise] = amountsAt (start);
            Signal block (cleaned.getArrayOfWritePointers(), param.channels, start, n);
            Signal expectedBlock (expected.getArrayOfWritePointers(), param.channels, start, n);
            cleaner.process (block, echo, noise);
            reference.process (expectedBlock, echo, noise);

            for (int j = 0; j < SpectralCleaner::numBands; ++j)
                largestBandDifference = std::max (largestBandDifference,
                                                  std::abs (cleaner.reductionDb[(size_t) j].load() - reference.reductionDb[j]));
        }

        EXPECT_LT (rmsDifferenceDb (cleaned, expected), equivalenceLimitDb);
        EXPECT_LE (largestBandDifference, bandToleranceDb);

        // The comparison means something: the reference's output is not just the input late.
        Signal delayedInput (param.channels, length);
        delayedInput.clear();

        for (int c = 0; c < param.channels; ++c)
            delayedInput.copyFrom (c, SpectralCleaner::latencySamples, input, c, 0, length - SpectralCleaner::latencySamples);

        EXPECT_GT (rmsDifferenceDb (expected, delayedInput), cleaningAtLeastDb);
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, CleanerEquivalence, ::testing::Values (
        EquivalenceCase { "stereo512", 2, 512 },
        EquivalenceCase { "stereo37", 2, 37 },
        EquivalenceCase { "mono512", 1, 512 },
        EquivalenceCase { "mono1000", 1, 1000 },
        EquivalenceCase { "stereo512DigitalSilence", 2, 512, true },
        EquivalenceCase { "mono300DigitalSilence", 1, 300, true }),
        [] (const auto& c) { return std::string (c.param.name); });
}
