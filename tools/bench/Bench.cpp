// The processor's cost per second of audio, its parts on their own, and two general-purpose
// noise suppressors on the same audio, all in one run. Every figure is CPU seconds spent per
// second of 48 kHz audio (the real-time factor); the summary at the end sets them side by
// side as markdown tables and checks them against the performance targets.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "processor/FrameTransform.h"
#include "processor/Parameters.h"
#include "processor/SonvaleVoiceProcessor.h"
#include "processor/SpectralCleaner.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tools/bench/BenchSignal.h"
#include "tools/bench/SpeexDenoiser.h"
#include "tools/bench/WebRtcDenoiser.h"

#include <malloc.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Every cost is normalised against this rate, and the warm-up length and the peers' sample
    // rate are derived from it as well.
    constexpr double sampleRate = BenchSignal::sampleRate;
    constexpr int peerFrameSize = 480;                  // the peers' 10 ms frames
    // Block size for the cleaner, chain, input-guard and transform-free part benchmarks, so their
    // rows compare with the 512 column of the processBlock table.
    constexpr int partsBlockSize = 512;
    // The summary prints these sizes as fixed column headers, and the small-block target looks up
    // the 32 and 512 entries by name; a size missing here leaves its cells at zero and its target
    // reported as not measured.
    constexpr int blockSizes[] = { 32, 128, 512, 2048 };
    // With a 512-sample block, the warm-up loop runs 94 blocks (48000 samples rounded up to whole
    // blocks) before timing starts.
    constexpr double warmUpSeconds = 1.0;               // estimators settle before timing

    // The reporter reads the cost from this counter; runs without it are left out of the summary.
    const char* const costCounter = "cpu_s_per_s";
    // Name given to the minimum aggregate; the reporter matches it to tell that aggregate apart
    // from the mean, median and deviation rows it skips.
    const char* const minimumStatistic = "min";

    // Targets.
    constexpr double maxShareOfSpeex = 0.6;             // stereo processBlock, Podcast Standard, 512
    // Cleaner cost divided by the cost of its transforms alone, for the same channel count.
    constexpr double maxCleanerOverTransforms = 3.0;
    constexpr double maxSmallBlockPenalty = 1.3;        // 32-sample blocks against 512
    // Checked as the worst mono/stereo ratio over every preset and block size.
    constexpr double maxMonoOverStereo = 1.0;
    // 1048576 bytes, compared with the estimate from ownHeapBytes.
    constexpr double maxOwnHeapBytes = 1024.0 * 1024.0;

    //==============================================================================
    struct Setting
    {
        // Parameter ID looked up in the processor's parameter store.
        const char* id;
        // In the parameter's own units; makeProcessor converts it to the normalised range before
        // setting it.
        float value;
    };

    // key becomes part of the benchmark names; title is used in the summary rows.
    struct Preset
    {
        const char* key;
        const char* title;
        std::vector<Setting> settings;
    };

    // The leveler is not listed, so makeProcessor leaves it at whatever the processor sets it to.
    const Preset allZero { "zero", "all knobs at 0",
                           { { ParamIDs::echo, 0.0f }, { ParamIDs::noise, 0.0f }, { ParamIDs::clarity, 0.0f },
                             { ParamIDs::deess, 0.0f }, { ParamIDs::punch, 0.0f } } };

    const Preset podcastStandard { "podcast", "Podcast Standard",
                                   { { ParamIDs::echo, 35.0f }, { ParamIDs::noise, 40.0f }, { ParamIDs::clarity, 45.0f },
                                     { ParamIDs::deess, 30.0f }, { ParamIDs::punch, 40.0f }, { ParamIDs::leveler, 1.0f } } };

    // Linear search by string comparison; an ID the preset does not list gives 0, for example
    // valueOf (allZero, ParamIDs::leveler).
    float valueOf (const Preset& preset, const char* id)
    {
        for (const auto& s : preset.settings)
            if (std::string (s.id) == id)
                return s.value;

        return 0.0f;
    }

    // Any channel count other than 2 is named mono.
    const char* layoutName (int channels)  { return channels == 2 ? "stereo" : "mono"; }

    /** Reports the cost per second of audio from the number of samples each iteration handles. */
    void countAudio (benchmark::State& state, int samplesPerIteration)
    {
        // The counter value is the audio seconds in one iteration, 512 / 48000 ≈ 0.0107 for a
        // 512-sample block; the rate flag multiplies it by the iteration count and divides by CPU
        // time, and the invert flag turns audio per CPU second into CPU per audio second.
        state.counters[costCounter] = benchmark::Counter (samplesPerIteration / sampleRate,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    /** Hands out consecutive blocks of the test signal, wrapping at its end. */
    class BlockSource
    {
    public:
        // The assertion makes the wrap in next() land exactly on the signal's start, so every
        // block size used here, 480 included, must divide the signal length.
        BlockSource (int numChannels, int blockSize)
            : signal (BenchSignal::make (numChannels)), block (numChannels, blockSize)
        {
            jassert (BenchSignal::length % blockSize == 0);
        }

        // Copies into one reused buffer, so in-place processing never alters the source signal,
        // and the returned reference is overwritten by the following call.
        juce::AudioBuffer<float>& next() noexcept
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, 0, signal, c, position, block.getNumSamples());

            // For example, when the last 512 samples are handed out, position returns to 0.
            position = (position + block.getNumSamples()) % signal.getNumSamples();
            return block;
        }

        int blockSize() const noexcept  { return block.getNumSamples(); }

    private:
        // signal keeps the whole test signal for reading; block is allocated once here, so timed
        // iterations do no allocation.
        juce::AudioBuffer<float> signal, block;
        int position = 0;
    };

    // Feeds at least warmUpSeconds of audio in whole blocks; with 2048-sample blocks that is 24
    // blocks, 49152 samples. It also advances the source, so timing starts further into the
    // signal.
    template <typename Fn>
    void warmUp (BlockSource& source, Fn&& process)
    {
        for (int done = 0; done < warmUpSeconds * sampleRate; done += source.blockSize())
            process (source.next());
    }

    // The bus layout is set first, then each preset value, and prepareToPlay is called last with
    // the benchmark's sample rate and block size.
    std::unique_ptr<SonvaleVoiceProcessor> makeProcessor (int channels, const Preset& preset, int blockSize)
    {
        auto processor = std::make_unique<SonvaleVoiceProcessor>();
        const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);

        for (const auto& s : preset.settings)
        {
            auto* parameter = processor->apvts.getParameter (s.id);
            // setValueNotifyingHost takes a normalised value, hence the conversion from the
            // preset's plain units.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.value));
        }

        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    //==============================================================================
    void processBlockCost (benchmark::State& state, int channels, const Preset* preset, int blockSize)
    {
        // The preset arrives as a pointer so the registration call can pass it among the other
        // forwarded arguments.
        auto processor = makeProcessor (channels, *preset, blockSize);
        BlockSource source (channels, blockSize);
        // An empty MIDI buffer reused for every block.
        juce::MidiBuffer midi;
        warmUp (source, [&] (auto& block) { processor->processBlock (block, midi); });

        for (auto _ : state)
        {
            auto& block = source.next();
            processor->processBlock (block, midi);
            // Marks the output as used so the processing cannot be dropped as dead code.
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        // One block of audio per iteration, so the cost is per second of audio whatever the block
        // size.
        countAudio (state, blockSize);
    }

    void cleanerCost (benchmark::State& state, int channels)
    {
        SpectralCleaner cleaner;
        cleaner.prepare (sampleRate, channels);
        // Knob values are percentages: 35 becomes 0.35 for the cleaner's echo amount, and 40
        // becomes 0.40 for noise below.
        const auto echo = valueOf (podcastStandard, ParamIDs::echo) * 0.01f;
        const auto noise = valueOf (podcastStandard, ParamIDs::noise) * 0.01f;
        BlockSource source (channels, partsBlockSize);
        warmUp (source, [&] (auto& block) { cleaner.process (block, echo, noise); });

        for (auto _ : state)
        {
            auto& block = source.next();
            cleaner.process (block, echo, noise);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countAudio (state, partsBlockSize);
    }

    void chainCost (benchmark::State& state, int channels)
    {
        // Same preset and block as the cleaner row, with the processor's chain run through the
        // test-access hook instead of processBlock.
        auto processor = makeProcessor (channels, podcastStandard, partsBlockSize);
        BlockSource source (channels, partsBlockSize);
        warmUp (source, [&] (auto& block) { ProcessorTestAccess::processChain (*processor, block, channels); });

        for (auto _ : state)
        {
            auto& block = source.next();
            ProcessorTestAccess::processChain (*processor, block, channels);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countAudio (state, partsBlockSize);
    }

    /** The scan that silences unusable input samples ahead of the stages, on its own. */
    void inputGuardCost (benchmark::State& state, int channels)
    {
        // Unlike the stateful parts, this measurement runs no warm-up.
        BlockSource source (channels, partsBlockSize);

        for (auto _ : state)
        {
            auto& block = source.next();
            SonvaleVoiceProcessor::silenceUnusableSamples (block, channels);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countAudio (state, partsBlockSize);
    }

    /** The transforms the cleaner runs per hop, and nothing else: for two channels one
        complex transform there and back, for one a real transform there and back. */
    void transformCost (benchmark::State& state, int channels)
    {
        using Complex = FrameTransform::Complex;
        // The three arrays below each hold this many complex values.
        constexpr auto size = FrameTransform::size;

        // The input stays as it is, so the values stay those of real audio.
        struct Buffers
        {
            alignas (FrameTransform::alignment) Complex input[size];
            alignas (FrameTransform::alignment) Complex spectrum[size];
            alignas (FrameTransform::alignment) Complex output[size];
        };

        // forward and inverse are called on a const object, so the transform keeps no per-call
        // state visible here.
        const FrameTransform transform;
        const auto signal = BenchSignal::make (2);
        // The three arrays are allocated on the heap rather than on the stack.
        auto buffers = std::make_unique<Buffers>();
        // A std::complex array reads as interleaved real and imaginary floats, so the mono path
        // takes the packed left and right samples as one real sequence.
        const auto* realInput = reinterpret_cast<const float*> (buffers->input);
        auto* realOutput = reinterpret_cast<float*> (buffers->output);

        // Left goes in the real part and right in the imaginary part, so one complex transform
        // carries both channels.
        for (int i = 0; i < size; ++i)
            buffers->input[i] = { signal.getSample (0, i), signal.getSample (1, i) };

        for (auto _ : state)
        {
            if (channels == 2)
            {
                transform.forward (buffers->input, buffers->spectrum);
                transform.inverse (buffers->spectrum, buffers->output);
            }
            else
            {
                transform.forwardReal (realInput, buffers->spectrum);
                transform.inverseReal (buffers->spectrum, realOutput);
            }

            benchmark::DoNotOptimize (buffers->output);
        }

        // One iteration counts as one hop of audio, so the reported cost is the per-hop transform
        // cost scaled to hops per second.
        countAudio (state, SpectralCleaner::hopSize);
    }

    // Owns the peer for the run; each iteration hands it one 480-sample frame from the same test
    // signal.
    template <typename Peer>
    void peerCost (benchmark::State& state, int channels, std::unique_ptr<Peer> peer)
    {
        BlockSource source (channels, peerFrameSize);
        warmUp (source, [&] (auto& block) { peer->process (block); });

        for (auto _ : state)
        {
            auto& block = source.next();
            peer->process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countAudio (state, peerFrameSize);
    }

    //==============================================================================
    std::string processBlockName (int channels, const Preset& preset, int blockSize)
    {
        // For example processBlock/stereo/podcast/512; registration and the summary both build
        // names here, so the lookups match.
        return std::string ("processBlock/") + layoutName (channels) + "/" + preset.key + "/" + std::to_string (blockSize);
    }

    std::string partName (const char* part, int channels)
    {
        // For example cleaner/mono.
        return std::string (part) + "/" + layoutName (channels);
    }

    /** Registers one measurement; with repetitions it also reports their minimum. */
    template <typename... Args>
    void add (const std::string& name, Args&&... args)
    {
        // The microsecond unit affects only the console times; the minimum is computed over the
        // repetition values and ends up in the reporter's map with the other runs.
        benchmark::RegisterBenchmark (name.c_str(), std::forward<Args> (args)...)
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics (minimumStatistic, [] (const std::vector<double>& values)
                                 {
                                     return *std::min_element (values.begin(), values.end());
                                 });
    }

    void registerBenchmarks()
    {
        // Two layouts, two presets and four block sizes register 16 processBlock benchmarks,
        // stereo first.
        for (int channels : { 2, 1 })
            for (const auto* preset : { &allZero, &podcastStandard })
                for (int blockSize : blockSizes)
                    add (processBlockName (channels, *preset, blockSize), processBlockCost, channels, preset, blockSize);

        // Four parts for each layout, eight in all.
        for (int channels : { 2, 1 })
        {
            add (partName ("cleaner", channels), cleanerCost, channels);
            add (partName ("chain", channels), chainCost, channels);
            add (partName ("input-guard", channels), inputGuardCost, channels);
            add (partName ("transforms", channels), transformCost, channels);
        }

        for (int channels : { 2, 1 })
        {
            // channels is captured by value because the loop variable goes out of scope before the
            // benchmark runs; each call of the benchmark builds a fresh peer.
            add (partName ("speexdsp", channels), [channels] (benchmark::State& state)
            {
                peerCost (state, channels, std::make_unique<SpeexDenoiser> (channels, peerFrameSize, (int) sampleRate));
            });

            add (partName ("webrtc", channels), [channels] (benchmark::State& state)
            {
                peerCost (state, channels, std::make_unique<WebRtcDenoiser> (channels, (int) sampleRate));
            });
        }
    }

    //==============================================================================
    /** The console output as usual, and each benchmark's cost kept for the summary: the
        lowest over its repetitions, since other work on the machine only ever adds time. */
    class CollectingReporter final : public benchmark::ConsoleReporter
    {
    public:
        // Prints through the console reporter first, then keeps only the cost counters.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                // Only the aggregate named by minimumStatistic is kept; the other aggregates are
                // skipped.
                const auto isMinimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == minimumStatistic;

                // Plain iteration runs are kept too, so a run without repetitions still has a
                // cost.
                if (run.error_occurred || ! (run.run_type == Run::RT_Iteration || isMinimum))
                    continue;

                const auto counter = run.counters.find (costCounter);

                if (counter == run.counters.end())
                    continue;

                // Repetitions and the minimum aggregate share one function name, so they fold into
                // one entry: values 0.0021 and then 0.0019 leave 0.0019.
                const auto [entry, added] = costs.emplace (run.run_name.function_name, counter->second.value);

                if (! added)
                    entry->second = std::min (entry->second, (double) counter->second.value);
            }
        }

        // A name that never reported gives 0, which ratio and printTarget treat as not measured.
        double cost (const std::string& name) const
        {
            const auto entry = costs.find (name);
            return entry == costs.end() ? 0.0 : entry->second;
        }

    private:
        std::map<std::string, double> costs;
    };

    //==============================================================================
    /** One instance's own memory beyond the framework's members: the processor object less its
        framework base and parameter store, plus what constructing the cleaner allocates (its
        transform and the transform's plans). */
    double ownHeapBytes()
    {
        // uordblks is glibc's count of bytes currently allocated, so the difference covers the
        // cleaner object plus everything its constructor allocates.
        const auto before = mallinfo2().uordblks;
        auto cleaner = std::make_unique<SpectralCleaner>();
        // Subtracting the object's own size leaves only what the constructor allocated beyond it.
        const auto transformHeap = (double) (mallinfo2().uordblks - before) - (double) sizeof (SpectralCleaner);
        cleaner.reset();

        // The processor's size without the framework base and parameter store, plus the cleaner's
        // heap.
        return (double) sizeof (SonvaleVoiceProcessor) - (double) sizeof (juce::AudioProcessor)
             - (double) sizeof (juce::AudioProcessorValueTreeState) + transformHeap;
    }

    // Five decimals, so a cost of 0.000123456 prints as 0.00012.
    std::string formatCost (double cost)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.5f", cost);
        return text;
    }

    std::string formatRatio (double ratio)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.2f", ratio);
        return text;
    }

    // Zero when either side is missing, for example ratio (0.002, 0.0) is 0; otherwise ratio
    // (0.002, 0.004) is 0.5.
    double ratio (double a, double b)  { return a > 0.0 && b > 0.0 ? a / b : 0.0; }

    // A value of zero or less comes from a missing measurement and is reported as such, never as
    // met; otherwise met means value <= limit.
    void printTarget (const char* what, double value, double limit, const std::string& shown)
    {
        if (value > 0.0)
            std::printf ("| %s | %s | %s |\n", what, shown.c_str(), value <= limit ? "met" : "NOT met");
        else
            std::printf ("| %s | not measured in this run | |\n", what);
    }

    void printSummary (const CollectingReporter& results, double heap)
    {
        const auto cost = [&] (const std::string& name) { return results.cost (name); };

        std::printf ("\nCPU seconds per second of 48 kHz audio (real-time factor)\n\n");
        // The header is fixed text and must follow the order of blockSizes.
        std::printf ("| processBlock | 32 | 128 | 512 | 2048 |\n|---|---|---|---|---|\n");

        for (int channels : { 2, 1 })
        {
            for (const auto* preset : { &allZero, &podcastStandard })
            {
                std::printf ("| %s, %s |", layoutName (channels), preset->title);

                for (int blockSize : blockSizes)
                    std::printf (" %s |", formatCost (cost (processBlockName (channels, *preset, blockSize))).c_str());

                std::printf ("\n");
            }
        }

        std::printf ("\n| part or peer | stereo | mono |\n|---|---|---|\n");

        // The input guard is measured but has no row in this table.
        const std::pair<const char*, const char*> rows[] = {
            { "cleaner", "cleaner alone (Podcast Standard, 512)" },
            { "chain", "chain alone (Podcast Standard, 512)" },
            { "transforms", "cleaner's transforms alone" },
            { "speexdsp", "speexdsp preprocessor, denoise (10 ms)" },
            { "webrtc", "WebRTC noise suppression (10 ms)" }
        };

        for (const auto& [key, title] : rows)
            std::printf ("| %s | %s | %s |\n", title, formatCost (cost (partName (key, 2))).c_str(),
                         formatCost (cost (partName (key, 1))).c_str());

        std::printf ("\n| ours / peer (512) | stereo / speexdsp | stereo / WebRTC | mono / speexdsp | mono / WebRTC |\n"
                     "|---|---|---|---|---|\n");

        // ours maps a channel count to our cost; each cell is ours over the peer at that channel
        // count, so above 1 means ours costs more.
        const auto printRatios = [&] (const char* title, auto&& ours)
        {
            std::printf ("| %s |", title);

            for (int channels : { 2, 1 })
                for (const char* peer : { "speexdsp", "webrtc" })
                    std::printf (" %s |", formatRatio (ratio (ours (channels), cost (partName (peer, channels)))).c_str());

            std::printf ("\n");
        };

        // These ratio rows use the 512-sample processBlock results only.
        printRatios ("processBlock, all knobs at 0", [&] (int ch) { return cost (processBlockName (ch, allZero, 512)); });
        printRatios ("processBlock, Podcast Standard", [&] (int ch) { return cost (processBlockName (ch, podcastStandard, 512)); });
        printRatios ("cleaner alone", [&] (int ch) { return cost (partName ("cleaner", ch)); });

        std::printf ("\n| target | measured | |\n|---|---|---|\n");

        // Stereo processBlock with Podcast Standard at 512 against the stereo speexdsp cost.
        const auto shareOfSpeex = ratio (cost (processBlockName (2, podcastStandard, 512)), cost (partName ("speexdsp", 2)));
        printTarget ("stereo processBlock, Podcast Standard, 512 / speexdsp <= 0.6", shareOfSpeex, maxShareOfSpeex,
                     formatRatio (shareOfSpeex));

        for (int channels : { 2, 1 })
        {
            const auto cleanerShare = ratio (cost (partName ("cleaner", channels)), cost (partName ("transforms", channels)));
            const auto what = std::string (layoutName (channels)) + " cleaner / its transforms <= 3";
            printTarget (what.c_str(), cleanerShare, maxCleanerOverTransforms, formatRatio (cleanerShare));
        }

        for (int channels : { 2, 1 })
        {
            for (const auto* preset : { &allZero, &podcastStandard })
            {
                // For each layout and preset, the 32-sample cost over the 512-sample cost; for
                // example 0.0026 over 0.0020 gives 1.30, which still meets the target.
                const auto penalty = ratio (cost (processBlockName (channels, *preset, 32)),
                                            cost (processBlockName (channels, *preset, 512)));
                const auto what = std::string (layoutName (channels)) + ", " + preset->title + ": 32-sample / 512-sample blocks <= 1.3";
                printTarget (what.c_str(), penalty, maxSmallBlockPenalty, formatRatio (penalty));
            }
        }

        // Most voice tracks are mono: one channel must never cost more than two.
        double worstMonoShare = 0.0;

        // A missing pair gives a ratio of 0 and never raises the maximum; if every pair is missing
        // the result stays 0 and is reported as not measured.
        for (const auto* preset : { &allZero, &podcastStandard })
            for (int blockSize : blockSizes)
                worstMonoShare = std::max (worstMonoShare, ratio (cost (processBlockName (1, *preset, blockSize)),
                                                                  cost (processBlockName (2, *preset, blockSize))));

        printTarget ("mono / stereo processBlock <= 1 (worst of every setting and block size)", worstMonoShare,
                     maxMonoOverStereo, formatRatio (worstMonoShare));

        // Compared with value <= limit like every other target.
        printTarget ("one instance's own memory < 1 MB", heap, maxOwnHeapBytes,
                     std::to_string ((long long) heap) + " bytes");
    }
}

int main (int argc, char** argv)
{
    // The parameter store runs a timer, so the framework's message manager must exist.
    juce::ScopedJuceInitialiser_GUI framework;

    // Measured before benchmark setup and runs, so their allocations do not enter the difference.
    const auto heap = ownHeapBytes();

    // Removes the flags the benchmark library recognises from argv; anything left over is rejected
    // just below.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerBenchmarks();

    CollectingReporter reporter;
    // The reporter prints as the usual console reporter and collects every cost as it goes.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    // The summary reads only the collected minima and the heap figure, so it prints after the
    // benchmark library has shut down.
    printSummary (reporter, heap);
    return 0;
}
