#pragma once

#include <complex>
#include <cstddef>

/** The spectral cleaner's 1024-point transforms, run by FFTW on arrays aligned to `alignment`
    bytes. The framework's transform plans FFTW for arrays of any alignment, which shuts out
    FFTW's vector code and costs about four times as much per frame; these plans are made for
    aligned arrays and compute the same transforms.

    The plans are made once per process, on the first call of get(), and then shared: running
    a plan takes no lock and allocates nothing, on any thread. Neither direction is scaled.
*/
class FrameTransform final
{
public:
    using Complex = std::complex<float>;

    static constexpr int order = 10;
    static constexpr int size = 1 << order;
    static constexpr std::size_t alignment = 64;

    /** The shared plans. The first call makes them: call it outside the audio thread. */
    static const FrameTransform& get();

    /** Complex to complex, out of place; `in` is left as it was. */
    void forward (const Complex* in, Complex* out) const noexcept;
    void inverse (const Complex* in, Complex* out) const noexcept;

    /** 1024 real samples to bins 0..512. */
    void forwardReal (const float* in, Complex* out) const noexcept;

    /** Bins 0..512 back to 1024 real samples; overwrites `in`. */
    void inverseReal (Complex* in, float* out) const noexcept;

private:
    FrameTransform();
    ~FrameTransform();

    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    void* forwardRealPlan = nullptr;
    void* inverseRealPlan = nullptr;

    FrameTransform (const FrameTransform&) = delete;
    FrameTransform& operator= (const FrameTransform&) = delete;
};
