#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/SpectralCleaner.h"

#include <algorithm>

/** The delay that audio takes while the processing is switched off, so that it keeps the
    latency the host compensates: bypassed audio stays in time with processed audio and with
    the other tracks.

    A ring of exactly `length` samples per channel: reading a slot before it is written again
    gives the delay. It must see every block, processed or not, so that switching between the
    two continues the timeline with nothing skipped or repeated.

    Fixed arrays only; the audio thread calls write and delay, which never allocate, lock or wait.
*/
class BypassDelay final
{
public:
    /** Processed audio leaves the spectral cleaner this late; the voice chain adds nothing. */
    static constexpr int length = SpectralCleaner::latencySamples;
    static constexpr int maxChannels = SpectralCleaner::maxChannels;

    BypassDelay() = default;

    /** Outside the audio thread: silence in every slot. */
    void reset() noexcept
    {
        std::fill (&ring[0][0], &ring[0][0] + maxChannels * length, 0.0f);
        position = 0;
    }

    /** Keeps the block's first numChannels channels, from startSample on, as the newest input,
        leaving the block as it is. */
    void write (const juce::AudioBuffer<float>& buffer, int numChannels, int startSample = 0) noexcept
    {
        forEachRun (buffer.getNumSamples() - startSample, [&] (int start, int run)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto* in = buffer.getReadPointer (c, startSample + start);
                std::copy (in, in + run, ring[c] + position);
            }
        });
    }

    /** Keeps the block as the newest input and replaces each of its samples by the one that
        came in `length` samples earlier, channel by channel. */
    void delay (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        forEachRun (buffer.getNumSamples(), [&] (int start, int run)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto* samples = buffer.getWritePointer (c, start);
                std::swap_ranges (samples, samples + run, ring[c] + position);
            }
        });
    }

private:
    /** Splits a block into runs that end where the ring wraps, and advances the ring past each. */
    template <typename RunFunction>
    void forEachRun (int numSamples, RunFunction&& runAt) noexcept
    {
        for (int start = 0; start < numSamples;)
        {
            const auto run = std::min (numSamples - start, length - position);
            runAt (start, run);
            position = (position + run) % length;
            start += run;
        }
    }

    float ring[maxChannels][length] {};
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassDelay)
};
