#pragma once

#include <juce_dsp/juce_dsp.h>

#include "processor/RealFft.h"

#include <complex>
#include <cstddef>

/** The spectral cleaner's 1024-point transforms, run by the framework's FFT (its FFTW engine).

    Complex transforms work out of place; the real ones run as a complex transform of half the
    size. The forward directions are not scaled; the inverse directions are scaled by 1/1024,
    the framework's convention. Made outside the audio thread; running a transform takes no
    lock and touches no heap.
*/
class FrameTransform final
{
public:
    using Complex = std::complex<float>;

    static constexpr int order = 10;
    static constexpr int size = 1 << order;
    static constexpr std::size_t alignment = 64;

    FrameTransform() = default;

    /** Complex to complex, out of place; `in` is left as it was. */
    void forward (const Complex* in, Complex* out) const noexcept;
    void inverse (const Complex* in, Complex* out) const noexcept;

    /** 1024 real samples to bins 0..512; `in` is aligned for complex values and apart from `out`. */
    void forwardReal (const float* in, Complex* out) const noexcept  { real.forward (in, out); }

    /** Bins 0..512 back to 1024 real samples; overwrites `in`, which stays apart from `out`. */
    void inverseReal (Complex* in, float* out) const noexcept        { real.inverse (in, out); }

private:
    juce::dsp::FFT fft { order };
    RealFft real { order };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameTransform)
};
