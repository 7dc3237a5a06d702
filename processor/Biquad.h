#pragma once

/** Five normalised coefficients of one second-order section (a0 already divided out). */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** One second-order section in transposed direct form II: double coefficients and state,
    single-precision samples in and out. A new section is the identity. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    /** Installs a design; the state is kept so a redesign does not click. */
    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = c.b0; b1 = c.b1; b2 = c.b2; a1 = c.a1; a2 = c.a2;
    }

    void clearState() noexcept  { z1 = z2 = 0.0; }

    float process (float x) noexcept
    {
        const double in = x;
        const double y = b0 * in + z1;
        z1 = (b1 * in - a1 * y) + z2;
        z2 = b2 * in - a2 * y;
        return (float) y;
    }
};
