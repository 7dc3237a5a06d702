#pragma once

#include <juce_dsp/juce_dsp.h>

#include "processor/RealFft.h"
#include "processor/ScopeRing.h"

#include <array>

/** Spectrum of one display ring for the editor: 240 log-spaced bands from 20 Hz to 20 kHz,
    tilted by +4.5 dB per octave about 1 kHz and smoothed with a fast rise and a slow fall,
    plus the smoothed peak level of a low, a middle and a high group of bands.

    Message thread only. The transform engine and the window table are made in the
    constructor; update() allocates nothing.
*/
class SpectrumAnalyser final
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 240;
    static constexpr int firstBin = 1;                  // DC is never shown
    static constexpr int lastBin = fftSize / 2 - 1;
    static constexpr float startDb = -120.0f;
    static constexpr float floorDb = -140.0f;

    SpectrumAnalyser();

    /** Analyses the newest fftSize samples of the ring, taken at sampleRate Hz, and moves the
        band levels and energies one step. A rate of 0 or below changes nothing. */
    void update (const ScopeRing& ring, double sampleRate) noexcept;

    //==============================================================================
    /** Band edges and centre in Hz; the grid is fixed whatever the sample rate. */
    static double bandLowHz (int band) noexcept;
    static double bandHighHz (int band) noexcept;
    static double bandCentreHz (int band) noexcept;

    /** The band's tilt in dB: +4.5 dB per octave of its centre above 1 kHz. */
    static float bandTiltDb (int band) noexcept;

    /** The transform bins whose largest magnitude gives the band's level (inclusive). */
    struct BinRange
    {
        int first, last;
    };

    static BinRange binRange (int band, double sampleRate) noexcept;

    //==============================================================================
    /** Smoothed, tilted level of each band in dB; index 0 is the lowest band. */
    std::array<float, numBands> bandsDb;

    /** Smoothed linear peak levels (1.0 = 0 dB) of the bands centred below 120 Hz, from
        120 Hz to below 2 kHz, and from 2 kHz up. */
    float lowEnergy = 0.0f;
    float midEnergy = 0.0f;
    float highEnergy = 0.0f;

private:
    RealFft fft;
    juce::dsp::WindowingFunction<float> window;
    alignas (RealFft::Complex) std::array<float, fftSize> timeData {};
    std::array<RealFft::Complex, fftSize / 2 + 1> spectrum {};
    std::array<float, fftSize / 2 + 1> magnitudes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};
