/*
 * Gives tests read access to a SpectralCleaner's private state: its applied gains, a copy of its
 * noise floors, and one check that every float in its working arrays, its level tracker and its
 * atomic reduction readings is finite.
 */
#pragma once

#include "processor/SpectralCleaner.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

/** Read access to the cleaner's private state: the gains it applies, and whether every
    buffer and estimator holds finite values. */
struct SpectralCleanerTestAccess
{
    // Points into the cleaner itself, so it stays valid only while that cleaner lives.
    static const float* gains (const SpectralCleaner& cleaner) noexcept  { return cleaner.smoothGain; }

    static std::vector<float> noiseFloors (const SpectralCleaner& cleaner)
    {
        // A copy, so later processing does not change what the test holds.
        return { std::begin (cleaner.noiseFloor), std::end (cleaner.noiseFloor) };
    }

    static bool statesFinite (const SpectralCleaner& c) noexcept
    {
        const auto finite = [] (const float* begin, const float* end)
        {
            return std::all_of (begin, end, [] (float v) { return std::isfinite (v); });
        };

        // Needs a fixed-size array member, since sizeof must give the whole array's bytes; each
        // element is then read as consecutive floats.
        const auto allFinite = [&finite] (const auto& array)
        {
            constexpr auto numBytes = sizeof (array);   // complex arrays hold two floats per element
            constexpr auto numFloats = numBytes / sizeof (float);
            const auto* first = reinterpret_cast<const float*> (&array);
            return finite (first, first + numFloats);
        };

        // Stops at the first array holding a NaN or infinity.
        return allFinite (c.frame) && allFinite (c.fifo) && allFinite (c.outAccum) && allFinite (c.packed)
            && allFinite (c.spectrum) && allFinite (c.mag) && allFinite (c.noiseFloor) && allFinite (c.peakEnv)
            && allFinite (c.rawGain) && allFinite (c.peakRatio) && allFinite (c.echoGain)
            && allFinite (c.smoothGain) && allFinite (c.bandState) && std::isfinite (c.levelTracker)
            && std::all_of (std::begin (c.reductionDb), std::end (c.reductionDb),
                            [] (const auto& v) { return std::isfinite (v.load()); });
    }
};
