#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** Short-time Fourier stage that removes room echo and steady noise from a voice.

    Placeholder until the spectral stage lands: it passes the audio through.
*/
class SpectralCleaner final
{
public:
    static constexpr int numBands = 64;

    SpectralCleaner() = default;

    /** Outside the audio thread: sets the rate and channel count (clamped to 1..2), resets. */
    void prepare (double newSampleRate, int numOutputChannels);

    /** Audio thread: cleans the block in place. */
    void process (juce::AudioBuffer<float>& buffer, float echoAmount, float noiseAmount) noexcept;

    int getNumChannels() const noexcept  { return numChannels; }

    /** Removal per band in dB, published once per frame for display. */
    std::array<std::atomic<float>, numBands> reductionDb {};

private:
    double sampleRate = 48000.0;
    int numChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralCleaner)
};
