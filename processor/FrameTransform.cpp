#include "processor/FrameTransform.h"

#include <fftw3.h>

namespace
{
    fftwf_complex* asFftw (const std::complex<float>* data) noexcept
    {
        // Same layout; FFTW takes non-const pointers even where it only reads.
        return reinterpret_cast<fftwf_complex*> (const_cast<std::complex<float>*> (data));
    }

    fftwf_plan asPlan (void* plan) noexcept
    {
        return static_cast<fftwf_plan> (plan);
    }

    /** Aligned scratch for planning; FFTW_ESTIMATE plans without touching it. */
    struct PlanningArrays
    {
        PlanningArrays()
            : a (fftwf_alloc_complex (FrameTransform::size)),
              b (fftwf_alloc_complex (FrameTransform::size)),
              real (fftwf_alloc_real (FrameTransform::size))
        {
        }

        ~PlanningArrays()
        {
            fftwf_free (a);
            fftwf_free (b);
            fftwf_free (real);
        }

        fftwf_complex* a;
        fftwf_complex* b;
        float* real;
    };
}

const FrameTransform& FrameTransform::get()
{
    static const FrameTransform plans;
    return plans;
}

FrameTransform::FrameTransform()
{
    // Planned by estimate, so the choice of algorithm (and with it every rounding) is the same
    // on every run.
    PlanningArrays arrays;
    forwardPlan = fftwf_plan_dft_1d (size, arrays.a, arrays.b, FFTW_FORWARD, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_1d (size, arrays.a, arrays.b, FFTW_BACKWARD, FFTW_ESTIMATE);
    forwardRealPlan = fftwf_plan_dft_r2c_1d (size, arrays.real, arrays.a, FFTW_ESTIMATE);
    inverseRealPlan = fftwf_plan_dft_c2r_1d (size, arrays.a, arrays.real, FFTW_ESTIMATE);
}

FrameTransform::~FrameTransform()
{
    for (auto* plan : { forwardPlan, inversePlan, forwardRealPlan, inverseRealPlan })
        fftwf_destroy_plan (asPlan (plan));
}

void FrameTransform::forward (const Complex* in, Complex* out) const noexcept
{
    fftwf_execute_dft (asPlan (forwardPlan), asFftw (in), asFftw (out));
}

void FrameTransform::inverse (const Complex* in, Complex* out) const noexcept
{
    fftwf_execute_dft (asPlan (inversePlan), asFftw (in), asFftw (out));
}

void FrameTransform::forwardReal (const float* in, Complex* out) const noexcept
{
    fftwf_execute_dft_r2c (asPlan (forwardRealPlan), const_cast<float*> (in), asFftw (out));
}

void FrameTransform::inverseReal (Complex* in, float* out) const noexcept
{
    fftwf_execute_dft_c2r (asPlan (inverseRealPlan), asFftw (in), out);
}
