#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

/** The spectral cleaner's per-sample and per-frame steps written out one by one, with no
    economy: the mix is transformed on its own for the analysis, every channel gets its own
    forward and inverse real transform, every law is evaluated per bin as written, and the
    output ring is indexed sample by sample. Used only to check that SpectralCleaner computes
    the same thing; nothing here is shared with it, so a fault in one does not hide in both. */
class ReferenceCleaner final
{
public:
    static constexpr int frameSize = 1024;
    static constexpr int hopSize = 256;
    static constexpr int numBins = 513;
    static constexpr int ringSize = 4096;
    static constexpr int numBands = 64;
    static constexpr int maxChannels = 2;
    static constexpr int latencySamples = 1024;

    void prepare (double sampleRate, int numOutputChannels);
    void process (juce::AudioBuffer<float>& buffer, float echoAmount, float noiseAmount);

    float reductionDb[numBands] {};

private:
    void processFrame (int channels, float a, float b);

    juce::dsp::FFT fft { 10 };

    int numChannels = 2;
    float floorRise = 0, envDecay = 0, gainRise = 0, gainFall = 0, levelAttack = 0, levelRelease = 0;

    float frame[maxChannels][frameSize] {};
    float fifo[maxChannels][hopSize] {};
    float outAccum[maxChannels][ringSize] {};
    std::int64_t readPos = 0;
    std::int64_t writePos = 0;
    int fifoPos = 0;
    float fftBuf[2 * frameSize] {};
    float mag[numBins] {};
    float noiseFloor[numBins] {};
    float peakEnv[numBins] {};
    float rawGain[numBins] {};
    float smoothGain[numBins] {};
    float bandState[numBands] {};
    float levelTracker = 0;
};
