/*
 * Each design takes cos w0 and alpha from makeAngle, builds six raw coefficients and passes them
 * to normalise, which divides out a0. The high shelf goes through highShelfFor, so a kept Angle
 * serves redesigns that change only the gain. On the level side, envelopeStep picks a time
 * constant, smoothTowards turns it into a share and stepBy moves by that share.
 */
#include "processor/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Takes a0 first, then b0, b1, b2, a1 and a2 in the order BiquadCoefficients stores them.
    BiquadCoefficients normalise (double a0, double b0, double b1, double b2, double a1, double a2) noexcept
    {
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    /** The amplitude of the peaking and shelving forms, 10^(dB/40). */
    double shelfAmplitude (double gainDb) noexcept
    {
        // For example, +6 dB gives 10^0.15, about 1.41.
        return std::pow (10.0, gainDb / 40.0);
    }
}

//==============================================================================
double FilterDesign::limitDesignFrequency (double sampleRate, double frequency) noexcept
{
    // At 44100 Hz the limit is 19845 Hz, so a 22000 Hz design is built at 19845 Hz.
    return std::min (frequency, maxDesignFrequencyRatio * sampleRate);
}

FilterDesign::Angle FilterDesign::makeAngle (double sampleRate, double frequency, double q) noexcept
{
    const auto w0 = twoPi * limitDesignFrequency (sampleRate, frequency) / sampleRate;
    // alpha divides by 2q, so q must be non-zero.
    return { std::cos (w0), std::sin (w0) / (2.0 * q) };
}

BiquadCoefficients FilterDesign::highShelfFor (const Angle& angle, double gainDb) noexcept
{
    // At 0 dB, a is 1 and each numerator term equals its denominator term, so the section passes
    // audio unchanged.
    const auto a = shelfAmplitude (gainDb);
    const auto cs = angle.cs;
    const auto beta = 2.0 * std::sqrt (a) * angle.alpha;

    return normalise ((a + 1.0) - (a - 1.0) * cs + beta,
                      a * ((a + 1.0) + (a - 1.0) * cs + beta),
                      -2.0 * a * ((a - 1.0) + (a + 1.0) * cs),
                      a * ((a + 1.0) + (a - 1.0) * cs - beta),
                      2.0 * ((a - 1.0) - (a + 1.0) * cs),
                      (a + 1.0) - (a - 1.0) * cs - beta);
}

//==============================================================================
BiquadCoefficients makeHighPass (double sampleRate, double frequency, double q) noexcept
{
    const auto [cs, alpha] = FilterDesign::makeAngle (sampleRate, frequency, q);

    return normalise (1.0 + alpha,
                      (1.0 + cs) * 0.5, -(1.0 + cs), (1.0 + cs) * 0.5,
                      -2.0 * cs, 1.0 - alpha);
}

BiquadCoefficients makeBandPass (double sampleRate, double frequency, double q) noexcept
{
    const auto [cs, alpha] = FilterDesign::makeAngle (sampleRate, frequency, q);

    return normalise (1.0 + alpha,
                      alpha, 0.0, -alpha,
                      -2.0 * cs, 1.0 - alpha);
}

BiquadCoefficients makePeakFilter (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto [cs, alpha] = FilterDesign::makeAngle (sampleRate, frequency, q);
    const auto a = shelfAmplitude (gainDb);

    // Alpha is multiplied by a above and divided by a below, which sets the gain at f0 to a
    // squared, that is 10^(dB/20).
    return normalise (1.0 + alpha / a,
                      1.0 + alpha * a, -2.0 * cs, 1.0 - alpha * a,
                      -2.0 * cs, 1.0 - alpha / a);
}

BiquadCoefficients makeHighShelf (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    return FilterDesign::highShelfFor (FilterDesign::makeAngle (sampleRate, frequency, q), gainDb);
}

//==============================================================================
float ChainLevels::levelDb (double envelope) noexcept
{
    const auto e = static_cast<float> (envelope);
    // The envelope is narrowed to float first. Zero, negative and NaN envelopes all fail e > 0 and
    // give floorDb, and 0.000001 gives -120 dB, floored to -90.
    return e > 0.0f ? std::max (20.0f * std::log10 (e), floorDb) : floorDb;
}

float ChainLevels::gainFromDb (float db) noexcept
{
    // -100 dB itself gives 0, while -99 dB gives about 0.0000112.
    return db > silenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

double ChainLevels::smoothTowards (double value, double target, double dt, double tau) noexcept
{
    return stepBy (value, target, smoothingShare (dt, tau));
}

double ChainLevels::smoothingShare (double dt, double tau) noexcept
{
    // With dt equal to tau the share is 1 - e^-1, about 0.63.
    return 1.0 - std::exp (-dt / tau);
}

double ChainLevels::stepBy (double value, double target, double share) noexcept
{
    return value + share * (target - value);
}

double ChainLevels::envelopeStep (double envelope, double x, double dt, double attackSeconds, double releaseSeconds) noexcept
{
    // Only an x above the envelope uses the attack time; an equal or falling x uses release.
    return smoothTowards (envelope, x, dt, x > envelope ? attackSeconds : releaseSeconds);
}
