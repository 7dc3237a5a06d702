#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Plays a signal, looped, block by block through a processing function at the pace of a real
    audio device, on its own thread as a host's audio thread would, until it is stopped. */
class RealTimePlayer final : public juce::Thread
{
public:
    using Process = std::function<void (juce::AudioBuffer<float>&)>;

    RealTimePlayer (juce::AudioBuffer<float> signalToLoop, double signalSampleRate, int samplesPerBlock, Process processBlock)
        : Thread ("real-time player"),
          signal (std::move (signalToLoop)),
          sampleRate (signalSampleRate),
          blockSize (samplesPerBlock),
          process (std::move (processBlock))
    {
    }

    ~RealTimePlayer() override  { stop(); }

    /** Waits for the block in progress, then plays no more. */
    void stop()                 { stopThread (stopTimeoutMs); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (signal.getNumChannels(), blockSize);
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        int position = 0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i, position = (position + 1) % signal.getNumSamples())
                for (int c = 0; c < signal.getNumChannels(); ++c)
                    buffer.setSample (c, i, signal.getSample (c, position));

            process (buffer);
            next += blockMs;

            // A sleep, not the framework's spin-wait, so that the player costs no more CPU
            // than the processing does.
            const auto remainingMs = next - juce::Time::getMillisecondCounterHiRes();

            if (remainingMs >= 1.0)
                wait ((int) remainingMs);
        }
    }

private:
    static constexpr int stopTimeoutMs = 2000;

    const juce::AudioBuffer<float> signal;
    const double sampleRate;
    const int blockSize;
    const Process process;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealTimePlayer)
};
