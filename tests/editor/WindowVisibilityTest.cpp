#include <gtest/gtest.h>

#include "EditorTestAccess.h"
#include "HostWindows.h"

#if JUCE_LINUX || JUCE_BSD

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerTone = ScopeRing::size / blockSize;   // fills the rings the analysers read
    constexpr float toneLevel = 0.5f;
    constexpr double toneBeforeHz = 440.0;
    constexpr double toneWhileHiddenHz = 3000.0;
    constexpr float minimumRiseDb = 20.0f;        // one step towards a loud tone in a quiet band
    constexpr float analysisToleranceDb = 1.0e-3f;

    using Bands = std::array<float, SpectrumAnalyser::numBands>;

    /** Counts its paints. It lies on top of what it watches, transparent and deaf to the mouse. */
    struct PaintProbe final : public juce::Component
    {
        PaintProbe()                              { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override     { ++paints; }

        int paints = 0;
    };

    /** One block after another of a sine through the processor, enough to fill its rings. */
    void playTone (SonvaleVoiceProcessor& processor, double frequencyHz)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto step = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;

        for (int block = 0; block < blocksPerTone; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = toneLevel * (float) std::sin (step * (block * blockSize + i));
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }

            processor.processBlock (buffer, midi);
        }
    }

    struct AnalyserState
    {
        explicit AnalyserState (const SpectrumAnalyser& analyser)
            : bandsDb (analyser.bandsDb),
              energies { analyser.lowEnergy, analyser.midEnergy, analyser.highEnergy } {}

        /** A new analyser standing where this one stood, moved one step over the ring. */
        Bands oneStepOver (const ScopeRing& ring) const
        {
            SpectrumAnalyser analyser;
            analyser.bandsDb = bandsDb;
            analyser.lowEnergy = energies[0];
            analyser.midEnergy = energies[1];
            analyser.highEnergy = energies[2];
            analyser.update (ring, sampleRate);
            return analyser.bandsDb;
        }

        auto tied() const  { return std::tie (bandsDb, energies); }

        Bands bandsDb;
        std::array<float, 3> energies;
    };

    /** Everything a tick moves: both analysers, the meter, the core visual and the header's animation. */
    struct DisplayState
    {
        explicit DisplayState (EditorTestAccess& access)
            : input (access.inputAnalyser()), output (access.outputAnalyser()),
              meter { access.meter().levelLeft, access.meter().levelRight, access.meter().peakLeft, access.meter().peakRight },
              core { access.coreViz().bandEnergy[0], access.coreViz().bandEnergy[1], access.coreViz().bandEnergy[2],
                     access.coreViz().phase },
              header { access.pulse(), access.logoAngle() } {}

        bool operator== (const DisplayState& other) const
        {
            return std::tuple_cat (input.tied(), output.tied(), std::tie (meter, core, header))
                == std::tuple_cat (other.input.tied(), other.output.tied(), std::tie (other.meter, other.core, other.header));
        }

        AnalyserState input, output;
        std::array<float, 4> meter;
        std::array<float, 4> core;
        std::array<float, 2> header;
    };

    float largestDifference (const Bands& a, const Bands& b)
    {
        float largest = 0.0f;

        for (size_t band = 0; band < a.size(); ++band)
            largest = std::max (largest, std::abs (a[band] - b[band]));

        return largest;
    }

    int bandOf (double frequencyHz)
    {
        for (int band = 0; band < SpectrumAnalyser::numBands; ++band)
            if (frequencyHz < SpectrumAnalyser::bandHighHz (band))
                return band;

        return SpectrumAnalyser::numBands - 1;
    }

    struct HideCase
    {
        const char* name;
        HostWindows::WindowID (*windowToUnmap) (const HostWindows&, const juce::Component& editor);
    };

    // A host closes the window in one of these ways and keeps the view, to map it again on reopen.
    const HideCase hideCases[] = {
        { "the host unmaps its top-level frame",
          [] (const HostWindows& host, const juce::Component&) { return host.frame; } },
        { "the host unmaps the window the view is embedded in",
          [] (const HostWindows& host, const juce::Component&) { return host.parent; } },
        { "the host unmaps the view's own window",
          [] (const HostWindows&, const juce::Component& editor) { return HostWindows::windowOf (editor); } },
    };

    TEST (HiddenEditor, TicksNeitherAnalyseNorPaintUntilTheWindowIsMappedAgain)
    {
        for (const auto& hideCase : hideCases)
        {
            SCOPED_TRACE (hideCase.name);

            SonvaleVoiceProcessor processor;
            processor.prepareToPlay (sampleRate, blockSize);
            HostWindows host;
            SonvaleVoiceEditor editor (processor);
            EditorTestAccess access (editor);

            PaintProbe anywhere, analyser;
            editor.addAndMakeVisible (anywhere);
            editor.addAndMakeVisible (analyser);
            anywhere.setBounds (editor.getLocalBounds());
            analyser.setBounds (access.rectangles().at ("analyzerView"));

            // Embedded as the plug-in client embeds it in a host's window.
            editor.addToDesktop (0, host.parentHandle());
            editor.setVisible (true);
            HostWindows::paintPending (editor);

            // While it can be seen, a tick paints the analyser.
            playTone (processor, toneBeforeHz);
            analyser.paints = 0;
            access.tick();
            HostWindows::paintPending (editor);
            ASSERT_GT (analyser.paints, 0);

            const auto hidden = hideCase.windowToUnmap (host, editor);
            HostWindows::setMapped (hidden, false);
            anywhere.paints = analyser.paints = 0;

            // Hidden for a second of ticks while new audio arrives: nothing moves, nothing paints.
            playTone (processor, toneWhileHiddenHz);
            const DisplayState before (access);

            for (int tick = 0; tick < SonvaleVoiceEditor::timerHz; ++tick)
            {
                access.tick();
                HostWindows::paintPending (editor);
            }

            EXPECT_EQ (anywhere.paints, 0);
            EXPECT_TRUE (DisplayState (access) == before);

            // Mapped again: the first tick paints the analyser, which has moved one step from
            // where it stopped, over the newest samples.
            HostWindows::setMapped (hidden, true);
            access.tick();
            HostWindows::paintPending (editor);
            EXPECT_GT (analyser.paints, 0);

            const auto expectedInput = before.input.oneStepOver (processor.inputScope);
            const auto expectedOutput = before.output.oneStepOver (processor.outputScope);

            EXPECT_LE (largestDifference (access.inputAnalyser().bandsDb, expectedInput), analysisToleranceDb);
            EXPECT_LE (largestDifference (access.outputAnalyser().bandsDb, expectedOutput), analysisToleranceDb);

            const auto toneBand = (size_t) bandOf (toneWhileHiddenHz);
            EXPECT_GT (access.inputAnalyser().bandsDb[toneBand], before.input.bandsDb[toneBand] + minimumRiseDb);

            editor.removeFromDesktop();
        }
    }
}

#endif
