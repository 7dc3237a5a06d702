#include "PluginIdentity.h"
#include "ToolRun.h"

#include "processor/Parameters.h"
#include "tools/host/HostCommands.h"
#include "tools/host/StressPlan.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <iterator>
#include <memory>
#include <set>
#include <tuple>

namespace
{
    constexpr const char* clientBypassID = "byps";   // the plug-in client's own bypass parameter
    constexpr const char* expectedLatency = "1024";
    constexpr float normalisedTolerance = 1.0e-6f;
    constexpr double toneSampleRate = 48000.0;
    constexpr double shortestToneSeconds = 2.0;
    constexpr float silenceLevel = 1.0e-3f;

    using HostCommands::succeeded, HostCommands::failed, HostCommands::misused;

    /** The host tool with these arguments, pointed at the built bundle. */
    ToolRun host (juce::StringArray arguments)
    {
        arguments.insert (0, PluginIdentity::hostTool);
        arguments.addArray ({ "--plugin", PluginIdentity::bundle });
        return ToolRun::run (arguments);
    }

    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    //==============================================================================
    /** What the host sees of one instance, asked once for the whole suite. */
    class HostInfoTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()     { info = std::make_unique<ToolRun> (host ({ "info" })); }
        static void TearDownTestSuite()  { info.reset(); }

        inline static std::unique_ptr<ToolRun> info;
    };

    TEST_F (HostInfoTest, ShowsTheIdentityLatencyAndNoMidiOrTail)
    {
        ASSERT_EQ (info->exitCode, succeeded) << info->output;
        EXPECT_EQ (info->value ("name"), PluginIdentity::name);
        EXPECT_EQ (info->value ("vendor"), PluginIdentity::vendor);
        EXPECT_EQ (info->value ("version"), PluginIdentity::version);
        EXPECT_EQ (info->value ("category"), PluginIdentity::subCategory);
        EXPECT_EQ (info->value ("latency"), expectedLatency);
        EXPECT_EQ (info->value ("tail"), "0");
        EXPECT_EQ (info->value ("midi-input"), "no");
        EXPECT_EQ (info->value ("midi-output"), "no");
    }

    TEST_F (HostInfoTest, AcceptsMonoOrStereoOnlyWhenBothSidesMatch)
    {
        const juce::StringArray expected[] = {
            { "mono", "mono", "accepted" },
            { "stereo", "stereo", "accepted" },
            { "mono", "stereo", "refused" },
            { "stereo", "mono", "refused" },
            { "lcr", "lcr", "refused" },
        };

        const auto layouts = info->records ("layout");
        ASSERT_EQ (layouts.size(), std::size (expected)) << info->output;

        for (size_t i = 0; i < layouts.size(); ++i)
            EXPECT_EQ (layouts[i], expected[i]) << "row " << i;
    }

    TEST_F (HostInfoTest, ListsTheEightParametersWithTheirTextsThenTheClientsBypass)
    {
        struct Expected
        {
            const char* id;
            const char* name;
            float defaultValue;   // normalised
            const char* defaultText;
            const char* role;
        };

        const Expected expected[] = {
            { ParamIDs::echo,    "Echo Removal",  0.0f, "0 %",    "parameter" },
            { ParamIDs::noise,   "Noise Removal", 0.0f, "0 %",    "parameter" },
            { ParamIDs::clarity, "Clarity",       0.0f, "0 %",    "parameter" },
            { ParamIDs::deess,   "De-Ess",        0.0f, "0 %",    "parameter" },
            { ParamIDs::punch,   "Punch",         0.0f, "0 %",    "parameter" },
            { ParamIDs::leveler, "Leveler",       0.0f, "Off",    "parameter" },
            { ParamIDs::out,     "Output",        0.5f, "0.0 dB", "parameter" },
            { ParamIDs::power,   "Power",         1.0f, "On",     "parameter" },
            { clientBypassID,    "Bypass",        0.0f, "Off",    "bypass" },
        };

        const auto parameters = info->records ("param");
        ASSERT_EQ (parameters.size(), std::size (expected)) << info->output;

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto& fields = parameters[i];
            SCOPED_TRACE (fields.joinIntoString (" | "));

            EXPECT_EQ (fields[0], juce::String ((int) i));
            EXPECT_EQ (fields[1], expected[i].id);
            EXPECT_EQ (fields[2], expected[i].name);
            EXPECT_NEAR (fields[3].getFloatValue(), expected[i].defaultValue, normalisedTolerance);
            EXPECT_EQ (fields[4], expected[i].defaultText);
            EXPECT_EQ (fields[5], expected[i].role);
        }
    }

    //==============================================================================
    TEST (HostProcessTest, OutputStaysFiniteAtEveryRateLayoutBlockSizeAndSetting)
    {
        const auto run = host ({ "process" });
        EXPECT_EQ (run.exitCode, succeeded);

        std::set<juce::String> covered;

        for (const auto& fields : run.records ("process"))
        {
            // setting, rate, layout, block size, finite, peak
            EXPECT_EQ (fields[4], "finite") << fields.joinIntoString (" ");
            covered.insert (fields[0] + " " + fields[2] + " " + fields[3]);
        }

        for (const auto* setting : { "defaults", "maximum" })
            for (const auto* layout : { "mono", "stereo" })
                for (const auto* blockSize : { "1", "7", "32", "256", "1000", "4096" })
                    EXPECT_EQ (covered.count (juce::String (setting) + " " + layout + " " + blockSize), 1u)
                        << setting << " " << layout << " " << blockSize << " was not processed";
    }

    //==============================================================================
    /** Every rate, block-size pattern and layout of the stress plan through the VST3 path,
        with every parameter and the bypass automated. */
    TEST (HostStressTest, EveryConfigurationStaysFiniteAndWithinFullScale)
    {
        const auto run = host ({ "stress" });
        EXPECT_EQ (run.exitCode, succeeded) << run.output.getLastCharacters (2000);

        std::set<juce::String> expected, seen;

        for (const auto& c : StressPlan::allConfigurations())
            expected.insert (juce::String (c.sampleRate) + " " + StressPlan::layoutName (c.numChannels) + " "
                             + StressPlan::patternName (c.blockSize));

        for (const auto& fields : run.records ("stress"))
        {
            // rate, layout, pattern, blocks, samples, verdict, peak
            EXPECT_EQ (fields[5], "clean") << fields.joinIntoString (" ");
            EXPECT_LE (fields[6].getFloatValue(), 1.0f) << fields.joinIntoString (" ");
            EXPECT_TRUE (seen.insert (fields[0] + " " + fields[1] + " " + fields[2]).second) << fields.joinIntoString (" ");
        }

        EXPECT_EQ (seen, expected);

        // configurations, prepares, blocks, samples, automated values, switch flips, bad samples
        const auto totals = run.records ("stress-total");
        ASSERT_EQ (totals.size(), 1u) << run.output.getLastCharacters (2000);
        EXPECT_EQ (totals[0][0].getIntValue(), (int) expected.size());
        EXPECT_EQ (totals[0][1].getIntValue(), 2 * (int) expected.size());
        EXPECT_GT (totals[0][5].getIntValue(), 0);
        EXPECT_EQ (totals[0][6], "0");
    }

    //==============================================================================
    /** The plug-in's own window in the host: its default size, and the host's resize requests
        kept inside the window's limits. Needs a display, as the test command provides. */
    TEST (HostEditorTest, OpensResizesWithinItsLimitsAndCloses)
    {
        const auto run = host ({ "editor" });
        ASSERT_EQ (run.exitCode, succeeded) << run.output;

        EXPECT_EQ (run.value ("editor-opened"), "1020x620");

        const std::vector<juce::StringArray> resized { { "1200x700", "1200x700" }, { "400x300", "940x540" },
                                                       { "4000x3000", "2000x1200" } };
        EXPECT_EQ (run.records ("editor-resized"), resized);
        EXPECT_EQ (run.records ("editor-closed").size(), 1u);
    }

    /** With audio playing, the process's CPU share with no editor, the editor shown, and the
        editor closed the way Linux hosts close it (the window around it unmapped, the view
        kept). The figures are for reading, not for a verdict: what is checked is that the
        plug-in's view lives through being hidden in a real host and the three are reported. */
    TEST (HostEditorTest, ReportsTheCpuShareWithNoEditorThenShownThenHidden)
    {
        const auto run = host ({ "editor-cpu" });
        ASSERT_EQ (run.exitCode, succeeded) << run.output;

        const auto shares = run.records ("cpu");
        const juce::StringArray phases { "no-editor", "shown", "hidden" };
        ASSERT_EQ (shares.size(), (size_t) phases.size()) << run.output;

        for (int i = 0; i < phases.size(); ++i)
        {
            EXPECT_EQ (shares[(size_t) i][0], phases[i]);
            EXPECT_GE (shares[(size_t) i][1].getDoubleValue(), 0.0) << phases[i];
        }
    }

    /** A hundred times: load the bundle, create, prepare and process an instance, open its
        editor every fifth time, then let everything go. The sanitizer script runs the same
        command on its build to check nothing leaks. */
    TEST (HostCyclesTest, LoadsProcessesAndUnloadsAHundredTimes)
    {
        const auto run = host ({ "cycles" });
        EXPECT_EQ (run.exitCode, succeeded) << run.output;
        EXPECT_EQ (run.records ("cycles"), (std::vector<juce::StringArray> { { "100", "20" } }));
    }

    //==============================================================================
    TEST (HostStateTest, AFreshInstanceRestoresEveryParameterFromTheSavedState)
    {
        // The values the tool sets before saving, as their parameters show them.
        const std::pair<const char*, const char*> expected[] = {
            { ParamIDs::echo, "25 %" }, { ParamIDs::noise, "50 %" }, { ParamIDs::clarity, "75 %" },
            { ParamIDs::deess, "10 %" }, { ParamIDs::punch, "90 %" }, { ParamIDs::leveler, "On" },
            { ParamIDs::out, "-6.5 dB" }, { ParamIDs::power, "Off" }, { clientBypassID, "On" },
        };

        const auto run = host ({ "state" });
        EXPECT_EQ (run.exitCode, succeeded);

        const auto restored = run.records ("state");
        ASSERT_EQ (restored.size(), std::size (expected)) << run.output;

        for (size_t i = 0; i < restored.size(); ++i)
        {
            // id, saved text, restored text, verdict
            const juce::StringArray want { expected[i].first, expected[i].second, expected[i].second, "same" };
            EXPECT_EQ (restored[i], want) << "parameter " << expected[i].first;
        }

        // The A/B flag and the other snapshot come back too: slot B live, two snapshots, as
        // saved and as the restored instance saves them again.
        const auto slots = run.records ("slots");
        ASSERT_EQ (slots.size(), 1u) << run.output;
        EXPECT_EQ (slots[0], juce::StringArray ({ "B", "2", "B", "2" }));
    }

    //==============================================================================
    class HostRenderTest : public ::testing::Test
    {
    protected:
        ToolRun makeTone (const juce::File& file)
        {
            return ToolRun::run ({ PluginIdentity::hostTool, "tone", file.getFullPathName() });
        }

        /** Renders `tone` into `rendered`, with parameters set from the start and changes
            ("SAMPLE:ID=VALUE") set at their samples. */
        ToolRun render (const juce::StringArray& parameters, const juce::StringArray& changes = {})
        {
            juce::StringArray arguments { "render", tone.getFile().getFullPathName(), rendered.getFile().getFullPathName() };

            for (const auto& parameter : parameters)
                arguments.addArray ({ "--param", parameter });

            for (const auto& change : changes)
                arguments.addArray ({ "--param-at", change });

            return host (arguments);
        }

        /** Writes the audio as the input to render, in 24 bits. */
        void writeInput (const juce::AudioBuffer<float>& audio)
        {
            tone.getFile().deleteFile();
            std::unique_ptr<juce::OutputStream> stream = tone.getFile().createOutputStream();
            ASSERT_NE (stream, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), toneSampleRate,
                                                                                                      (unsigned int) audio.getNumChannels(),
                                                                                                      24, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        }

        static juce::AudioBuffer<float> readAll (const juce::File& file)
        {
            const auto reader = openWav (file);

            if (reader == nullptr)
                return {};

            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            return audio;
        }

        static juce::AudioBuffer<float> noise (int channels, int length, float amplitude)
        {
            juce::AudioBuffer<float> audio (channels, length);
            juce::Random random (channels);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    audio.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

            return audio;
        }

        juce::TemporaryFile tone { ".wav" }, rendered { ".wav" };
    };

    TEST_F (HostRenderTest, RendersTheWholeToneThroughThePlugin)
    {
        ASSERT_EQ (makeTone (tone.getFile()).exitCode, succeeded);

        const auto run = render ({ juce::String (ParamIDs::echo) + "=35", juce::String (ParamIDs::out) + "=-3",
                                   juce::String (ParamIDs::leveler) + "=1" });
        ASSERT_EQ (run.exitCode, succeeded) << run.output;

        const std::vector<juce::StringArray> applied { { ParamIDs::echo, "35 %" }, { ParamIDs::out, "-3.0 dB" },
                                                       { ParamIDs::leveler, "On" } };
        EXPECT_EQ (run.records ("param"), applied);

        const auto in = openWav (tone.getFile());
        const auto out = openWav (rendered.getFile());
        ASSERT_NE (in, nullptr);
        ASSERT_NE (out, nullptr);

        EXPECT_EQ (in->sampleRate, toneSampleRate);
        EXPECT_GE ((double) in->lengthInSamples, shortestToneSeconds * toneSampleRate);
        EXPECT_EQ (out->sampleRate, in->sampleRate);
        EXPECT_EQ (out->numChannels, in->numChannels);
        EXPECT_EQ (out->lengthInSamples, in->lengthInSamples);

        juce::AudioBuffer<float> audio ((int) out->numChannels, (int) out->lengthInSamples);
        ASSERT_TRUE (out->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), silenceLevel);
    }

    /** Switched off by its own power or by the host's bypass, the plug-in still delays the
        audio by the latency the host reads from it, so the host's compensation keeps the
        bypassed track in time: an impulse lands exactly that late, unchanged. */
    TEST_F (HostRenderTest, SwitchedOffAudioKeepsTheReportedLatency)
    {
        constexpr int length = 48000;
        constexpr int impulseAt = 24000;
        constexpr float impulse[] = { 0.5f, -0.25f };   // exact in a 24-bit file

        {
            juce::AudioBuffer<float> audio (2, length);
            audio.clear();
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, impulseAt, impulse[c]);

            ASSERT_NO_FATAL_FAILURE (writeInput (audio));
        }

        for (const auto& switchedOff : { juce::String (ParamIDs::power) + "=0", juce::String (clientBypassID) + "=1" })
        {
            SCOPED_TRACE (switchedOff.toStdString());
            const auto run = render ({ switchedOff });
            ASSERT_EQ (run.exitCode, succeeded) << run.output;

            const auto latency = run.value ("latency");
            EXPECT_EQ (latency, expectedLatency);

            const auto out = openWav (rendered.getFile());
            ASSERT_NE (out, nullptr);
            juce::AudioBuffer<float> audio ((int) out->numChannels, (int) out->lengthInSamples);
            ASSERT_EQ (audio.getNumChannels(), 2);
            ASSERT_TRUE (out->read (&audio, 0, audio.getNumSamples(), 0, true, true));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (audio.getSample (c, i), i == impulseAt + latency.getIntValue() ? impulse[c] : 0.0f)
                        << "channel " << c << ", sample " << i;
        }
    }

    /** Mono and stereo, every stage busy: once the first blocks are through, the thread that
        calls process never reaches the heap, neither in the plug-in nor in the FFT library
        inside it nor in the plug-in client. */
    TEST_F (HostRenderTest, ProcessingNeverTouchesTheHeap)
    {
        const juce::StringArray busy { juce::String (ParamIDs::echo) + "=35", juce::String (ParamIDs::noise) + "=40",
                                       juce::String (ParamIDs::clarity) + "=45", juce::String (ParamIDs::deess) + "=30",
                                       juce::String (ParamIDs::punch) + "=40", juce::String (ParamIDs::leveler) + "=1" };

        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
            ASSERT_NO_FATAL_FAILURE (writeInput (noise (channels, 3 * (int) toneSampleRate, 0.1f)));

            const auto run = render (busy);
            ASSERT_EQ (run.exitCode, succeeded) << run.output;

            const auto counted = run.records ("heap-calls");
            ASSERT_EQ (counted.size(), 1u) << run.output;
            EXPECT_EQ (counted[0][0], juce::String ("0"));
            EXPECT_GT (counted[0][1].getIntValue(), 200) << "blocks counted";
        }
    }

    /** With every knob at 0 the plug-in is transparent. Switched off and on again during the
        render, by its power or by the host's bypass, mid-block and for less than the latency
        too, it keeps every sample exactly once, exactly one latency late: no replay of audio
        from before a switch, no gap. */
    TEST_F (HostRenderTest, SwitchingOffAndOnKeepsEverySampleOnce)
    {
        constexpr int length = 96000;
        constexpr float amplitude = 0.01f;
        constexpr float tolerance = 1.0e-6f;   // transforms and the soft clip at -40 dBFS, and 24-bit rounding
        const auto latency = juce::String (expectedLatency).getIntValue();

        for (int channels : { 1, 2 })
        {
            const auto input = noise (channels, length, amplitude);
            ASSERT_NO_FATAL_FAILURE (writeInput (input));
            const auto written = readAll (tone.getFile());

            for (const auto& [id, off, on] : { std::tuple { juce::String (ParamIDs::power), "0", "1" },
                                               std::tuple { juce::String (clientBypassID), "1", "0" } })
            {
                SCOPED_TRACE ((channels == 1 ? "mono, " : "stereo, ") + id.toStdString());
                const auto at = [&] (int sample, const char* value) { return juce::String (sample) + ":" + id + "=" + value; };
                const auto run = render ({}, { at (20000, off), at (40000, on), at (50500, off), at (51000, on) });
                ASSERT_EQ (run.exitCode, succeeded) << run.output;
                EXPECT_EQ (run.records ("param-at").size(), 4u) << run.output;
                EXPECT_EQ (run.value ("heap-calls"), juce::String ("0"));

                const auto out = readAll (rendered.getFile());
                ASSERT_EQ (out.getNumChannels(), channels);
                ASSERT_EQ (out.getNumSamples(), length);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_NEAR (out.getSample (c, i), i >= latency ? written.getSample (c, i - latency) : 0.0f, tolerance)
                            << "channel " << c << ", sample " << i;
            }
        }
    }

    TEST_F (HostRenderTest, ToneIsTheSameEveryTime)
    {
        ASSERT_EQ (makeTone (tone.getFile()).exitCode, succeeded);
        ASSERT_EQ (makeTone (rendered.getFile()).exitCode, succeeded);
        EXPECT_TRUE (tone.getFile().hasIdenticalContentTo (rendered.getFile()));
    }

    TEST_F (HostRenderTest, RefusesUnknownMalformedOrOutOfRangeValues)
    {
        ASSERT_EQ (makeTone (tone.getFile()).exitCode, succeeded);

        const std::pair<juce::String, int> cases[] = {
            { juce::String (ParamIDs::echo) + "=100",     succeeded },
            { juce::String (ParamIDs::out) + "=-24",      succeeded },
            { juce::String (ParamIDs::power) + "=0",      succeeded },
            { "nonexistent=1",                            failed },
            { juce::String (ParamIDs::echo) + "=100.5",   failed },
            { juce::String (ParamIDs::out) + "=-24.5",    failed },
            { juce::String (ParamIDs::clarity) + "=loud", failed },
            { juce::String (ParamIDs::punch) + "=",       failed },
        };

        for (const auto& [parameter, exitCode] : cases)
        {
            rendered.getFile().deleteFile();
            const auto run = render ({ parameter });

            EXPECT_EQ (run.exitCode, exitCode) << parameter << "\n" << run.output;
            EXPECT_EQ (rendered.getFile().existsAsFile(), exitCode == succeeded) << parameter;
        }
    }

    TEST (HostCommandLineTest, AWrongCommandLineExitsWithTheUsageCode)
    {
        const juce::StringArray commandLines[] = {
            {},
            { "no-such-command" },
            { "tone" },
            { "render", "only-one.wav" },
            { "info", "--param", juce::String (ParamIDs::echo) + "=10" },
            { "info", "--no-such-option" },
            { "info", "--param-at", "100:" + juce::String (ParamIDs::echo) + "=10" },
            { "render", "in.wav", "out.wav", "--param-at", juce::String (ParamIDs::echo) + "=10" },
            { "render", "in.wav", "out.wav", "--param-at", "-5:" + juce::String (ParamIDs::echo) + "=10" },
        };

        for (const auto& arguments : commandLines)
        {
            auto command = arguments;
            command.insert (0, PluginIdentity::hostTool);
            EXPECT_EQ (ToolRun::run (command).exitCode, misused) << arguments.joinIntoString (" ");
        }
    }
}
