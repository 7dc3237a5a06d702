#pragma once

/** The voice chain's safety limiter: tanh of every sample of a run, in place.

    The C library's tanhf costs more than the rest of the chain together and works one sample
    at a time. This evaluates tanh in double precision with a relative error below 1e-10 and
    rounds to single precision, so each result is the correctly rounded tanh or, rarely, its
    neighbour one unit in the last place away: the same as the library's within its own
    accuracy. It has no branches, so the compiler runs it on whole vectors of samples.
*/
namespace SoftClip
{
    float tanh (float x) noexcept;

    void apply (float* samples, int numSamples) noexcept;
}
