#pragma once

#include "processor/Biquad.h"

/** Second-order designs (RBJ cookbook forms) and the small level laws of the voice chain.

    Every design is a pure function of its arguments and works in double precision. Design
    frequencies are first limited to maxDesignFrequencyRatio times the sample rate, so a section
    designed for a frequency at or above Nyquist (the fixed voice frequencies at low host rates)
    stays a stable filter at the top of the band instead of blowing up.
*/
namespace FilterDesign
{
    /** 2 pi, spelled out so every design rounds the same way. */
    inline constexpr double twoPi = 6.283185307179586;

    /** The highest design frequency, as a fraction of the sample rate. */
    inline constexpr double maxDesignFrequencyRatio = 0.45;

    /** Limits a design frequency to maxDesignFrequencyRatio times the sample rate. */
    double limitDesignFrequency (double sampleRate, double frequency) noexcept;

    /** The trigonometric part of a design, shared by every form: cos w0 and alpha = sin w0 / 2Q,
        with w0 = 2 pi f0 / fs after the frequency limit. Worth keeping when only the gain of a
        section changes. */
    struct Angle
    {
        double cs = 1.0;
        double alpha = 0.0;
    };

    Angle makeAngle (double sampleRate, double frequency, double q) noexcept;

    /** High shelf of gainDb above the corner for a precomputed angle. */
    BiquadCoefficients highShelfFor (const Angle& angle, double gainDb) noexcept;
}

/** Second-order high-pass at f0 with quality q. */
BiquadCoefficients makeHighPass (double sampleRate, double frequency, double q) noexcept;

/** Band-pass at f0 with quality q and a peak gain of 0 dB. */
BiquadCoefficients makeBandPass (double sampleRate, double frequency, double q) noexcept;

/** Peaking equaliser: gainDb at f0, unity far from it. */
BiquadCoefficients makePeakFilter (double sampleRate, double frequency, double q, double gainDb) noexcept;

/** High shelf: unity at DC, gainDb towards Nyquist, half the gain (in dB) at the corner. */
BiquadCoefficients makeHighShelf (double sampleRate, double frequency, double q, double gainDb) noexcept;

//==============================================================================
/** Level laws of the chain's detectors, all in single precision. */
namespace ChainLevels
{
    /** Floor of every detector level in dB. */
    inline constexpr float floorDb = -90.0f;

    /** Gains at or below this level are silence. */
    inline constexpr float silenceDb = -100.0f;

    /** Level of an envelope in dB, floored at floorDb (also for zero or negative envelopes). */
    float levelDb (double envelope) noexcept;

    /** Linear gain of a level in dB; silenceDb and below give 0. */
    float gainFromDb (float db) noexcept;

    /** One-pole envelope step over dt seconds towards x: attack time while x rises above the
        envelope, release time otherwise. */
    double envelopeStep (double envelope, double x, double dt, double attackSeconds, double releaseSeconds) noexcept;

    /** One-pole step of a value over dt seconds towards a target with time constant tau. */
    double smoothTowards (double value, double target, double dt, double tau) noexcept;

    /** The share of the way such a step moves, 1 - exp (-dt / tau): worth keeping when dt and
        tau stay the same from step to step. */
    double smoothingShare (double dt, double tau) noexcept;

    /** The step for a share worked out beforehand. */
    double stepBy (double value, double target, double share) noexcept;
}
