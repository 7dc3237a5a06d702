#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <cstddef>

/** The spectral cleaner's 1024-point transforms, run by the framework's FFT (its FFTW engine).

    Complex transforms work out of place; the real ones go through the caller's buffers. The
    forward directions are not scaled; the inverse directions are scaled by 1/1024, the
    framework's convention. Made outside the audio thread; running a transform takes no lock
    and allocates nothing.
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

    /** 1024 real samples to bins 0..512 (`out` holds `size` complex values). */
    void forwardReal (const float* in, Complex* out) const noexcept;

    /** Bins 0..512 back to 1024 real samples; overwrites `in` (which holds `size` complex values). */
    void inverseReal (Complex* in, float* out) const noexcept;

private:
    juce::dsp::FFT fft { order };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameTransform)
};
