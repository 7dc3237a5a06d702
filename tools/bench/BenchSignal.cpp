/*
 * Builds the same benchmark input on every call: voice() computes one sample of a gated, gliding
 * harmonic tone from its sample index alone, and make() scales it into channel 0 and into a
 * delayed, quieter channel 1. Each channel also gets its own seeded noise. A single Random serves
 * both channels, drawing channel 0's value and then channel 1's for each sample, so the noise in
 * channel 0 differs between a mono and a stereo call.
 */
#include "tools/bench/BenchSignal.h"

#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    constexpr double syllableSeconds = 0.25;       // every other one is a pause
    constexpr double pitchLowHz = 110.0;
    constexpr double pitchHighHz = 170.0;
    constexpr double glideHz = 0.7;
    constexpr int numHarmonics = 30;
    constexpr double formantHz = 700.0;            // where the harmonics are loudest
    constexpr float voiceLevel = 0.25f;
    constexpr float noiseLevel = 0.003f;           // about -50 dBFS
    constexpr float secondChannelGain = 0.8f;
    constexpr int secondChannelDelay = 150;        // samples
    constexpr juce::int64 noiseSeed = 0x5eed;

    double voice (int index)
    {
        const auto t = index / BenchSignal::sampleRate;
        // Position inside a 0.5 s cycle: the first 0.25 s is voiced and the rest is silent. For
        // example, t = 0.3 s gives 0.3, which returns 0.
        const auto syllable = std::fmod (t, 2.0 * syllableSeconds);

        if (syllable >= syllableSeconds)
            return 0.0;

        // Half-sine envelope that rises from 0 at the syllable's start to 1 at its middle and
        // falls back to 0 at its end, so the gating does not click.
        const auto envelope = std::sin (juce::MathConstants<double>::pi * syllable / syllableSeconds);
        // Pitch swings between 110 and 170 Hz and back at 0.7 Hz.
        const auto pitch = pitchLowHz + (pitchHighHz - pitchLowHz) * (0.5 + 0.5 * std::sin (twoPi * glideHz * t));

        // The phase of a gliding tone is the integral of its pitch.
        const auto phase = twoPi * (pitchLowHz + pitchHighHz) * 0.5 * t
                         - (pitchHighHz - pitchLowHz) * 0.5 * std::cos (twoPi * glideHz * t) / glideHz;

        double sum = 0.0;

        for (int h = 1; h <= numHarmonics; ++h)
        {
            // Octaves between this harmonic and 700 Hz. A weight of 1/(1+4d²) gives 1 at the
            // formant and 1/5 an octave away, and 1/sqrt(h) tilts the spectrum down further.
            const auto distance = std::log2 (h * pitch / formantHz);
            sum += std::sin (h * phase) / (1.0 + distance * distance * 4.0) / std::sqrt ((double) h);
        }

        return envelope * sum;
    }
}

juce::AudioBuffer<float> BenchSignal::make (int numChannels)
{
    juce::AudioBuffer<float> signal (numChannels, length);
    juce::Random random (noiseSeed);

    for (int i = 0; i < length; ++i)
    {
        const auto dry = (float) voice (i) * voiceLevel;
        // Channel 1 is channel 0's voice 150 samples (3.125 ms) later, and is silent for the first
        // 150 samples.
        const auto delayed = i >= secondChannelDelay ? (float) voice (i - secondChannelDelay) * voiceLevel : 0.0f;

        signal.setSample (0, i, dry + noiseLevel * (random.nextFloat() * 2.0f - 1.0f));

        if (numChannels > 1)
            signal.setSample (1, i, secondChannelGain * delayed + noiseLevel * (random.nextFloat() * 2.0f - 1.0f));
    }

    return signal;
}
