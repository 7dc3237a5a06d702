#pragma once

#include "processor/SonvaleVoiceProcessor.h"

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
