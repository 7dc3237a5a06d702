/*
 * Parses a command line into a command name, a plug-in bundle, file names and parameter
 * assignments, then runs one of nine commands from a table. Eight of them load the VST3 bundle
 * through PluginHost: its description and layouts, processing over rates and block sizes, the
 * stress plan, editor resizing, repeated load cycles, editor CPU share, a state round trip, and an
 * offline render with sample-accurate automation. The ninth, tone, only writes the test signal to
 * a file. Each command prints tab-separated records to standard output and ends with succeeded, or
 * with fail or usage writing to standard error. run checks each command's file count and whether
 * it takes parameters before calling it.
 */
#include "tools/host/HostCommands.h"

#include "tools/host/PluginHost.h"
#include "tools/host/StressPlan.h"
#include "tools/common/AllocationCounter.h"
#include "tools/common/RealTimePlayer.h"
#include "tools/common/ToneGenerator.h"

#include "processor/Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <optional>
#include <vector>

namespace HostCommands
{
namespace
{
    // Longest name or value text asked of a parameter, in characters.
    constexpr int textLength = 256;
    constexpr int wavBitDepth = 24;
    constexpr int renderBlockSize = 512;
    constexpr int blocksBeforeHeapCount = 16;   // a host's first calls may set things up
    constexpr double infoSampleRate = 48000.0;
    // Peak of the uniform test noise: samples lie in [-0.5, 0.5).
    constexpr float noiseLevel = 0.5f;
    constexpr float parameterTolerance = 1.0e-4f;   // normalised; finer than any parameter's step

    //==============================================================================
    /** A parameter set at a given sample of a render, as automation would. */
    struct ParameterChange
    {
        // Sample index in the input file; render applies the change at the first block that starts
        // there and splits blocks so that one does.
        juce::int64 sample;
        juce::String assignment;   // "id=value"
    };

    struct Arguments
    {
        juce::String command;
        // Used unless --plugin is given; the usage text names the same path.
        juce::File plugin { juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .getChildFile (".vst3/Sonvale Voice.vst3") };
        juce::StringArray files;
        juce::StringArray parameters;   // "id=value"
        // Filled from --param-at in command-line order; render sorts a copy.
        std::vector<ParameterChange> changes;
    };

    struct Command
    {
        const char* name;
        const char* usage;
        // run requires exactly this many file arguments.
        int numFiles;
        // Whether --param and --param-at are allowed; run refuses them for commands with false
        // here.
        bool takesParameters;
        int (*run) (const Arguments&);
    };

    //==============================================================================
    void emit (const juce::StringArray& fields)
    {
        std::cout << fields.joinIntoString ("\t") << '\n';
    }

    void emit (std::initializer_list<juce::String> fields)
    {
        emit (juce::StringArray (fields.begin(), (int) fields.size()));
    }

    int fail (const juce::String& message)
    {
        std::cout.flush();   // keeps records whole when both streams share one pipe
        std::cerr << "sonvale-host: " << message << std::endl;
        return failed;
    }

    juce::String yesNo (bool b)  { return b ? "yes" : "no"; }

    // Returns null with error set when the bundle failed to load; otherwise createInstance reports
    // its own failure through error.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (PluginHost& host, juce::String& error)
    {
        if (! host.isLoaded())
        {
            error = host.getError();
            return nullptr;
        }

        return host.createInstance (error);
    }

    /** A new instance prepared for stereo at the tool's usual rate and block size. */
    std::unique_ptr<juce::AudioPluginInstance> instantiateStereo (PluginHost& host, juce::String& error)
    {
        auto instance = instantiate (host, error);

        // A null instance passes through with error already set by instantiate.
        if (instance != nullptr
            && ! PluginHost::prepare (*instance, juce::AudioChannelSet::stereo(), infoSampleRate, renderBlockSize))
        {
            error = "the plug-in refused a stereo layout";
            return nullptr;
        }

        return instance;
    }

    juce::String parameterText (const juce::AudioProcessorParameter& parameter, float value)
    {
        return parameter.getText (value, textLength);
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
    {
        // A JUCE file output stream writes after any existing content, so an old file is removed
        // first to be replaced.
        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        // 24-bit PCM with no metadata. If the writer cannot be made, stream still owns the output
        // and closes it on return.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              wavBitDepth, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file with this format to " + file.getFullPathName();
            return false;
        }

        // Released only after the writer accepted it, since the writer deletes the stream itself.
        stream.release();   // the writer owns it now

        // The writer is destroyed on return, which completes the file.
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "writing " + file.getFullPathName() + " failed";
            return false;
        }

        return true;
    }

    /** Sets every parameter but the bypass to its default or to the top of its range. */
    void setAllParameters (juce::AudioPluginInstance& instance, bool toMaximum)
    {
        // The bypass is left alone so that the maximum setting does not bypass processing; 1.0 is
        // the top of the normalised range.
        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter())
                parameter->setValue (toMaximum ? 1.0f : parameter->getDefaultValue());
    }

    //==============================================================================
    int info (const Arguments& args)
    {
        PluginHost host (args.plugin);
        juce::String error;
        auto instance = instantiate (host, error);

        if (instance == nullptr)
            return fail (error);

        const auto& description = host.getDescription();
        emit ({ "name", description.name });
        emit ({ "vendor", description.manufacturerName });
        emit ({ "version", description.version });
        emit ({ "category", description.category });

        struct NamedSet { const char* name; juce::AudioChannelSet set; };
        const NamedSet mono { "mono", juce::AudioChannelSet::mono() },
                       stereo { "stereo", juce::AudioChannelSet::stereo() },
                       lcr { "lcr", juce::AudioChannelSet::createLCR() };
        // Matched and mismatched mono and stereo pairs, and a three-channel layout.
        const std::pair<NamedSet, NamedSet> layouts[] = { { mono, mono }, { stereo, stereo }, { mono, stereo },
                                                          { stereo, mono }, { lcr, lcr } };

        // Asked before the instance is prepared, when the plug-in itself answers. (Disabled
        // buses are left out: the plug-in client lets a VST3 host switch buses off whatever
        // the processor's layout rule says.)
        for (const auto& [in, out] : layouts)
        {
            // One input and one output bus, so a layout is judged only on these two channel sets.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in.set);
            layout.outputBuses.add (out.set);
            emit ({ "layout", in.name, out.name, instance->checkBusesLayoutSupported (layout) ? "accepted" : "refused" });
        }

        // Latency and tail are read after preparing at 48 kHz with 512-sample blocks, so they
        // reflect that configuration.
        if (! PluginHost::prepare (*instance, juce::AudioChannelSet::stereo(), infoSampleRate, renderBlockSize))
            return fail ("the plug-in refused a stereo layout");

        emit ({ "latency", juce::String (instance->getLatencySamples()) });
        emit ({ "tail", juce::String (instance->getTailLengthSeconds()) });
        emit ({ "midi-input", yesNo (instance->acceptsMidi()) });
        emit ({ "midi-output", yesNo (instance->producesMidi()) });

        const auto& parameters = instance->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto* parameter = parameters[i];
            const auto defaultValue = parameter->getDefaultValue();

            // Index, ID, name, normalised default, the default as the plug-in shows it, and
            // whether it is the bypass.
            emit ({ "param", juce::String (i), PluginHost::getParameterID (*instance, i),
                    parameter->getName (textLength), juce::String (defaultValue),
                    parameterText (*parameter, defaultValue),
                    parameter == instance->getBypassParameter() ? "bypass" : "parameter" });
        }

        return succeeded;
    }

    //==============================================================================
    int process (const Arguments& args)
    {
        constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
        constexpr int blockSizes[] = { 1, 7, 32, 256, 1000, 4096 };
        constexpr int largestBlock = 4096;
        constexpr int samplesPerBlockSize = 8192;   // enough for the slow stages to run for every size
        constexpr juce::int64 noiseSeed = 1;

        PluginHost host (args.plugin);
        juce::String error;
        auto instance = instantiate (host, error);

        if (instance == nullptr)
            return fail (error);

        const std::pair<const char*, juce::AudioChannelSet> layouts[] = { { "mono", juce::AudioChannelSet::mono() },
                                                                          { "stereo", juce::AudioChannelSet::stereo() } };
        bool allFinite = true;

        // 2 settings × 2 layouts × 3 rates × 6 block sizes give 72 process records.
        for (const auto* setting : { "defaults", "maximum" })
        {
            for (const auto& [layoutName, channels] : layouts)
            {
                for (auto rate : sampleRates)
                {
                    // Prepared for the largest block every time, so each of the block sizes fits.
                    if (! PluginHost::prepare (*instance, channels, rate, largestBlock))
                        return fail (juce::String ("the plug-in refused the ") + layoutName + " layout");

                    // Parameters are set after each prepare, so a new rate or layout starts from
                    // the chosen setting.
                    setAllParameters (*instance, juce::String (setting) == "maximum");
                    // Reseeded for each rate, so every rate sees the same noise.
                    juce::Random random (noiseSeed);

                    for (auto blockSize : blockSizes)
                    {
                        // A fresh buffer per size; the last block of a size is as long as the
                        // others, so slightly more than 8192 samples run.
                        juce::AudioBuffer<float> buffer (channels.size(), blockSize);
                        bool finite = true;
                        float peak = 0.0f;

                        // Blocks run until 8192 samples are covered: 1000-sample blocks run 9
                        // times (9000 samples), 7-sample blocks 1171 times (8197 samples).
                        for (int done = 0; done < samplesPerBlockSize; done += blockSize)
                        {
                            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                                for (int i = 0; i < blockSize; ++i)
                                    buffer.setSample (ch, i, noiseLevel * (random.nextFloat() * 2.0f - 1.0f));

                            PluginHost::process (*instance, buffer);

                            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                            {
                                const auto* samples = buffer.getReadPointer (ch);

                                for (int i = 0; i < blockSize; ++i)
                                {
                                    // One non-finite sample marks the whole size; the peak spans
                                    // all channels and blocks of the size.
                                    finite = finite && std::isfinite (samples[i]);
                                    peak = juce::jmax (peak, std::abs (samples[i]));
                                }
                            }
                        }

                        allFinite = allFinite && finite;
                        emit ({ "process", setting, juce::String (rate), layoutName, juce::String (blockSize),
                                finite ? "finite" : "non-finite", juce::String (peak) });
                    }
                }
            }
        }

        instance->releaseResources();
        // Every combination runs and prints before the overall verdict is given.
        return allFinite ? succeeded : fail ("the plug-in produced non-finite output");
    }


    //==============================================================================
    // The plug-in's own bytes travel inside the VST3 host's state: the hosting keeps the
    // component's state base64-encoded in an XML element. The plug-in client appends its own
    // trailer (the bypass) after the plug-in's value tree, and both stay in place here.
    const juce::String componentStateTag { "IComponent" };
    // Type of the plug-in's root tree; describeSlots and the state command check it.
    const juce::Identifier savedRootType { "ECRoot" };
    // Property on the root tree set when slot B is live.
    const juce::Identifier savedIsB { "isB" };

    // A parsed component state: the value tree and whatever bytes followed it, kept verbatim so
    // writing it back preserves them.
    struct ComponentState
    {
        juce::ValueTree tree;
        juce::MemoryBlock trailer;
    };

    // Empty when the host state is not XML, lacks the component element, or its text is not valid
    // base64. Reading the tree moves the stream to the tree's end, and the rest becomes the
    // trailer: a 300-byte blob whose tree ends at 292 leaves an 8-byte trailer.
    std::optional<ComponentState> readComponentState (const juce::MemoryBlock& hostState)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        const auto* element = xml != nullptr ? xml->getChildByName (componentStateTag) : nullptr;

        if (element == nullptr)
            return {};

        juce::MemoryBlock bytes;
        if (! bytes.fromBase64Encoding (element->getAllSubText()))
            return {};

        // false: the stream reads the block in place without copying it.
        juce::MemoryInputStream stream (bytes, false);
        ComponentState state { juce::ValueTree::readFromStream (stream), {} };
        const auto treeEnd = (size_t) stream.getPosition();
        state.trailer.append (static_cast<const char*> (bytes.getData()) + treeEnd, bytes.getSize() - treeEnd);
        return state;
    }

    // Decodes the host state again, swaps only the component element's text for the re-encoded
    // tree and trailer, and re-encodes the whole XML. Returns false with hostState untouched when
    // the element is missing.
    bool writeComponentState (juce::MemoryBlock& hostState, const ComponentState& state)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* element = xml != nullptr ? xml->getChildByName (componentStateTag) : nullptr;

        if (element == nullptr)
            return false;

        juce::MemoryOutputStream bytes;
        state.tree.writeToStream (bytes);
        bytes.write (state.trailer.getData(), state.trailer.getSize());

        element->deleteAllTextElements();
        element->addTextElement (bytes.getMemoryBlock().toBase64Encoding());
        // copyXmlToBinary appends to its block, so the old bytes are dropped first.
        hostState.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, hostState);
        return true;
    }

    /** What a saved state holds of the A/B slots: the flag and the number of snapshots. */
    juce::String describeSlots (const juce::MemoryBlock& hostState)
    {
        const auto state = readComponentState (hostState);

        if (! state.has_value() || ! state->tree.hasType (savedRootType))
            return "unreadable";

        // The slot letter and snapshot count joined by a tab, such as "B\t2".
        return juce::String ((bool) state->tree.getProperty (savedIsB) ? "B" : "A") + "\t"
             + juce::String (state->tree.getNumChildren());
    }

    //==============================================================================
    /** One hosted instance as the stress plan's host: parameters go through the VST3
        parameter queue, the bypass included. */
    struct HostedStress
    {
        juce::AudioPluginInstance& instance;
        // Sticky: once any prepare is refused it stays true for the rest of the command.
        bool layoutRefused = false;

        void prepare (double sampleRate, int numChannels, int maximumBlockSize)
        {
            // Channel counts become canonical sets: 1 is mono, 2 stereo.
            layoutRefused = layoutRefused
                         || ! PluginHost::prepare (instance, juce::AudioChannelSet::canonicalChannelSet (numChannels),
                                                   sampleRate, maximumBlockSize);
        }

        void release()                                { instance.releaseResources(); }
        int numParameters()                           { return instance.getParameters().size(); }
        float getParameter (int index)                { return instance.getParameters()[index]->getValue(); }
        void setParameter (int index, float value)    { instance.getParameters()[index]->setValue (value); }
        void process (juce::AudioBuffer<float>& buffer)  { PluginHost::process (instance, buffer); }

        // True for the power parameter and the host's bypass, by ID.
        bool isSwitch (int index)
        {
            const auto id = PluginHost::getParameterID (instance, index);
            return id == ParamIDs::power || id == PluginHost::bypassID;
        }
    };

    int stress (const Arguments& args)
    {
        PluginHost host (args.plugin);
        juce::String error;
        auto instance = instantiate (host, error);

        if (instance == nullptr)
            return fail (error);

        // Holds a reference, so instance must outlive hosted; both live to the end of stress.
        HostedStress hosted { *instance };
        StressPlan::Tally total;
        // Incremented before each run, so the configurations get seeds 1, 2, 3 and so on, and
        // repeat runs match.
        juce::int64 seed = 0;

        for (const auto& configuration : StressPlan::allConfigurations())
        {
            const auto tally = StressPlan::run (configuration, hosted, ++seed);

            // Checked after the run, because the plan calls prepare itself.
            if (hosted.layoutRefused)
                return fail ("the plug-in refused the " + StressPlan::layoutName (configuration.numChannels) + " layout");

            total.add (tally);
            emit ({ "stress", juce::String (configuration.sampleRate), StressPlan::layoutName (configuration.numChannels),
                    StressPlan::patternName (configuration.blockSize), juce::String (tally.blocks),
                    juce::String (tally.samples), tally.badSamples == 0 ? "clean" : juce::String (tally.badSamples) + " bad",
                    juce::String (tally.peak) });
        }

        // Totals of configurations, prepares, blocks, samples, automated values, switch flips and
        // bad samples.
        emit ({ "stress-total", juce::String (total.configurations), juce::String (total.prepares),
                juce::String (total.blocks), juce::String (total.samples), juce::String (total.automatedValues),
                juce::String (total.switchFlips), juce::String (total.badSamples) });

        return total.badSamples == 0 ? succeeded : fail ("the plug-in produced non-finite or out-of-range output");
    }

    //==============================================================================
    /** The instance's editor, shown on the desktop while it lives, as a host shows it. */
    class OpenEditor final
    {
    public:
        // Null when the plug-in reports no editor or fails to make one; callers check get() before
        // using it.
        explicit OpenEditor (juce::AudioPluginInstance& instance)
            : editor (instance.hasEditor() ? instance.createEditorIfNeeded() : nullptr)
        {
            if (editor != nullptr)
            {
                editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                editor->setVisible (true);
            }
        }

        // Taken off the desktop before the owning pointer deletes the editor.
        ~OpenEditor()
        {
            if (editor != nullptr)
                editor->removeFromDesktop();
        }

        juce::AudioProcessorEditor* get() const noexcept  { return editor.get(); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        JUCE_DECLARE_NON_COPYABLE (OpenEditor)
    };

    // With no primary display, as when no X server is reachable, editors cannot be shown.
    bool haveDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** instantiateStereo for a command that opens the editor, which needs a display. */
    std::unique_ptr<juce::AudioPluginInstance> instantiateOnDisplay (PluginHost& host, juce::String& error)
    {
        if (! haveDisplay())
        {
            error = "the editor needs a display (run under Xvfb)";
            return nullptr;
        }

        return instantiateStereo (host, error);
    }

    juce::String sizeText (const juce::Component& component)
    {
        return juce::String (component.getWidth()) + "x" + juce::String (component.getHeight());
    }

    int editor (const Arguments& args)
    {
        // A size inside the window's limits, one below them and one above them.
        constexpr std::pair<int, int> requests[] = { { 1200, 700 }, { 400, 300 }, { 4000, 3000 } };

        PluginHost host (args.plugin);
        juce::String error;
        auto instance = instantiateOnDisplay (host, error);

        if (instance == nullptr)
            return fail (error);

        {
            // The inner scope destroys the editor before editor-closed is printed and resources
            // are released.
            OpenEditor open (*instance);

            if (open.get() == nullptr)
                return fail ("the plug-in has no editor");

            emit ({ "editor-opened", sizeText (*open.get()) });

            for (const auto& [width, height] : requests)
            {
                open.get()->setSize (width, height);
                // The requested size next to the size the editor ended up with, which shows any
                // limits it applied.
                emit ({ "editor-resized", juce::String (width) + "x" + juce::String (height), sizeText (*open.get()) });
            }
        }

        emit ({ "editor-closed" });
        instance->releaseResources();
        return succeeded;
    }

    //==============================================================================
    int cycles (const Arguments& args)
    {
        // Editors open on cycles 0, 5 … 95: at most 20 of 100 when a display exists.
        constexpr int numCycles = 100;
        constexpr int editorEvery = 5;
        constexpr int blocksPerCycle = 8;
        constexpr juce::int64 noiseSeed = 2;

        const auto display = haveDisplay();
        int editorsOpened = 0;
        juce::Random random (noiseSeed);

        for (int cycle = 0; cycle < numCycles; ++cycle)
        {
            // Everything, the bundle included, is loaded anew and let go each cycle.
            PluginHost host (args.plugin);
            juce::String error;
            auto instance = instantiateStereo (host, error);

            if (instance == nullptr)
                return fail ("cycle " + juce::String (cycle) + ": " + error);

            // Odd cycles run at the top of every range, even ones at defaults.
            setAllParameters (*instance, cycle % 2 == 1);
            std::unique_ptr<OpenEditor> open;

            if (display && cycle % editorEvery == 0)
            {
                open = std::make_unique<OpenEditor> (*instance);
                // Counts only editors actually created.
                editorsOpened += open->get() != nullptr ? 1 : 0;
            }

            juce::AudioBuffer<float> buffer (2, renderBlockSize);

            for (int block = 0; block < blocksPerCycle; ++block)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, noiseLevel * (random.nextFloat() * 2.0f - 1.0f));

                PluginHost::process (*instance, buffer);
            }

            // The editor goes before releaseResources; the instance and then the bundle are let go
            // as the loop body ends.
            open.reset();
            instance->releaseResources();
        }

        emit ({ "cycles", juce::String (numCycles), juce::String (editorsOpened) });
        return succeeded;
    }

    //==============================================================================
    /** The process's CPU time, every thread included, over the wall time since construction. */
    class CpuShare final
    {
    public:
        CpuShare() = default;

        /** In percent of one core. */
        juce::String percentSoFar() const
        {
            // Example: 2.5 s of CPU over 5 s of wall time gives "50.0"; with several busy threads
            // it can pass 100.
            const auto wallSeconds = 0.001 * (juce::Time::getMillisecondCounterHiRes() - wallStartMs);
            return juce::String (100.0 * (cpuSeconds() - cpuStart) / wallSeconds, 1);
        }

    private:
        static double cpuSeconds()
        {
            timespec time {};
            // Process CPU time sums all threads, the audio thread included.
            clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &time);
            return (double) time.tv_sec + 1.0e-9 * (double) time.tv_nsec;
        }

        // Both starts are taken on construction, so assigning a new CpuShare restarts the
        // measurement.
        double cpuStart = cpuSeconds();
        double wallStartMs = juce::Time::getMillisecondCounterHiRes();
    };

    /** editor-cpu's three phases of equal wall time, while the message loop runs as a host's
        does between the user's actions: no editor, the editor shown, then the editor closed the
        way Linux hosts close it (the window around the view unmapped, the view kept). */
    class EditorCpuPhases final : private juce::Timer
    {
    public:
        explicit EditorCpuPhases (juce::AudioPluginInstance& p) : instance (p) {}

        /** Returns once the last phase has been measured; false when there was no editor. The
            message loop stops with it, so the tool ends after this command. */
        bool run()
        {
            // Each timer tick ends one 5-second phase; runDispatchLoop returns only after stop.
            startTimer (phaseMs);
            juce::MessageManager::getInstance()->runDispatchLoop();
            return open != nullptr && open->get() != nullptr;
        }

    private:
        static constexpr int phaseMs = 5000;

        // Reports the phase that just ended, then moves on: to 1 opens the editor, to 2 hides it,
        // to 3 stops. The share restarts only when a next phase begins.
        void timerCallback() override
        {
            static constexpr const char* phaseNames[] = { "no-editor", "shown", "hidden" };
            emit ({ "cpu", phaseNames[phase], share.percentSoFar() });

            switch (++phase)
            {
                case 1:
                    open = std::make_unique<OpenEditor> (instance);

                    // Without an editor there is nothing to measure; run then returns false.
                    if (open->get() == nullptr)
                        return stop();

                    break;

                case 2:
                    // Hidden, not destroyed, so the editor and its view stay alive through the
                    // last phase.
                    open->get()->setVisible (false);

                    // The window system sends requests in batches; a question to the server
                    // sends the unmap on its way now.
                    if (auto* peer = open->get()->getPeer())
                        peer->isMinimised();

                    break;

                default:
                    return stop();
            }

            share = CpuShare();
        }

        // Stopping the timer first keeps a late tick from touching the phases after the loop ends.
        void stop()
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        juce::AudioPluginInstance& instance;
        std::unique_ptr<OpenEditor> open;
        CpuShare share;
        int phase = 0;
    };

    int editorCpu (const Arguments& args)
    {
        PluginHost host (args.plugin);
        juce::String error;
        auto instance = instantiateOnDisplay (host, error);

        if (instance == nullptr)
            return fail (error);

        // Playback runs all along, so the editor has audio to show.
        RealTimePlayer player (ToneGenerator::generate(), instance->getSampleRate(), renderBlockSize,
                               [&instance] (juce::AudioBuffer<float>& buffer) { PluginHost::process (*instance, buffer); });
        // The player feeds the generated test signal through the instance at its prepared rate, in
        // 512-sample blocks, on its own thread.
        player.startThread (juce::Thread::Priority::highest);

        // Blocks on the message loop for the three phases, about 15 seconds.
        const auto hadEditor = EditorCpuPhases (*instance).run();

        // Playback stops before resources are released, so no block reaches a released instance.
        player.stop();
        instance->releaseResources();
        return hadEditor ? succeeded : fail ("the plug-in has no editor");
    }

    //==============================================================================
    int state (const Arguments& args)
    {
        // A value away from the default for every parameter, in real units.
        const std::pair<const char*, const char*> values[] = {
            { ParamIDs::echo, "25" }, { ParamIDs::noise, "50" }, { ParamIDs::clarity, "75" },
            { ParamIDs::deess, "10" }, { ParamIDs::punch, "90" }, { ParamIDs::leveler, "1" },
            { ParamIDs::out, "-6.5" }, { ParamIDs::power, "0" }, { PluginHost::bypassID, "1" }
        };

        PluginHost host (args.plugin);
        juce::String error;
        auto original = instantiateStereo (host, error);

        if (original == nullptr)
            return fail (error);

        // Values are given as text in the parameter's unit; an unknown ID or refused value ends
        // the command.
        for (const auto& [id, value] : values)
            if (! PluginHost::setParameter (*original, id, value, error))
                return fail (error);

        // One block hands the new values to the plug-in's processor, as a host's playback would.
        juce::AudioBuffer<float> silence (2, renderBlockSize);
        silence.clear();
        PluginHost::process (*original, silence);

        juce::MemoryBlock saved;
        original->getStateInformation (saved);
        original->releaseResources();

        // The restored instance is not prepared; only its parameters are compared.
        auto restored = host.createInstance (error);

        if (restored == nullptr)
            return fail (error);

        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        emit ({ "saved-bytes", juce::String ((int) saved.getSize()) });

        bool allSame = true;
        const auto& parameters = original->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto id = PluginHost::getParameterID (*original, i);
            const auto* before = parameters[i];
            const auto* after = PluginHost::findParameter (*restored, id);

            if (after == nullptr)
                return fail ("the restored instance has no parameter \"" + id + "\"");

            // Compared in normalised values within 1.0e-4.
            const auto same = std::abs (before->getValue() - after->getValue()) < parameterTolerance;
            allSame = allSame && same;

            emit ({ "state", id, parameterText (*before, before->getValue()), parameterText (*after, after->getValue()),
                    same ? "same" : "differs" });
        }

        if (! allSame)
            return fail ("the restored instance differs from the saved one");

        // The A/B slots travel in the same bytes. A host cannot press A/B, so the saved state
        // is given slot B live with a second snapshot, as a press in the editor would leave it;
        // a fresh instance restored from it must save both again.
        auto withSlots = readComponentState (saved);

        // The freshly saved state must hold exactly one snapshot child, the precondition for
        // appending a second.
        if (! withSlots.has_value() || ! withSlots->tree.hasType (savedRootType) || withSlots->tree.getNumChildren() != 1)
            return fail ("the saved state does not hold the plug-in's single snapshot");

        // Slot B live and a copy of the first snapshot appended: describeSlots then reads "B\t2".
        withSlots->tree.setProperty (savedIsB, true, nullptr);
        withSlots->tree.appendChild (withSlots->tree.getChild (0).createCopy(), nullptr);

        // A copy, so saved itself is left as the plug-in wrote it.
        auto slotsSaved = saved;
        if (! writeComponentState (slotsSaved, *withSlots))
            return fail ("could not write the A/B slots into the saved state");

        auto slotsRestored = host.createInstance (error);

        if (slotsRestored == nullptr)
            return fail (error);

        slotsRestored->setStateInformation (slotsSaved.getData(), (int) slotsSaved.getSize());
        juce::MemoryBlock resaved;
        slotsRestored->getStateInformation (resaved);

        emit ({ "slots", describeSlots (slotsSaved), describeSlots (resaved) });
        // Passes when the re-saved state reports the same slot and count as the edited one, such
        // as "B\t2" both times.
        return describeSlots (resaved) == describeSlots (slotsSaved) ? succeeded
                                                                     : fail ("the restored instance lost its A/B slots");
    }

    //==============================================================================
    int render (const Arguments& args)
    {
        // run has checked that exactly two files were given.
        const juce::File input (args.files[0]), output (args.files[1]);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

        if (reader == nullptr)
            return fail ("cannot read audio from " + input.getFullPathName());

        const auto numChannels = (int) reader->numChannels;

        if (numChannels != 1 && numChannels != 2)
            return fail ("only mono and stereo files can be rendered; " + input.getFileName() + " has "
                         + juce::String (numChannels) + " channels");

        const auto numSamples = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        if (! reader->read (&audio, 0, numSamples, 0, true, true))
            return fail ("reading " + input.getFullPathName() + " failed");

        PluginHost host (args.plugin);
        juce::String error;
        auto instance = instantiate (host, error);

        if (instance == nullptr)
            return fail (error);

        // The plug-in is prepared for the file's own channel count and rate.
        if (! PluginHost::prepare (*instance, juce::AudioChannelSet::canonicalChannelSet (numChannels),
                                   reader->sampleRate, renderBlockSize))
            return fail ("the plug-in refused a layout of " + juce::String (numChannels) + " channels");

        emit ({ "latency", juce::String (instance->getLatencySamples()) });

        // Sets "id=value" and reports the value as the plug-in shows it, after the fields given.
        const auto assign = [&] (const juce::String& assignment, juce::StringArray record)
        {
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);

            if (! PluginHost::setParameter (*instance, id, assignment.fromFirstOccurrenceOf ("=", false, false), error))
                return false;

            const auto* parameter = PluginHost::findParameter (*instance, id);
            record.addArray ({ id, parameterText (*parameter, parameter->getValue()) });
            emit (record);
            return true;
        };

        for (const auto& assignment : args.parameters)
            if (! assign (assignment, { "param" }))
                return fail (error);

        // A change mid-block splits the block there, as a host does for sample-accurate
        // automation; the change reaches the plug-in with the block that starts at its sample.
        auto changes = args.changes;
        // Stable, so changes at the same sample apply in command-line order and the last one given
        // wins.
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
        auto nextChange = changes.begin();
        int blocks = 0;
        std::size_t heapCalls = 0;

        for (int start = 0; start < numSamples;)
        {
            // Changes at or before the block start are applied; since blocks end at change
            // samples, a change lands exactly at its sample.
            for (; nextChange != changes.end() && nextChange->sample <= start; ++nextChange)
                if (! assign (nextChange->assignment, { "param-at", juce::String (start) }))
                    return fail (error);

            // Example: one change at 700 gives blocks [0,512), [512,700), [700,1212): the second
            // is cut short so the change starts the third.
            auto end = juce::jmin (start + renderBlockSize, numSamples);

            if (nextChange != changes.end())
                end = (int) juce::jmin ((juce::int64) end, nextChange->sample);

            // Refers to audio's own memory from start, so processing is in place and audio ends up
            // holding the output written to OUT.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, start, end - start);

            // The first 16 blocks, short split ones included, run uncounted.
            if (blocks++ < blocksBeforeHeapCount)
            {
                PluginHost::process (*instance, block);
            }
            else
            {
                // Whatever the plug-in, the FFT library inside it or the hosting asks of the
                // heap while processing, on the thread that calls process.
                const AllocationCounter counter;
                PluginHost::process (*instance, block);
                heapCalls += counter.count();
            }

            start = end;
        }

        // A change at or after the last sample is never reached, since the loop stops at
        // numSamples.
        if (nextChange != changes.end())
            return fail ("a change at sample " + juce::String (nextChange->sample) + " is past the end of "
                         + input.getFileName() + " (" + juce::String (numSamples) + " samples)");

        // Heap calls seen and the number of blocks counted, 0 when there were 16 or fewer blocks.
        emit ({ "heap-calls", juce::String ((juce::int64) heapCalls), juce::String (juce::jmax (0, blocks - blocksBeforeHeapCount)) });
        instance->releaseResources();

        // Written after releaseResources; an existing file is replaced.
        if (! writeWav (output, audio, reader->sampleRate, error))
            return fail (error);

        emit ({ "rendered", output.getFullPathName(), juce::String (numSamples), juce::String (numChannels),
                juce::String (reader->sampleRate) });
        return succeeded;
    }

    //==============================================================================
    int tone (const Arguments& args)
    {
        // The only command that needs no plug-in.
        const juce::File output (args.files[0]);
        const auto audio = ToneGenerator::generate();
        juce::String error;

        if (! writeWav (output, audio, ToneGenerator::sampleRate, error))
            return fail (error);

        emit ({ "tone", output.getFullPathName(), juce::String (audio.getNumSamples()),
                juce::String (audio.getNumChannels()), juce::String (ToneGenerator::sampleRate) });
        return succeeded;
    }

    //==============================================================================
    constexpr Command commands[] = {
        { "info",    "info [--plugin BUNDLE]",                                         0, false, info },
        { "process", "process [--plugin BUNDLE]",                                      0, false, process },
        { "stress",  "stress [--plugin BUNDLE]",                                       0, false, stress },
        { "editor",  "editor [--plugin BUNDLE]",                                       0, false, editor },
        { "cycles",  "cycles [--plugin BUNDLE]",                                       0, false, cycles },
        { "editor-cpu", "editor-cpu [--plugin BUNDLE]",                                0, false, editorCpu },
        { "state",   "state [--plugin BUNDLE]",                                        0, false, state },
        { "render",  "render [--plugin BUNDLE] IN.wav OUT.wav [--param ID=VALUE]... [--param-at SAMPLE:ID=VALUE]...",
                                                                                        2, true,  render },
        { "tone",    "tone OUT.wav",                                                   1, false, tone },
    };

    // Prints the problem and every command's usage line, then returns misused.
    int usage (const juce::String& problem)
    {
        std::cout.flush();
        std::cerr << "sonvale-host: " << problem << "\nusage:\n";

        for (const auto& command : commands)
            std::cerr << "  sonvale-host " << command.usage << '\n';

        std::cerr << "The bundle defaults to ~/.vst3/Sonvale Voice.vst3; parameter values are in the"
                     " parameter's unit (percent, dB, 0 or 1). --param-at sets one at a sample of the"
                     " render." << std::endl;
        return misused;
    }
}

//==============================================================================
int run (const juce::StringArray& arguments)
{
    // Returns usage's result for any misuse; otherwise the chosen command's own result.
    if (arguments.isEmpty())
        return usage ("no command");

    Arguments args;
    args.command = arguments[0];

    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // These three options take the next argument as their value and may appear anywhere after
        // the command.
        if (argument == "--plugin" || argument == "--param" || argument == "--param-at")
        {
            if (i + 1 >= arguments.size())
                return usage (argument + " needs a value");

            const auto& value = arguments[++i];

            if (argument == "--plugin")
            {
                // Relative to the working directory; a later --plugin replaces an earlier one.
                args.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            }
            else if (argument == "--param")
            {
                if (! value.containsChar ('='))
                    return usage ("--param takes ID=VALUE, not \"" + value + "\"");

                args.parameters.add (value);
            }
            else
            {
                const auto sample = value.upToFirstOccurrenceOf (":", false, false);
                const auto assignment = value.fromFirstOccurrenceOf (":", false, false);

                // A sample of 1 to 15 digits, so getLargeIntValue cannot overflow 64 bits, and an
                // ID=VALUE after the colon: "48000:out=-3" passes.
                if (sample.isEmpty() || ! sample.containsOnly ("0123456789") || sample.length() > 15
                    || ! assignment.containsChar ('='))
                    return usage ("--param-at takes SAMPLE:ID=VALUE, not \"" + value + "\"");

                args.changes.push_back ({ sample.getLargeIntValue(), assignment });
            }
        }
        else if (argument.startsWith ("--"))
        {
            return usage ("unknown option " + argument);
        }
        else
        {
            // Any other argument is a file, made absolute and kept in order.
            args.files.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName());
        }
    }

    for (const auto& command : commands)
    {
        if (args.command != command.name)
            continue;

        // Both counts must match exactly, so a command can index its files without checking.
        if (args.files.size() != command.numFiles)
            return usage (juce::String ("\"") + command.name + "\" takes " + juce::String (command.numFiles) + " file name(s)");

        if ((! args.parameters.isEmpty() || ! args.changes.empty()) && ! command.takesParameters)
            return usage (juce::String ("\"") + command.name + "\" takes no --param");

        return command.run (args);
    }

    // Reached only when no command's name matched.
    return usage ("unknown command \"" + args.command + "\"");
}
}
