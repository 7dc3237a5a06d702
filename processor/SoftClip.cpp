#include "processor/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace
{
    // tanh |x| = E / (E + 2) with E = expm1 (2 |x|). E comes from a Taylor series at a 64th of
    // the argument, where ten terms leave a relative error near 2e-13, then six doublings
    // expm1 (2y) = expm1 (y) (expm1 (y) + 2), each at most doubling the relative error. Neither
    // step subtracts nearby values, so small arguments keep their full relative accuracy.
    constexpr int numDoublings = 6;
    constexpr double reduction = 1.0 / (1 << numDoublings);

    // Beyond this tanh rounds to 1 in single precision; clamping keeps E finite.
    constexpr double saturation = 10.0;

    inline double expm1Reduced (double y) noexcept
    {
        // The Taylor terms of expm1 up to y^10, by Horner's rule.
        constexpr double c2 = 1.0 / 2.0, c3 = c2 / 3.0, c4 = c3 / 4.0, c5 = c4 / 5.0, c6 = c5 / 6.0,
                         c7 = c6 / 7.0, c8 = c7 / 8.0, c9 = c8 / 9.0, c10 = c9 / 10.0;

        return y + y * (y * (c2 + y * (c3 + y * (c4 + y * (c5 + y * (c6 + y * (c7 + y * (c8 + y * (c9 + y * c10)))))))));
    }
}

float SoftClip::tanh (float x) noexcept
{
    const auto magnitude = std::min (std::abs ((double) x), saturation);
    auto e = expm1Reduced (2.0 * magnitude * reduction);

    // Written out, so that nothing stands between the samples and the vector code.
    e = e * (e + 2.0);
    e = e * (e + 2.0);
    e = e * (e + 2.0);
    e = e * (e + 2.0);
    e = e * (e + 2.0);
    e = e * (e + 2.0);
    static_assert (numDoublings == 6);

    return (float) std::copysign (e / (e + 2.0), (double) x);
}

void SoftClip::apply (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = SoftClip::tanh (samples[i]);
}
