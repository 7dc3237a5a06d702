#include "editor/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double lowestHz = 20.0;
    constexpr double decadesShown = 3.0;                 // 20 Hz to 20 kHz
    constexpr double tiltPivotHz = 1000.0;
    constexpr double tiltDbPerOctave = 4.5;
    constexpr double lowGroupTopHz = 120.0;
    constexpr double midGroupTopHz = 2000.0;

    // An on-bin sine of amplitude A has magnitude A * fftSize / 2 after the normalised window.
    constexpr float magnitudeScale = 2.0f / (float) SpectrumAnalyser::fftSize;

    constexpr float bandRise = 0.6f;
    constexpr float bandFall = 0.12f;
    constexpr float energyRise = 0.5f;
    constexpr float energyFall = 0.08f;
    constexpr float silentBandDb = -100.0f;              // at or below this a band adds no energy

    double bandEdgeHz (int edge) noexcept
    {
        return lowestHz * std::pow (10.0, decadesShown * edge / SpectrumAnalyser::numBands);
    }

    float smoothed (float current, float target, float rise, float fall) noexcept
    {
        return current + (target - current) * (target > current ? rise : fall);
    }

    int clampedBin (double position) noexcept
    {
        // Clamped before the conversion, so any sample rate maps to a valid bin.
        return (int) juce::jlimit ((double) SpectrumAnalyser::firstBin, (double) SpectrumAnalyser::lastBin, position);
    }
}

SpectrumAnalyser::SpectrumAnalyser()
    : fft (fftOrder),
      window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f)
{
    bandsDb.fill (startDb);
}

double SpectrumAnalyser::bandLowHz (int band) noexcept     { return bandEdgeHz (band); }
double SpectrumAnalyser::bandHighHz (int band) noexcept    { return bandEdgeHz (band + 1); }
double SpectrumAnalyser::bandCentreHz (int band) noexcept  { return std::sqrt (bandLowHz (band) * bandHighHz (band)); }

float SpectrumAnalyser::bandTiltDb (int band) noexcept
{
    return (float) tiltDbPerOctave * (float) std::log2 (bandCentreHz (band) / tiltPivotHz);
}

SpectrumAnalyser::BinRange SpectrumAnalyser::binRange (int band, double sampleRate) noexcept
{
    const auto binWidth = sampleRate * std::exp2 (-fftOrder);
    const auto first = clampedBin (std::trunc (bandLowHz (band) / binWidth));
    const auto last = clampedBin (std::ceil (bandHighHz (band) / binWidth));
    return { first, juce::jmax (first, last) };
}

void SpectrumAnalyser::update (const ScopeRing& ring, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    // The write index once, then the fftSize samples written before it, oldest first.
    const auto end = (int) ring.writePos.load (std::memory_order_relaxed);

    for (int k = 0; k < fftSize; ++k)
        timeData[(size_t) k] = ring.sample (end - fftSize + k);

    window.multiplyWithWindowingTable (timeData.data(), (size_t) fftSize);
    fft.forward (timeData.data(), spectrum.data());

    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::abs (spectrum[k]);

    float lowPeak = 0.0f, midPeak = 0.0f, highPeak = 0.0f;

    for (int i = 0; i < numBands; ++i)
    {
        const auto bins = binRange (i, sampleRate);
        float magnitude = 0.0f;

        for (int k = bins.first; k <= bins.last; ++k)
            magnitude = juce::jmax (magnitude, magnitudes[(size_t) k]);

        magnitude *= magnitudeScale;

        // The input ring carries the host's raw input: an infinite or NaN sample must not
        // leave a band non-finite once it has left the window, so it reads as the floor.
        const auto level = std::isfinite (magnitude) ? juce::jmax (floorDb, 20.0f * std::log10 (magnitude))
                                                     : floorDb;
        const auto target = level + bandTiltDb (i);

        auto next = smoothed (bandsDb[(size_t) i], target, bandRise, bandFall);

        if (! std::isfinite (next))
            next = target;

        bandsDb[(size_t) i] = next;

        const auto linear = next > silentBandDb ? std::pow (10.0f, next * 0.05f) : 0.0f;
        const auto centre = bandCentreHz (i);
        auto& peak = centre < lowGroupTopHz ? lowPeak : (centre < midGroupTopHz ? midPeak : highPeak);
        peak = juce::jmax (peak, linear);
    }

    lowEnergy = smoothed (lowEnergy, lowPeak, energyRise, energyFall);
    midEnergy = smoothed (midEnergy, midPeak, energyRise, energyFall);
    highEnergy = smoothed (highEnergy, highPeak, energyRise, energyFall);
}
