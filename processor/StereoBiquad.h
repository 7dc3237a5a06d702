#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/Biquad.h"

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>

/** Two Biquad sections with the same coefficients, one per channel, stepped together: left
    in the low half and right in the high half of each SSE2 register. Every operation is the
    one Biquad::process performs, in double precision and in the same order, so each channel
    comes out the same to the last bit; the pair just shares the instructions.

    Loads both sections' state on construction; store() writes it back.
*/
class StereoBiquad final
{
public:
    /** A sample of each channel, held in double precision. */
    using Pair = __m128d;

    StereoBiquad (Biquad& leftSection, Biquad& rightSection) noexcept
        : left (leftSection), right (rightSection),
          b0 (_mm_set1_pd (left.b0)), b1 (_mm_set1_pd (left.b1)), b2 (_mm_set1_pd (left.b2)),
          a1 (_mm_set1_pd (left.a1)), a2 (_mm_set1_pd (left.a2)),
          z1 (_mm_set_pd (right.z1, left.z1)), z2 (_mm_set_pd (right.z2, left.z2))
    {
        jassert (left.b0 == right.b0 && left.b1 == right.b1 && left.b2 == right.b2
                 && left.a1 == right.a1 && left.a2 == right.a2);
    }

    /** One step; the result is rounded to single precision, as Biquad::process returns it. */
    Pair process (Pair x) noexcept
    {
        const auto y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return _mm_cvtps_pd (_mm_cvtpd_ps (y));
    }

    void store() noexcept
    {
        _mm_storel_pd (&left.z1, z1);
        _mm_storeh_pd (&right.z1, z1);
        _mm_storel_pd (&left.z2, z2);
        _mm_storeh_pd (&right.z2, z2);
    }

    static Pair load (float l, float r) noexcept    { return _mm_set_pd (r, l); }

    static void store (Pair p, float& l, float& r) noexcept
    {
        const auto f = _mm_cvtpd_ps (p);
        l = _mm_cvtss_f32 (f);
        r = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
    }

private:
    Biquad& left;
    Biquad& right;
    Pair b0, b1, b2, a1, a2, z1, z2;

    JUCE_DECLARE_NON_COPYABLE (StereoBiquad)
};
#endif
