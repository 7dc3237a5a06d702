#include "processor/SpectralCleaner.h"

#include <algorithm>
#include <cmath>

#if JUCE_DSP_USE_STATIC_FFTW
 #include <fftw3.h>
#endif

namespace
{
   #if JUCE_DSP_USE_STATIC_FFTW
    /** The FFT library is linked into the plug-in and keeps its planner (about 120 kB) in
        memory only it points to. This releases it as the plug-in's module unloads (or the
        program ends), after the last cleaner has gone; otherwise every load and unload by a
        host would lose it. */
    struct FftLibraryRelease
    {
        ~FftLibraryRelease()  { fftwf_cleanup(); }
    } fftLibraryRelease;
   #endif

    // Magnitudes are in the units of the unscaled forward transform (a full-scale sine at a
    // bin centre peaks at about 256).
    constexpr float magnitudeOffset = 0.000000001f;   // keeps every magnitude positive
    constexpr float initialNoiseFloor = 0.03f;
    constexpr float initialPeak = 0.000001f;
    constexpr float initialLevel = 0.0001f;

    constexpr double floorRiseDbPerSecond = 4.5;
    constexpr double envelopeSeconds = 0.3;
    constexpr double gainRiseSeconds = 0.012;
    constexpr double gainFallSeconds = 0.055;
    constexpr double levelAttackSeconds = 0.01;
    constexpr double levelReleaseSeconds = 0.18;

    constexpr float gapLevelFraction = 0.6f;   // a frame this loud relative to the level is no gap
    constexpr float gapGuard = 0.000001f;

    constexpr float amountThreshold = 0.001f;  // at or below, a law is off
    constexpr float noiseRangeDb = 24.0f;
    constexpr float echoRangeDb = 30.0f;
    constexpr float gapRangeDb = 18.0f;
    constexpr float silenceDb = -100.0f;

    constexpr float bandGainFloor = 0.001f;    // bounds a band's reduction at 60 dB
    constexpr float bandAttack = 0.5f;
    constexpr float bandRelease = 0.15f;

    // Four overlapping squared Hann windows sum to 1.5.
    constexpr float overlapNormalisation = 0.6666667f;

    float oneMinusExp (double hopSeconds, double timeConstant)
    {
        return 1.0f - (float) std::exp (-hopSeconds / timeConstant);
    }
}

//==============================================================================
SpectralCleaner::Coefficients SpectralCleaner::Coefficients::forSampleRate (double rate) noexcept
{
    const double hop = hopSize / rate;

    Coefficients c;
    c.floorRise = (float) std::pow (10.0, hop * floorRiseDbPerSecond / 20.0);
    c.envDecay = (float) std::exp (-hop / envelopeSeconds);
    c.gainRise = oneMinusExp (hop, gainRiseSeconds);
    c.gainFall = oneMinusExp (hop, gainFallSeconds);
    c.levelAttack = oneMinusExp (hop, levelAttackSeconds);
    c.levelRelease = oneMinusExp (hop, levelReleaseSeconds);
    return c;
}

SpectralCleaner::FrameLaws SpectralCleaner::FrameLaws::make (float echoAmount, float noiseAmount, float gap) noexcept
{
    FrameLaws laws;
    laws.noiseOn = noiseAmount > amountThreshold;
    laws.noiseSlope = 2.0f * noiseAmount + 1.0f;
    laws.noiseMinimum = dbToGain (-noiseRangeDb * noiseAmount);
    laws.echoOn = echoAmount > amountThreshold;
    laws.echoExponent = 3.0f * echoAmount;
    laws.echoFloor = dbToGain (-echoRangeDb * echoAmount);
    laws.gapGain = dbToGain (-gapRangeDb * echoAmount * gap);
    return laws;
}

float SpectralCleaner::FrameLaws::noiseGain (float magnitude, float floor) const noexcept
{
    if (! noiseOn)
        return 1.0f;

    return std::max (noiseMinimum, juce::jlimit (0.0f, 1.0f, 1.0f - noiseSlope * floor / magnitude));
}

float SpectralCleaner::FrameLaws::echoGain (float magnitude, float peak) const noexcept
{
    if (! echoOn)
        return 1.0f;

    const auto ratio = juce::jlimit (0.0f, 1.0f, magnitude / peak);
    return std::max (echoFloor, std::pow (ratio, echoExponent) * gapGain);
}

//==============================================================================
float SpectralCleaner::dbToGain (float db) noexcept
{
    return db > silenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

float SpectralCleaner::hannWindow (int index) noexcept
{
    const auto angle = ((float) index * juce::MathConstants<float>::twoPi) * (1.0f / (float) frameSize);
    return 0.5f - 0.5f * std::cos (angle);
}

float SpectralCleaner::trackLevel (float level, float frameSum, const Coefficients& c) noexcept
{
    return level + (frameSum - level) * (frameSum > level ? c.levelAttack : c.levelRelease);
}

float SpectralCleaner::gapFor (float frameSum, float level) noexcept
{
    return juce::jlimit (0.0f, 1.0f, 1.0f - frameSum / (gapLevelFraction * level + gapGuard));
}

float SpectralCleaner::trackNoiseFloor (float floor, float magnitude, float rise) noexcept
{
    // Drops at once to a quieter bin, otherwise creeps up, even past the magnitude.
    return floor > magnitude ? magnitude : floor * rise;
}

float SpectralCleaner::trackPeak (float peak, float magnitude, float decay) noexcept
{
    return std::max (peak * decay, magnitude);
}

float SpectralCleaner::smoothOverFrequency (const float* rawGains, int bin) noexcept
{
    const auto below = rawGains[std::max (bin - 1, 0)];
    const auto above = rawGains[std::min (bin + 1, numBins - 1)];
    return (2.0f * rawGains[bin] + below + above) * 0.25f;
}

float SpectralCleaner::smoothOverTime (float gain, float target, const Coefficients& c) noexcept
{
    // Less removal follows quickly, more removal slowly.
    return gain + (target - gain) * (target > gain ? c.gainRise : c.gainFall);
}

SpectralCleaner::BandRange SpectralCleaner::bandRange (int band) noexcept
{
    constexpr int span = numBins - 2;   // bins 1..512 spread over the bands; bin 0 is left out
    return { span * band / numBands + 1, span * (band + 1) / numBands + 1 };
}

float SpectralCleaner::bandReductionDb (float smallestGain) noexcept
{
    return -20.0f * std::log10 (std::max (bandGainFloor, std::min (smallestGain, 1.0f)));
}

float SpectralCleaner::smoothBand (float state, float reduction) noexcept
{
    return state + (reduction - state) * (reduction > state ? bandAttack : bandRelease);
}

//==============================================================================
SpectralCleaner::SpectralCleaner()
{
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = hannWindow (i);
}

void SpectralCleaner::prepare (double newSampleRate, int numOutputChannels)
{
    sampleRate = newSampleRate;
    numChannels = juce::jlimit (1, maxChannels, numOutputChannels);
    reset();
    coefficients = Coefficients::forSampleRate (sampleRate);
}

void SpectralCleaner::reset() noexcept
{
    std::fill (&frame[0][0], &frame[0][0] + maxChannels * frameSize, 0.0f);
    std::fill (&fifo[0][0], &fifo[0][0] + maxChannels * hopSize, 0.0f);
    std::fill (&outAccum[0][0], &outAccum[0][0] + maxChannels * ringSize, 0.0f);
    readPos = 0;
    writePos = latencySamples - (frameSize - hopSize);
    fifoPos = 0;
    std::fill (std::begin (noiseFloor), std::end (noiseFloor), initialNoiseFloor);
    std::fill (std::begin (peakEnv), std::end (peakEnv), initialPeak);
    std::fill (std::begin (smoothGain), std::end (smoothGain), 1.0f);
    std::fill (std::begin (bandState), std::end (bandState), 0.0f);
    levelTracker = initialLevel;
}

//==============================================================================
void SpectralCleaner::process (juce::AudioBuffer<float>& buffer, float echoAmount, float noiseAmount) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    const auto numSamples = buffer.getNumSamples();

    if (channels <= 0)
        return;

    float* data[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        data[c] = buffer.getWritePointer (c);

    // Runs end where a hop completes. A frame only adds to ring slots after the run's last
    // one, so reading the run's output after its frame equals reading sample by sample.
    for (int start = 0; start < numSamples;)
    {
        const auto run = std::min (numSamples - start, hopSize - fifoPos);

        for (int c = 0; c < channels; ++c)
            std::copy (data[c] + start, data[c] + start + run, fifo[c] + fifoPos);

        fifoPos += run;

        if (fifoPos == hopSize)
        {
            processFrame (channels, echoAmount, noiseAmount);
            fifoPos = 0;
        }

        for (int c = 0; c < channels; ++c)
        {
            auto* out = data[c] + start;
            auto* ring = outAccum[c];

            for (int i = 0; i < run; ++i)
            {
                const auto slot = (size_t) ((readPos + i) & ringMask);
                out[i] = ring[slot];
                ring[slot] = 0.0f;
            }
        }

        readPos += run;
        start += run;
    }
}

void SpectralCleaner::processFrame (int channels, float echoAmount, float noiseAmount) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        std::copy (frame[c] + hopSize, frame[c] + frameSize, frame[c]);
        std::copy (fifo[c], fifo[c] + hopSize, frame[c] + frameSize - hopSize);
    }

    for (int i = 0; i < frameSize; ++i)
    {
        const auto x = channels == 2 ? (frame[0][i] + frame[1][i]) * 0.5f : frame[0][i];
        fftBuf[i] = window[(size_t) i] * x;
    }

    std::fill (fftBuf + frameSize, fftBuf + 2 * frameSize, 0.0f);
    fft.performRealOnlyForwardTransform (fftBuf, false);

    computeGains (echoAmount, noiseAmount);
    publishBands();

    for (int c = 0; c < channels; ++c)
        resynthesise (c);

    writePos += hopSize;
}

void SpectralCleaner::computeGains (float echoAmount, float noiseAmount) noexcept
{
    float frameSum = 0.0f;

    for (int k = 0; k < numBins; ++k)
    {
        const auto re = fftBuf[2 * k];
        const auto im = fftBuf[2 * k + 1];
        mag[k] = std::sqrt (re * re + im * im) + magnitudeOffset;
        frameSum += mag[k];
    }

    levelTracker = trackLevel (levelTracker, frameSum, coefficients);
    const auto laws = FrameLaws::make (echoAmount, noiseAmount, gapFor (frameSum, levelTracker));

    // The estimators run whatever the amounts, so they are current when an amount goes up.
    for (int k = 0; k < numBins; ++k)
    {
        const auto m = mag[k];
        noiseFloor[k] = trackNoiseFloor (noiseFloor[k], m, coefficients.floorRise);
        peakEnv[k] = trackPeak (peakEnv[k], m, coefficients.envDecay);
        rawGain[k] = laws.echoGain (m, peakEnv[k]) * laws.noiseGain (m, noiseFloor[k]);
    }

    for (int k = 0; k < numBins; ++k)
        smoothGain[k] = smoothOverTime (smoothGain[k], smoothOverFrequency (rawGain, k), coefficients);
}

void SpectralCleaner::publishBands() noexcept
{
    for (int band = 0; band < numBands; ++band)
    {
        const auto range = bandRange (band);
        const auto smallest = *std::min_element (smoothGain + range.lo, smoothGain + range.hi + 1);

        bandState[band] = smoothBand (bandState[band], bandReductionDb (smallest));
        reductionDb[(size_t) band].store (bandState[band], std::memory_order_relaxed);
    }
}

void SpectralCleaner::resynthesise (int channel) noexcept
{
    for (int i = 0; i < frameSize; ++i)
        fftBuf[i] = window[(size_t) i] * frame[channel][i];

    std::fill (fftBuf + frameSize, fftBuf + 2 * frameSize, 0.0f);
    fft.performRealOnlyForwardTransform (fftBuf, false);

    // Bins 0 and 512 are real.
    fftBuf[0] *= smoothGain[0];
    fftBuf[2 * (numBins - 1)] *= smoothGain[numBins - 1];

    for (int k = 1; k < numBins - 1; ++k)
    {
        fftBuf[2 * k] *= smoothGain[k];
        fftBuf[2 * k + 1] *= smoothGain[k];
    }

    fft.performRealOnlyInverseTransform (fftBuf);

    // The first frames after a reset reach back before it; what they would add ahead of the
    // first delayed sample is dropped, so the output starts with exact silence.
    const auto first = (int) juce::jlimit<std::int64_t> (0, frameSize, latencySamples - writePos);
    auto* ring = outAccum[channel];

    for (int i = first; i < frameSize; ++i)
        ring[(size_t) ((writePos + i) & ringMask)] += window[(size_t) i] * fftBuf[i] * overlapNormalisation;
}
