#pragma once

#include "processor/SonvaleVoiceProcessor.h"
#include "SpectralCleanerTestAccess.h"

#include <cmath>

/** Reaches the processor's private voice chain, so tests can drive it without the spectral
    cleaner (and its delay) in front and can look at its filters. */
struct ProcessorTestAccess
{
    static void prepareChain (SonvaleVoiceProcessor& p)  { p.prepareChain(); }

    static void processChain (SonvaleVoiceProcessor& p, juce::AudioBuffer<float>& buffer, int numChannels)
    {
        p.processChain (buffer, numChannels);
    }

    static float lastClarity (const SonvaleVoiceProcessor& p)  { return p.lastClarity; }
    static double deEssDb (const SonvaleVoiceProcessor& p)     { return p.deEssDb; }

    static const Biquad& clarityEq (const SonvaleVoiceProcessor& p, int stage, int channel)
    {
        return p.clarityEq[stage][channel];
    }

    static const Biquad& deEssShelf (const SonvaleVoiceProcessor& p, int channel)  { return p.deEssShelf[channel]; }
    static const Biquad& deEssDetector (const SonvaleVoiceProcessor& p)            { return p.deEssDetector; }

    /** True when every filter state, envelope, level, gain and published value of the cleaner
        and the chain is finite. */
    static bool statesFinite (const SonvaleVoiceProcessor& p)
    {
        bool finite = SpectralCleanerTestAccess::statesFinite (p.cleaner);

        forEachSection (p, [&finite] (const Biquad& b) { finite = finite && std::isfinite (b.z1) && std::isfinite (b.z2); });

        for (const auto v : { p.bandEnv, p.fullEnv, p.deEssDb, p.punchEnv, p.punchGrDb, p.levelerDb, p.levelerEnv,
                              (double) p.outputGain.getCurrentValue(), (double) p.outputRms.load(),
                              (double) p.outputPeakLeft.load(), (double) p.outputPeakRight.load(),
                              (double) p.deEssReductionDb.load(), (double) p.punchReductionDb.load(),
                              (double) p.levelerGainDb.load(), p.deEssAngle.cs, p.deEssAngle.alpha,
                              p.fullBlockShares.full.attack, p.fullBlockShares.full.release,
                              p.fullBlockShares.levelerOn, p.fullBlockShares.levelerOff })
            finite = finite && std::isfinite (v);

        return finite;
    }

    /** Every section of the chain, clarity stages first. */
    template <typename Fn>
    static void forEachSection (const SonvaleVoiceProcessor& p, Fn&& fn)
    {
        for (auto& stage : p.clarityEq)
            for (auto& section : stage)
                fn (section);

        fn (p.deEssDetector);

        for (auto& section : p.deEssShelf)
            fn (section);
    }
};
