#include "processor/SpectralCleaner.h"

#include <algorithm>
#include <cmath>

#if JUCE_DSP_USE_STATIC_FFTW
 #include <fftw3.h>
#endif

namespace
{
   #if JUCE_DSP_USE_STATIC_FFTW
    /** The plug-in carries its own copy of the FFT library, linked in with its symbols kept
        inside the module, so the planner (about 120 kB) and every plan it made are the
        module's alone; the host's FFTW, if it has one, is another copy. This releases that
        planner as the module unloads (or the program ends), after the last cleaner has gone;
        otherwise every load and unload by a host would lose it. */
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
    constexpr double floorRatioMargin = 1.0e-5;

    constexpr float bandGainFloor = 0.001f;    // bounds a band's reduction at 60 dB
    constexpr float decibelsPerNeper = 8.685889638f;   // 20 / ln 10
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

    if (noiseAmount > amountThreshold)
    {
        laws.noiseSlope = 2.0f * noiseAmount + 1.0f;
        laws.noiseMinimum = dbToGain (-noiseRangeDb * noiseAmount);
    }

    laws.echoOn = echoAmount > amountThreshold;
    laws.echoExponent = 3.0f * echoAmount;
    laws.echoFloor = dbToGain (-echoRangeDb * echoAmount);
    laws.gapGain = dbToGain (-gapRangeDb * echoAmount * gap);

    // The ratio whose power, scaled by the gap gain, is the floor, taken a little low: a
    // single-precision power and product carry errors far below the margin, so every ratio
    // up to it would come out at the floor.
    if (laws.echoOn)
        laws.floorRatio = (float) std::pow ((double) laws.echoFloor / laws.gapGain * (1.0 - floorRatioMargin),
                                            1.0 / laws.echoExponent);

    return laws;
}

float SpectralCleaner::FrameLaws::noiseGain (float magnitude, float floor) const noexcept
{
    return std::max (noiseMinimum, std::clamp (1.0f - noiseSlope * floor / magnitude, 0.0f, 1.0f));
}

float SpectralCleaner::FrameLaws::echoGain (float magnitude, float peak) const noexcept
{
    return echoOn ? echoGainOfRatio (std::clamp (magnitude / peak, 0.0f, 1.0f)) : 1.0f;
}

float SpectralCleaner::FrameLaws::echoGainOfRatio (float ratio) const noexcept
{
    return needsPower (ratio) ? poweredEchoGain (ratio) : echoGainWithoutPower (ratio);
}

bool SpectralCleaner::FrameLaws::needsPower (float ratio) const noexcept
{
    return ratio > floorRatio && ratio < 1.0f;
}

float SpectralCleaner::FrameLaws::poweredEchoGain (float ratio) const noexcept
{
    return std::max (echoFloor, std::pow (ratio, echoExponent) * gapGain);
}

float SpectralCleaner::FrameLaws::echoGainWithoutPower (float ratio) const noexcept
{
    // The power of 1 is 1.
    const auto atPeak = std::max (echoFloor, gapGain);
    return ratio <= floorRatio ? echoFloor : atPeak;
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
    // Drops at once to a quieter bin, otherwise creeps up, even past the magnitude. Both
    // outcomes are formed first, so the choice is a select rather than a branch.
    const auto risen = floor * rise;
    return floor > magnitude ? magnitude : risen;
}

float SpectralCleaner::trackPeak (float peak, float magnitude, float decay) noexcept
{
    return std::max (peak * decay, magnitude);
}

float SpectralCleaner::smoothOverFrequency (const float* rawGains, int bin) noexcept
{
    return smoothOverFrequency (rawGains[std::max (bin - 1, 0)], rawGains[bin], rawGains[std::min (bin + 1, numBins - 1)]);
}

float SpectralCleaner::smoothOverFrequency (float below, float centre, float above) noexcept
{
    return (2.0f * centre + below + above) * 0.25f;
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
    // -20 log10 g, through the natural logarithm, which the C library computes several times
    // faster; the two differ by rounding.
    return -decibelsPerNeper * std::log (std::max (bandGainFloor, std::min (smallestGain, 1.0f)));
}

float SpectralCleaner::smoothBand (float state, float reduction) noexcept
{
    return state + (reduction - state) * (reduction > state ? bandAttack : bandRelease);
}

//==============================================================================
SpectralCleaner::SpectralCleaner()
{
    for (int i = 0; i < frameSize; ++i)
    {
        window[(size_t) i] = hannWindow (i);
        synthesisWindow[(size_t) i] = window[(size_t) i] * overlapNormalisation;
    }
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
    clearAudioInFlight();
    std::fill (std::begin (noiseFloor), std::end (noiseFloor), initialNoiseFloor);
    std::fill (std::begin (peakEnv), std::end (peakEnv), initialPeak);
    std::fill (std::begin (smoothGain), std::end (smoothGain), 1.0f);
    std::fill (std::begin (bandState), std::end (bandState), 0.0f);
    levelTracker = initialLevel;
}

void SpectralCleaner::clearAudioInFlight() noexcept
{
    std::fill (&frame[0][0], &frame[0][0] + maxChannels * frameSize, 0.0f);
    std::fill (&fifo[0][0], &fifo[0][0] + maxChannels * hopSize, 0.0f);
    std::fill (&outAccum[0][0], &outAccum[0][0] + maxChannels * ringSize, 0.0f);
    readPos = 0;
    writePos = latencySamples - (frameSize - hopSize);
    fifoPos = 0;

    // The frame starts out as zeros: the first frames hold the cleared hops before the first input.
    framesHoldingSilence = hopsPerFrame - 1;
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

        // Read the run's output and clear the slots it came from; a run within a hop wraps
        // the ring at most once, so it splits into at most two contiguous pieces.
        const auto slot = (int) (readPos & ringMask);
        const auto beforeWrap = std::min (run, ringSize - slot);

        for (int c = 0; c < channels; ++c)
        {
            auto* out = data[c] + start;
            auto* ring = outAccum[c];

            std::copy (ring + slot, ring + slot + beforeWrap, out);
            std::fill (ring + slot, ring + slot + beforeWrap, 0.0f);
            std::copy (ring, ring + run - beforeWrap, out + beforeWrap);
            std::fill (ring, ring + run - beforeWrap, 0.0f);
        }

        readPos += run;
        start += run;
    }
}

// One hop, from the new input to the output ring:
//   1. slide each channel's frame by a hop and append the new hop;
//   2. window and transform the channels, and take the magnitudes of the mix's spectrum;
//   3. per bin: estimators, the echo and noise laws, smoothing over frequency and time;
//   4. publish the band reductions for display;
//   5. apply the gains, transform back and overlap-add into the output ring.
void SpectralCleaner::processFrame (int channels, float echoAmount, float noiseAmount) noexcept
{
    // Hosts feed digital silence before playback, while the transport stands and between
    // clips. The magnitudes of a frame that holds any of it say nothing about the noise, and
    // following them would sink the floors out of reach for half a minute: the floors hold
    // through every frame that a silent hop is in.
    if (newHopIsSilent (channels))
        framesHoldingSilence = hopsPerFrame;

    const auto holdNoiseFloors = framesHoldingSilence > 0;
    framesHoldingSilence = std::max (0, framesHoldingSilence - 1);

    slideFrames (channels);

    if (channels == 2)
        analyseStereo();
    else
        analyseMono();

    computeGains (echoAmount, noiseAmount, holdNoiseFloors);
    publishBands();

    if (channels == 2)
        resynthesiseStereo();
    else
        resynthesiseMono();

    writePos += hopSize;
}

bool SpectralCleaner::newHopIsSilent (int channels) const noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (fifo[c], hopSize);

        if (range.getStart() <= -silenceThreshold || range.getEnd() >= silenceThreshold)
            return false;
    }

    return true;
}

void SpectralCleaner::slideFrames (int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        std::copy (frame[c] + hopSize, frame[c] + frameSize, frame[c]);
        std::copy (fifo[c], fifo[c] + hopSize, frame[c] + frameSize - hopSize);
    }
}

void SpectralCleaner::analyseStereo() noexcept
{
    for (int i = 0; i < frameSize; ++i)
        packed[i] = { window[(size_t) i] * frame[0][i], window[(size_t) i] * frame[1][i] };

    transform.forward (packed, spectrum);

    // With z = l + i r, bin k of the packed spectrum Z holds L_k + i R_k. Since l and r are
    // real, L_k = (Z_k + conj Z_-k) / 2 and R_k = (Z_k - conj Z_-k) / 2i, and because the
    // transform is linear the mix's spectrum is (L_k + R_k) / 2. Z_-k is bin 1024 - k (bin 0
    // for k = 0); the mirrored bins are gathered into `packed`, now free, first, so that
    // both loops run on whole vectors of bins.
    const auto* bins = reinterpret_cast<const float*> (spectrum);
    auto* mirrored = reinterpret_cast<float*> (packed);
    mirrored[0] = bins[0];
    mirrored[1] = bins[1];

    for (int k = 1; k < numBins; ++k)
    {
        mirrored[2 * k] = bins[2 * (frameSize - k)];
        mirrored[2 * k + 1] = bins[2 * (frameSize - k) + 1];
    }

    for (int k = 0; k < numBins; ++k)
    {
        const auto z = spectrum[k];
        const auto mirror = packed[k];
        const auto re = (z.real() + mirror.real() + z.imag() + mirror.imag()) * 0.25f;
        const auto im = (z.imag() - mirror.imag() + mirror.real() - z.real()) * 0.25f;
        mag[k] = std::sqrt (re * re + im * im) + magnitudeOffset;
    }
}

void SpectralCleaner::analyseMono() noexcept
{
    auto* samples = realFrame();

    for (int i = 0; i < frameSize; ++i)
        samples[i] = window[(size_t) i] * frame[0][i];

    transform.forwardReal (samples, spectrum);

    for (int k = 0; k < numBins; ++k)
        mag[k] = std::sqrt (spectrum[k].real() * spectrum[k].real() + spectrum[k].imag() * spectrum[k].imag())
               + magnitudeOffset;
}

void SpectralCleaner::computeGains (float echoAmount, float noiseAmount, bool holdNoiseFloors) noexcept
{
    // The frame's sum, in eight interleaved partial sums so that the additions need not wait
    // for one another; it differs from a sum in bin order only by rounding.
    constexpr int numPartials = 8;
    float partials[numPartials] {};
    constexpr int whole = numBins / numPartials * numPartials;

    for (int k = 0; k < whole; k += numPartials)
        for (int j = 0; j < numPartials; ++j)
            partials[j] += mag[k + j];

    float frameSum = 0.0f;

    for (auto partial : partials)
        frameSum += partial;

    for (int k = whole; k < numBins; ++k)
        frameSum += mag[k];

    levelTracker = trackLevel (levelTracker, frameSum, coefficients);

    // Everything constant within the frame (the three dB-to-gain terms among it) is resolved
    // once, here, rather than per bin.
    const auto laws = FrameLaws::make (echoAmount, noiseAmount, gapFor (frameSum, levelTracker));
    const auto c = coefficients;

    // The estimators run whatever the amounts, so they are current when an amount goes up;
    // only digital silence holds the noise floors. No branches in the loops, so the compiler
    // runs them on whole vectors of bins.
    if (! holdNoiseFloors)
        for (int k = 0; k < numBins; ++k)
            noiseFloor[k] = trackNoiseFloor (noiseFloor[k], mag[k], c.floorRise);

    for (int k = 0; k < numBins; ++k)
    {
        const auto m = mag[k];
        peakEnv[k] = trackPeak (peakEnv[k], m, c.envDecay);
        peakRatio[k] = std::clamp (m / peakEnv[k], 0.0f, 1.0f);
        rawGain[k] = laws.noiseGain (m, noiseFloor[k]);
    }

    // The echo law takes a power only for the bins between its floor and their peak. Those are
    // listed first, without branches, so that the bin-by-bin loop over them has no branch to
    // mispredict; every other bin gets its gain in a vector loop.
    if (laws.echoOn)
    {
        for (int k = 0; k < numBins; ++k)
            echoGain[k] = laws.echoGainWithoutPower (peakRatio[k]);

        int numPowered = 0;

        for (int k = 0; k < numBins; ++k)
        {
            poweredBins[numPowered] = k;
            numPowered += laws.needsPower (peakRatio[k]) ? 1 : 0;
        }

        for (int i = 0; i < numPowered; ++i)
            echoGain[poweredBins[i]] = laws.poweredEchoGain (peakRatio[poweredBins[i]]);

        for (int k = 0; k < numBins; ++k)
            rawGain[k] *= echoGain[k];
    }

    constexpr int last = numBins - 1;
    smoothGain[0] = smoothOverTime (smoothGain[0], smoothOverFrequency (rawGain, 0), c);

    for (int k = 1; k < last; ++k)
        smoothGain[k] = smoothOverTime (smoothGain[k], smoothOverFrequency (rawGain[k - 1], rawGain[k], rawGain[k + 1]), c);

    smoothGain[last] = smoothOverTime (smoothGain[last], smoothOverFrequency (rawGain, last), c);
}

void SpectralCleaner::publishBands() noexcept
{
    // Every band spans 8 or 9 bins. The smallest gain of each 8 bins in a row, built from pairs
    // and fours in vector loops, gives a band's smallest in one or two steps.
    constexpr int spanOfEight = 8;

    for (int k = 0; k + 1 < numBins; ++k)
        smallestOfTwo[k] = std::min (smoothGain[k], smoothGain[k + 1]);

    for (int k = 0; k + 3 < numBins; ++k)
        smallestOfFour[k] = std::min (smallestOfTwo[k], smallestOfTwo[k + 2]);

    for (int k = 0; k + 7 < numBins; ++k)
        smallestOfEight[k] = std::min (smallestOfFour[k], smallestOfFour[k + 4]);

    for (int band = 0; band < numBands; ++band)
    {
        const auto range = bandRange (band);
        const auto span = range.hi - range.lo + 1;
        jassert (span == spanOfEight || span == spanOfEight + 1);
        const auto eight = smallestOfEight[range.lo];
        const auto smallest = span > spanOfEight ? std::min (eight, smoothGain[range.hi]) : eight;

        bandState[band] = smoothBand (bandState[band], bandReductionDb (smallest));
        reductionDb[(size_t) band].store (bandState[band], std::memory_order_relaxed);
    }
}

void SpectralCleaner::resynthesiseStereo() noexcept
{
    // A real gain that is the same for bin k and its mirror -k keeps L and R apart, so one
    // inverse transform gives both channels back: left as the real part, right as the
    // imaginary part.
    for (int k = 0; k < numBins; ++k)
        spectrum[k] *= smoothGain[k];

    for (int k = numBins; k < frameSize; ++k)
        spectrum[k] *= smoothGain[frameSize - k];

    transform.inverse (spectrum, packed);

    const auto* samples = reinterpret_cast<const float*> (packed);
    overlapAdd (0, samples, 2);
    overlapAdd (1, samples + 1, 2);
}

void SpectralCleaner::resynthesiseMono() noexcept
{
    // Bins 0 and 512 are real; their imaginary parts are zero and stay so.
    for (int k = 0; k < numBins; ++k)
        spectrum[k] *= smoothGain[k];

    transform.inverseReal (spectrum, realFrame());
    overlapAdd (0, realFrame(), 1);
}

void SpectralCleaner::overlapAdd (int channel, const float* samples, int stride) noexcept
{
    // The first frames after a reset reach back before it; what they would add ahead of the
    // first delayed sample is dropped, so the output starts with exact silence.
    const auto first = (int) juce::jlimit<std::int64_t> (0, frameSize, latencySamples - writePos);
    auto* ring = outAccum[channel];

    // At most one wrap of the ring within a frame: add in contiguous runs.
    for (int i = first; i < frameSize;)
    {
        const auto slot = (int) ((writePos + i) & ringMask);
        const auto run = std::min (frameSize - i, ringSize - slot);

        for (int j = 0; j < run; ++j)
            ring[slot + j] += synthesisWindow[(size_t) (i + j)] * samples[(i + j) * stride];

        i += run;
    }
}
