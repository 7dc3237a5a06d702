/*
 * Both directions run the same FFT object; passing true selects the scaled inverse.
 */
#include "processor/FrameTransform.h"

void FrameTransform::forward (const Complex* in, Complex* out) const noexcept
{
    fft.perform (in, out, false);
}

void FrameTransform::inverse (const Complex* in, Complex* out) const noexcept
{
    fft.perform (in, out, true);
}
