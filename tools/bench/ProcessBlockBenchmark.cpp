/*
 * Times two things with Google Benchmark at block sizes of 64, 512 and 4096. inputGuard runs
 * silenceUnusableSamples over a fixed noise buffer. processBlock runs a full prepared processor
 * with its stages set through the parameter store. Both report items as iterations times block
 * length, so the rates read as sample frames per second.
 */
#include "processor/SonvaleVoiceProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

// What the input guard costs next to a whole processed block: one stereo block of noise at
// 48 kHz with every stage on.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;

    juce::AudioBuffer<float> noise (int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // Fixed seed, so every run and every block size gets the same noise sequence.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, dist (rng));

        return buffer;
    }

    void inputGuard (benchmark::State& state)
    {
        auto buffer = noise ((int) state.range (0));

        for (auto _ : state)
        {
            SonvaleVoiceProcessor::silenceUnusableSamples (buffer, numChannels);
            // DoNotOptimize and ClobberMemory keep the compiler from dropping or hoisting the
            // guard, whose only effect is on the buffer.
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * state.range (0));
    }

    void processBlock (benchmark::State& state)
    {
        SonvaleVoiceProcessor processor;
        // The benchmark's block length is also the size the processor is prepared for, so every
        // processed block is the largest it expects.
        processor.prepareToPlay (sampleRate, (int) state.range (0));

        // Values are in each parameter's own units. convertTo0to1 maps them to the normalised
        // range that setValueNotifyingHost takes.
        for (const auto& [id, value] : { std::pair { ParamIDs::echo, 50.0f }, { ParamIDs::noise, 50.0f },
                                         { ParamIDs::clarity, 50.0f }, { ParamIDs::deess, 50.0f },
                                         { ParamIDs::punch, 50.0f }, { ParamIDs::leveler, 1.0f } })
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        const auto input = noise ((int) state.range (0));
        auto buffer = input;
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            // Restores the noise before each block, so every iteration processes the same input
            // rather than the previous output. The copy's cost falls inside the timed loop.
            buffer.makeCopyOf (input, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Items per iteration are samples per channel, so stereo processing counts each frame
        // once.
        state.SetItemsProcessed (state.iterations() * state.range (0));
    }

    BENCHMARK (inputGuard)->Arg (64)->Arg (512)->Arg (4096);
    BENCHMARK (processBlock)->Arg (64)->Arg (512)->Arg (4096);
}

int main (int argc, char** argv)
{
    // The parameter store runs a timer, so the framework's message manager must exist.
    juce::ScopedJuceInitialiser_GUI framework;
    // Parses benchmark flags such as filters and repetitions from the command line before any case
    // runs.
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
