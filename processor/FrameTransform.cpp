#include "processor/FrameTransform.h"

#include <algorithm>

void FrameTransform::forward (const Complex* in, Complex* out) const noexcept
{
    fft.perform (in, out, false);
}

void FrameTransform::inverse (const Complex* in, Complex* out) const noexcept
{
    fft.perform (in, out, true);
}

void FrameTransform::forwardReal (const float* in, Complex* out) const noexcept
{
    // The framework's real transform works in place on twice the frame.
    auto* data = reinterpret_cast<float*> (out);
    std::copy (in, in + size, data);
    fft.performRealOnlyForwardTransform (data, true);
}

void FrameTransform::inverseReal (Complex* in, float* out) const noexcept
{
    auto* data = reinterpret_cast<float*> (in);
    fft.performRealOnlyInverseTransform (data);
    std::copy (data, data + size, out);
}
