/*
 * Removes noise and echo in the spectral domain. The work is done in the plainest form, to check
 * another implementation against. process pushes samples into a 256-sample hop buffer per channel.
 * When a hop fills, processFrame slides the 1024-sample frame and analyses the windowed mono mix
 * (or channel 0 alone). It turns a per-bin noise floor and peak envelope into gains, smooths them,
 * and overlap-adds each channel's resynthesis into a 4096-sample ring that process reads one
 * sample at a time. prepare must run first, since it clears every state and derives the per-hop
 * coefficients.
 */
#include "ReferenceCleaner.h"

#include <algorithm>
#include <cmath>

namespace
{
    float gainOfDb (float db)
    {
        // Levels at or below -100 dB give exactly 0. For example, -24 dB gives about 0.0631.
        return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }

    float window (int i)
    {
        // Periodic Hann over 1024 samples: 0 at i = 0 and 1 at i = 512.
        return 0.5f - 0.5f * std::cos (((float) i * juce::MathConstants<float>::twoPi) * (1.0f / 1024.0f));
    }
}

void ReferenceCleaner::prepare (double sampleRate, int numOutputChannels)
{
    // Clamped to 1..2 because every per-channel array holds maxChannels rows.
    numChannels = juce::jlimit (1, 2, numOutputChannels);

    for (auto& channel : frame)   std::fill (std::begin (channel), std::end (channel), 0.0f);
    for (auto& channel : fifo)    std::fill (std::begin (channel), std::end (channel), 0.0f);
    for (auto& ring : outAccum)   std::fill (std::begin (ring), std::end (ring), 0.0f);

    readPos = 0;
    // The first hop's samples land in frame[768..1023] and are written at ring positions 256 + 768
    // onward, which is 1024 onward, while input sample 0 was read at position 0.
    writePos = 256;   // so that every sample leaves exactly 1024 samples after it entered
    fifoPos = 0;
    // A smoothGain of 1 makes the first frames pass without cut until the laws pull gains down.
    std::fill (std::begin (noiseFloor), std::end (noiseFloor), 0.03f);
    std::fill (std::begin (peakEnv), std::end (peakEnv), 0.000001f);
    std::fill (std::begin (smoothGain), std::end (smoothGain), 1.0f);
    std::fill (std::begin (bandState), std::end (bandState), 0.0f);
    levelTracker = 0.0001f;

    // At 48 kHz one hop is 5.33 ms. floorRise lets the floor climb 4.5 dB per second, giving
    // 1.002767 per hop. envDecay is exp(-0.005333 / 0.3) = 0.982379.
    const double hop = 256.0 / sampleRate;
    floorRise = (float) std::pow (10.0, hop * 4.5 / 20.0);
    envDecay = (float) std::exp (-hop / 0.3);
    gainRise = 1.0f - (float) std::exp (-hop / 0.012);
    gainFall = 1.0f - (float) std::exp (-hop / 0.055);
    levelAttack = 1.0f - (float) std::exp (-hop / 0.01);
    levelRelease = 1.0f - (float) std::exp (-hop / 0.18);
}

void ReferenceCleaner::process (juce::AudioBuffer<float>& buffer, float echoAmount, float noiseAmount)
{
    // Buffer channels beyond the prepared count are never read or written, so they pass through
    // undelayed.
    const auto channels = std::min (buffer.getNumChannels(), numChannels);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int c = 0; c < channels; ++c)
            fifo[c][fifoPos] = buffer.getSample (c, i);

        // A frame runs at the sample that completes its hop, so block boundaries do not change the
        // output.
        if (++fifoPos == hopSize)
        {
            processFrame (channels, echoAmount, noiseAmount);
            fifoPos = 0;
        }

        for (int c = 0; c < channels; ++c)
        {
            // The slot is read and then zeroed, because processFrame only adds into the ring. The
            // masks work because the ring size is a power of two.
            buffer.setSample (c, i, outAccum[c][readPos & 4095]);
            outAccum[c][readPos & 4095] = 0.0f;
        }

        ++readPos;
    }
}

void ReferenceCleaner::processFrame (int channels, float a, float b)
{
    // 1. Frame update.
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < 768; ++i)
            frame[c][i] = frame[c][i + 256];

        for (int i = 0; i < 256; ++i)
            frame[c][768 + i] = fifo[c][i];
    }

    // Does the frame hold a hop in which no channel reaches -120 dBFS?
    bool holdsSilence = false;

    // A silent hop stays inside the frame for the frame that completes it and the three after it.
    for (int h = 0; h < 4; ++h)
    {
        bool silent = true;

        for (int c = 0; c < channels; ++c)
            for (int i = 256 * h; i < 256 * (h + 1); ++i)
                if (std::abs (frame[c][i]) >= 1.0e-6f)
                    silent = false;

        holdsSilence = holdsSilence || silent;
    }

    // 2, 3. Window the mono mix and transform it.
    for (int i = 0; i < 1024; ++i)
    {
        // With one channel only channel 0 is analysed.
        const auto x = channels == 2 ? (frame[0][i] + frame[1][i]) * 0.5f : frame[0][i];
        fftBuf[i] = window (i) * x;
    }

    // The forward real transform works in a buffer of twice the frame size, so the upper half is
    // cleared.
    for (int i = 1024; i < 2048; ++i)
        fftBuf[i] = 0.0f;

    fft.performRealOnlyForwardTransform (fftBuf, false);

    // 4. Magnitudes and their sum, in bin order.
    float sum = 0.0f;

    for (int k = 0; k <= 512; ++k)
    {
        // The tiny offset keeps every magnitude positive, so the f / m and m / p divisions below
        // stay finite.
        mag[k] = std::sqrt (fftBuf[2 * k] * fftBuf[2 * k] + fftBuf[2 * k + 1] * fftBuf[2 * k + 1]) + 0.000000001f;
        sum += mag[k];
    }

    // 5. Level and gap.
    levelTracker = levelTracker + (sum - levelTracker) * (sum > levelTracker ? levelAttack : levelRelease);
    // The gap is 0 when the frame sum reaches 60 % of the level and 1 when the sum is 0. For
    // example, a sum of 30 against a level of 100 gives 1 - 30 / 60 = 0.5.
    const auto g = std::clamp (1.0f - sum / (0.6f * levelTracker + 0.000001f), 0.0f, 1.0f);

    // 6. Per bin: noise floor (held through digital silence), noise gain, peak envelope, echo gain.
    for (int k = 0; k <= 512; ++k)
    {
        const auto m = mag[k];

        if (! holdsSilence)
        {
            // The floor drops straight to a lower magnitude but only creeps up by floorRise per
            // frame.
            if (noiseFloor[k] > m)
                noiseFloor[k] = m;
            else
                noiseFloor[k] *= floorRise;
        }

        const auto f = noiseFloor[k];
        auto gn = 1.0f;

        // Where m is at or below (2b + 1) times the floor, the clamp gives 0 and the -24 b dB
        // minimum holds. With b = 1, f = 1 and m = 6, the gain is 1 - 3 / 6 = 0.5.
        if (b > 0.001f)
            gn = std::max (gainOfDb (-24.0f * b), std::clamp (1.0f - (2.0f * b + 1.0f) * f / m, 0.0f, 1.0f));

        peakEnv[k] = std::max (peakEnv[k] * envDecay, m);
        const auto p = peakEnv[k];
        auto ge = 1.0f;

        // At full amounts the echo law floors at -30 dB and the noise law at -24 dB, so no raw
        // gain goes below -54 dB.
        if (a > 0.001f)
            ge = std::max (gainOfDb (-30.0f * a),
                           std::pow (std::clamp (m / p, 0.0f, 1.0f), 3.0f * a) * gainOfDb (-18.0f * a * g));

        rawGain[k] = ge * gn;
    }

    // 7. Smoothing over frequency, then over time.
    for (int k = 0; k <= 512; ++k)
    {
        // This is a 1-2-1 kernel over raw gains only. At the ends the missing neighbour is the bin
        // itself, so bin 0 weighs 3 times raw[0] plus raw[1].
        const auto t = (2.0f * rawGain[k] + rawGain[std::max (k - 1, 0)] + rawGain[std::min (k + 1, 512)]) * 0.25f;
        smoothGain[k] = smoothGain[k] + (t - smoothGain[k]) * (t > smoothGain[k] ? gainRise : gainFall);
    }

    // 8. Band feed.
    for (int j = 0; j < 64; ++j)
    {
        // Band 0 covers bins 1..8 and band 63 covers 504..512. Neighbouring bands share their edge
        // bin, and bin 0 is left out.
        const auto lo = 511 * j / 64 + 1;
        const auto hi = 511 * (j + 1) / 64 + 1;
        auto mj = 1.0f;

        for (int k = lo; k <= hi; ++k)
            mj = std::min (mj, smoothGain[k]);

        // The minimum gain in the band is clamped at 0.001, so the reduction never exceeds 60 dB.
        const auto red = -20.0f * std::log10 (std::max (0.001f, mj));
        bandState[j] = bandState[j] + (red - bandState[j]) * (red > bandState[j] ? 0.5f : 0.15f);
        reductionDb[j] = bandState[j];
    }

    // 9. Resynthesis, channel by channel. Ring positions before the first delayed sample
    // receive nothing, so the output starts with exact silence.
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < 1024; ++i)
            fftBuf[i] = window (i) * frame[c][i];

        for (int i = 1024; i < 2048; ++i)
            fftBuf[i] = 0.0f;

        fft.performRealOnlyForwardTransform (fftBuf, false);

        for (int k = 0; k <= 512; ++k)
        {
            // The DC and Nyquist bins of a real signal carry no imaginary part, so only their real
            // part is scaled.
            fftBuf[2 * k] *= smoothGain[k];

            if (k > 0 && k < 512)
                fftBuf[2 * k + 1] *= smoothGain[k];
        }

        fft.performRealOnlyInverseTransform (fftBuf);

        for (int i = 0; i < 1024; ++i)
            if (writePos + i >= latencySamples)
                outAccum[c][(writePos + i) & 4095] += window (i) * fftBuf[i] * 0.6666667f;
    }

    // 10.
    writePos += 256;
}
