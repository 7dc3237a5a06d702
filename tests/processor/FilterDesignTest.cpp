/*
 * Checks the biquad designs against their known responses by evaluating each section's transfer
 * function on the unit circle at f0, DC and Nyquist, and checks their poles with the stability
 * triangle. Designs above the frequency limit are checked at the limit that limitDesignFrequency
 * returns, and the limit itself is checked to act only where it bites. It then traces Biquad's
 * transposed direct form II by hand and checks ChainLevels' dB conversions and envelope step.
 */
#include <gtest/gtest.h>

#include "processor/FilterDesign.h"

#include <cmath>
#include <complex>
#include <functional>

namespace
{
    constexpr double responseTolerance = 1e-9;   // relative, double-precision designs
    constexpr double pi = 3.141592653589793;

    /** |H| of a section at a frequency. */
    double magnitudeAt (const BiquadCoefficients& c, double sampleRate, double frequency)
    {
        // e^{-jω} for the frequency: 1 at DC and -1 at Nyquist, where the response becomes (b0 ±
        // b1 + b2) / (1 ± a1 + a2).
        const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);   // z^-1
        const auto z2 = z1 * z1;
        return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
    }

    double gainOf (double db)  { return std::pow (10.0, db / 20.0); }

    /** Both poles strictly inside the unit circle (the stability triangle). */
    bool isStable (const BiquadCoefficients& c)
    {
        // For a monic second-order denominator both roots lie inside the unit circle exactly when
        // |a2| < 1 and |a1| < 1 + a2.
        return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
    }

    struct DesignCase
    {
        const char* name;
        std::function<BiquadCoefficients (double fs)> design;
        double f0;
        // Expected linear magnitudes: the high-pass with Q 0.71 has gain equal to Q at f0, the
        // band-pass peaks at 1, the peak filters reach their full gain at f0, and the shelves
        // reach half their dB gain there (1.75 of 3.5).
        double gainAtF0, gainAtDc, gainAtNyquist;   // linear
    };

    const DesignCase designCases[] {
        { "high-pass",       [] (double fs) { return makeHighPass (fs, 105.0, 0.71); },               105.0,  0.71,          0.0,          1.0 },
        { "band-pass",       [] (double fs) { return makeBandPass (fs, 6500.0, 0.8); },               6500.0, 1.0,           0.0,          0.0 },
        { "peak cut",        [] (double fs) { return makePeakFilter (fs, 300.0, 1.1, -6.0); },        300.0,  gainOf (-6.0), 1.0,          1.0 },
        { "peak boost",      [] (double fs) { return makePeakFilter (fs, 3500.0, 0.9, 4.5); },        3500.0, gainOf (4.5),  1.0,          1.0 },
        { "high shelf up",   [] (double fs) { return makeHighShelf (fs, 11000.0, 0.71, 3.5); },       11000.0, gainOf (1.75), 1.0,         gainOf (3.5) },
        { "high shelf down", [] (double fs) { return makeHighShelf (fs, 5500.0, 0.8, -14.0); },       5500.0, gainOf (-7.0), 1.0,          gainOf (-14.0) },
    };

    TEST (FilterDesign, DesignsMatchTheirAnalyticResponses)
    {
        for (const auto& testCase : designCases)
        {
            for (const double fs : { 16000.0, 44100.0, 48000.0, 96000.0 })
            {
                SCOPED_TRACE (std::string (testCase.name) + " at " + std::to_string (fs));
                const auto c = testCase.design (fs);
                // Above the design limit the section sits at the limit instead.
                const auto f0 = FilterDesign::limitDesignFrequency (fs, testCase.f0);

                EXPECT_NEAR (magnitudeAt (c, fs, f0), testCase.gainAtF0, responseTolerance);
                EXPECT_NEAR (magnitudeAt (c, fs, 0.0), testCase.gainAtDc, responseTolerance);
                EXPECT_NEAR (magnitudeAt (c, fs, fs * 0.5), testCase.gainAtNyquist, responseTolerance);
                EXPECT_TRUE (isStable (c));
            }
        }
    }

    TEST (FilterDesign, FrequenciesAreLimitedBelowNyquist)
    {
        struct Case { double fs, f0, expected; };

        // Each limited case is 0.45 × fs: 3600 of 8000, 7200 of 16000, 9922.5 of 22050; 6500 at 16
        // kHz and 11000 at 44.1 kHz lie below it and pass unchanged.
        for (const auto& c : { Case { 8000.0, 5500.0, 3600.0 },
                               Case { 16000.0, 11000.0, 7200.0 },
                               Case { 16000.0, 6500.0, 6500.0 },
                               Case { 22050.0, 11000.0, 9922.5 },
                               Case { 44100.0, 11000.0, 11000.0 } })
        {
            EXPECT_DOUBLE_EQ (FilterDesign::limitDesignFrequency (c.fs, c.f0), c.expected) << c.fs << " " << c.f0;
        }

        // The limit changes the design only where it bites.
        const auto limited = makeHighShelf (16000.0, 11000.0, 0.71, 3.5);
        const auto atLimit = makeHighShelf (16000.0, 7200.0, 0.71, 3.5);
        // Exact equality: a frequency above the limit is replaced by the limit before any
        // coefficient is computed.
        EXPECT_EQ (limited.b0, atLimit.b0);
        EXPECT_EQ (limited.a1, atLimit.a1);
        EXPECT_EQ (limited.a2, atLimit.a2);
    }

    TEST (FilterDesign, DesignsStayStableForAnyFrequencyAtLowRates)
    {
        for (const double fs : { 8000.0, 11025.0, 16000.0, 22050.0 })
        {
            // Ratios of 0.5 and above put f0 at or past Nyquist; every design must still return
            // stable coefficients.
            for (const double ratio : { 0.3, 0.45, 0.5, 0.6, 1.0, 1.5 })
            {
                const auto f0 = fs * ratio;
                SCOPED_TRACE (std::to_string (fs) + " Hz, f0 " + std::to_string (f0));

                EXPECT_TRUE (isStable (makeHighPass (fs, f0, 0.71)));
                EXPECT_TRUE (isStable (makeBandPass (fs, f0, 0.8)));
                EXPECT_TRUE (isStable (makePeakFilter (fs, f0, 0.9, 4.5)));
                EXPECT_TRUE (isStable (makePeakFilter (fs, f0, 1.1, -6.0)));
                EXPECT_TRUE (isStable (makeHighShelf (fs, f0, 0.71, 3.5)));
                EXPECT_TRUE (isStable (makeHighShelf (fs, f0, 0.8, -14.0)));
            }
        }
    }

    TEST (FilterDesign, ShelfOfZeroDecibelsIsExactlyTheIdentity)
    {
        // Negative zero, so a sign kept from the dB value cannot turn the identity into a
        // different section.
        const auto c = makeHighShelf (48000.0, 5500.0, 0.8, -0.0);

        EXPECT_EQ (c.b0, 1.0);
        // With b1 = a1 and b2 = a2, and b0 = a0 = 1, numerator and denominator match, so the
        // section passes every input exactly.
        EXPECT_EQ (c.b1, c.a1);
        EXPECT_EQ (c.b2, c.a2);

        Biquad section;
        section.setCoefficients (c);

        for (const float x : { 0.5f, -1.0f, 0.123456f, 1.0e-3f })
            EXPECT_EQ (section.process (x), x);
    }

    TEST (FilterDesign, SectionRunsTransposedDirectFormTwoAndKeepsStateOnRedesign)
    {
        Biquad section;
        // Coefficients in the order b0, b1, b2, a1, a2, as used by the hand trace below.
        section.setCoefficients ({ 0.5, 0.25, 0.125, -0.5, 0.25 });

        // y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y, worked by hand.
        EXPECT_EQ (section.process (1.0f), 0.5f);     // z1 = 0.25 + 0.25 = 0.5, z2 = 0.125 - 0.125 = 0
        EXPECT_EQ (section.process (0.0f), 0.5f);     // z1 = 0.25 + 0 = 0.25, z2 = -0.125
        EXPECT_EQ (section.z1, 0.25);
        EXPECT_EQ (section.z2, -0.125);

        // New coefficients keep z1 and z2, so the next output still comes from the stored 0.25.
        section.setCoefficients ({});
        EXPECT_EQ (section.z1, 0.25);
        EXPECT_EQ (section.process (0.0f), 0.25f);

        section.clearState();
        // With the state cleared the output is b0 × x, so 0.75 shows the default coefficients pass
        // the input unchanged.
        EXPECT_EQ (section.process (0.75f), 0.75f);
    }

    TEST (ChainLevels, LevelsAndGains)
    {
        using namespace ChainLevels;
        constexpr float dbTolerance = 1e-5f;

        struct LevelCase { double envelope; float expectedDb; };

        for (const auto& c : { LevelCase { 1.0, 0.0f }, LevelCase { 0.1, -20.0f }, LevelCase { 1e-4, -80.0f },
                               LevelCase { 1e-9, -90.0f }, LevelCase { 0.0, -90.0f }, LevelCase { -0.5, -90.0f } })
        {
            EXPECT_NEAR (levelDb (c.envelope), c.expectedDb, dbTolerance) << c.envelope;
        }

        struct GainCase { float db, expected; };

        for (const auto& c : { GainCase { 0.0f, 1.0f }, GainCase { -20.0f, 0.1f }, GainCase { 20.0f, 10.0f },
                               GainCase { -99.9f, 1.0116e-5f }, GainCase { -100.0f, 0.0f }, GainCase { -140.0f, 0.0f } })
        {
            EXPECT_NEAR (gainFromDb (c.db), c.expected, c.expected * 1e-4f) << c.db;
        }
    }

    TEST (ChainLevels, EnvelopeUsesAttackWhileRisingAndReleaseOtherwise)
    {
        using namespace ChainLevels;
        constexpr double tolerance = 1e-12;
        const auto oneTimeConstant = 1.0 - std::exp (-1.0);

        // dt equal to the attack time: the envelope covers 1 - 1/e of the way up.
        EXPECT_NEAR (envelopeStep (0.0, 1.0, 0.01, 0.01, 1.0), oneTimeConstant, tolerance);
        // Falling, the release time applies.
        EXPECT_NEAR (envelopeStep (1.0, 0.0, 1.0, 0.01, 1.0), 1.0 - oneTimeConstant, tolerance);
        // Envelope equal to its input stays exactly where it is, in neither direction.
        EXPECT_EQ (envelopeStep (0.5, 0.5, 0.01, 0.01, 1.0), 0.5);
    }
}
