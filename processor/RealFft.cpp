#include "processor/RealFft.h"

#include <cmath>

namespace
{
    // Written out, so that no product takes the C library's checks for infinite parts.
    inline RealFft::Complex times (RealFft::Complex a, RealFft::Complex b) noexcept
    {
        return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }

    /** a times i. */
    inline RealFft::Complex turnedLeft (RealFft::Complex a) noexcept  { return { -a.imag(), a.real() }; }
}

RealFft::RealFft (int order)
    : size (1 << order), half (size / 2), halfFft (order - 1), twiddles ((size_t) (size / 4 + 1))
{
    for (size_t k = 0; k < twiddles.size(); ++k)
    {
        const auto angle = -juce::MathConstants<double>::twoPi * (double) k / (double) size;
        twiddles[k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }
}

// With z[n] = x[2n] + i x[2n+1] and Z its transform of half the size, the spectra of the even
// and the odd samples are E_k = (Z_k + conj Z_(h-k)) / 2 and O_k = (Z_k - conj Z_(h-k)) / 2i,
// and X_k = E_k + W^k O_k with W = e^(-2 pi i / size). Bin h - k takes conj (E_k - W^k O_k),
// since W^(h-k) = -conj W^k: each twiddle serves a pair of bins.
void RealFft::forward (const float* in, Complex* out) const noexcept
{
    halfFft.perform (reinterpret_cast<const Complex*> (in), out, false);

    const auto z0 = out[0];
    out[0] = { z0.real() + z0.imag(), 0.0f };
    out[half] = { z0.real() - z0.imag(), 0.0f };

    for (int k = 1; k <= half / 2; ++k)
    {
        const auto zk = out[k];
        const auto mirror = std::conj (out[half - k]);
        const auto even = (zk + mirror) * 0.5f;
        const auto odd = turnedLeft (mirror - zk) * 0.5f;   // (zk - mirror) / 2i
        const auto turned = times (twiddles[(size_t) k], odd);

        out[k] = even + turned;
        out[half - k] = std::conj (even - turned);
    }
}

// The same steps backwards: E_k = (X_k + conj X_(h-k)) / 2, O_k = (X_k - conj X_(h-k)) conj W^k / 2,
// Z_k = E_k + i O_k and Z_(h-k) = conj E_k + i conj O_k. The inverse transform of half the
// size, scaled by 2 / size, then gives the even and odd samples back.
void RealFft::inverse (Complex* in, float* out) const noexcept
{
    const auto first = in[0].real(), last = in[half].real();
    in[0] = { (first + last) * 0.5f, (first - last) * 0.5f };

    for (int k = 1; k <= half / 2; ++k)
    {
        const auto xk = in[k];
        const auto mirror = std::conj (in[half - k]);
        const auto even = (xk + mirror) * 0.5f;
        const auto odd = times (xk - mirror, std::conj (twiddles[(size_t) k])) * 0.5f;

        in[k] = even + turnedLeft (odd);
        in[half - k] = std::conj (even) + turnedLeft (std::conj (odd));
    }

    halfFft.perform (in, reinterpret_cast<Complex*> (out), true);
}
