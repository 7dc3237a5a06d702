#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

/** The transform of a real signal of 2^order samples, run as the framework's complex FFT of
    half that size.

    The even samples travel as the real parts and the odd samples as the imaginary parts of one
    complex signal; its transform is split into the two halves' spectra, which one twiddle per
    bin joins into the real signal's spectrum (and the reverse on the way back). The
    framework's own real-only transforms are planned in place, and with its FFTW engine such a
    plan takes a scratch buffer from the heap on every run; the complex transforms here run out
    of place and take nothing.

    Bins 0 to size / 2 are produced and read; the forward direction is not scaled, the inverse
    is scaled by 1 / size, so one after the other gives the signal back. Made outside the audio
    thread; running a transform takes no lock and touches no heap.
*/
class RealFft final
{
public:
    using Complex = std::complex<float>;

    explicit RealFft (int order);

    int getSize() const noexcept  { return size; }

    /** `size` real samples to bins 0..size/2 of their spectrum. `in` must be aligned for
        complex values and must not overlap `out`, which holds size/2 + 1 values. */
    void forward (const float* in, Complex* out) const noexcept;

    /** Bins 0..size/2 back to `size` real samples; the imaginary parts of bins 0 and size/2
        are ignored. Overwrites `in`; `out` must be aligned for complex values and must not
        overlap `in`. */
    void inverse (Complex* in, float* out) const noexcept;

private:
    int size, half;
    juce::dsp::FFT halfFft;
    std::vector<Complex> twiddles;   // e^(-2 pi i k / size) for k = 0..size/4

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealFft)
};
