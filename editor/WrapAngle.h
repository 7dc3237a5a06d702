#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** An ever-growing angle brought back into [0, 2 pi). Every drawing use of such an angle is
    periodic, and the framework's arc builder, which walks the angle in small float steps,
    never finishes an arc that starts near 2^20 rad. The wrap is done in double: a float 2 pi
    is off by enough to shift a large angle visibly. */
inline float wrapAngle (float angle)
{
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;
    auto wrapped = std::fmod ((double) angle, twoPi);

    if (wrapped < 0.0)
        wrapped += twoPi;

    return (float) wrapped;
}
