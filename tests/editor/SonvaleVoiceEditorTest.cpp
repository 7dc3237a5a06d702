/*
 * Drives the editor through EditorTestAccess, which clicks its buttons, steps its per-tick update
 * and reads its inner state, and checks the results against the processor's parameter tree. The
 * fixture tests build the processor, an editor on it and the access object in that member order.
 * Values go in through each parameter's normalised host path and come out as raw values in real
 * units. Two lifecycle tests build editors without the fixture: one while a second thread keeps
 * calling processBlock, and one with the preset menu open on a desktop window.
 */
#include <gtest/gtest.h>

#include "EditorTestAccess.h"

#include <thread>

namespace
{
    constexpr float tolerance = 1.0e-6f;

    // Reads the parameter's atomic raw value, in the parameter's own units rather than 0 to 1.
    float valueOf (SonvaleVoiceProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Maps the real value into 0..1 with the parameter's own range and sets it the way a host
    // would, so the editor's attached controls hear about the change.
    void setValue (SonvaleVoiceProcessor& processor, const char* id, float realValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    // Members are built in declaration order and destroyed in reverse, so the access goes first,
    // then the editor, and the processor outlives both.
    class EditorTest : public ::testing::Test
    {
    protected:
        SonvaleVoiceProcessor processor;
        SonvaleVoiceEditor editor { processor };
        EditorTestAccess access { editor };
    };

    // The first click stores the current settings as A and shows B without changing anything; each
    // later click swaps. Trace: echo 30, click gives B at 30; set 70, click gives A at 30; click
    // again gives B at 70.
    TEST_F (EditorTest, ABSwitchesSnapshotsAndShowsTheLiveSlot)
    {
        setValue (processor, ParamIDs::echo, 30.0f);
        EXPECT_EQ (access.abText(), "A");

        access.clickAB();   // first press: stores A, settings unchanged
        EXPECT_EQ (access.abText(), "B");
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::echo), 30.0f);

        setValue (processor, ParamIDs::echo, 70.0f);
        access.clickAB();   // back to A's settings
        EXPECT_EQ (access.abText(), "A");
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::echo), 30.0f);

        access.clickAB();
        EXPECT_EQ (access.abText(), "B");
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::echo), 70.0f);
    }

    // Copy makes B equal to A, so switching changes only the label: the noise of 30 left by preset
    // 2, the preset name and the editor's bounds all stay the same.
    TEST_F (EditorTest, CopyThenABFlipsOnlyTheText)
    {
        setValue (processor, ParamIDs::noise, 55.0f);
        editor.applyPreset (2);
        const auto size = editor.getBounds();

        access.clickCopy();
        EXPECT_EQ (access.abText(), "A");

        access.clickAB();
        EXPECT_EQ (access.abText(), "B");
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::noise), 30.0f);
        EXPECT_EQ (access.presetLabelText(), "Echoey Room");
        EXPECT_EQ (editor.getBounds(), size);
    }

    // Restoring state does not touch the editor at once: the label still reads A until the next
    // tick picks up the restored B slot.
    TEST_F (EditorTest, StateRestoredByTheHostShowsOnTheNextTick)
    {
        SonvaleVoiceProcessor other;
        other.toggleAB();
        juce::MemoryBlock saved;
        other.getStateInformation (saved);

        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (access.abText(), "A");
        access.tick();
        EXPECT_EQ (access.abText(), "B");
    }

    // The first tick takes the processor's peaks as the meter levels. Each silent tick after that
    // multiplies the level by 0.82 and lets the peak decay by 0.995 but never below the level.
    // After one tick the level is 0.82 and the peak 0.995.
    TEST_F (EditorTest, MeterFallsAndHoldsItsPeakTickByTick)
    {
        processor.outputPeakLeft.store (1.0f);
        processor.outputPeakRight.store (0.5f);
        access.tick();

        EXPECT_FLOAT_EQ (access.meter().levelLeft, 1.0f);
        EXPECT_FLOAT_EQ (access.meter().levelRight, 0.5f);
        EXPECT_FLOAT_EQ (access.meter().peakLeft, 1.0f);

        processor.outputPeakLeft.store (0.0f);
        processor.outputPeakRight.store (0.0f);
        float level = 1.0f, peak = 1.0f;

        for (int tick = 0; tick < 20; ++tick)
        {
            access.tick();
            level *= 0.82f;
            peak = std::max (peak * 0.995f, level);
            ASSERT_NEAR (access.meter().levelLeft, level, tolerance);
            ASSERT_NEAR (access.meter().peakLeft, peak, tolerance);
        }
    }

    TEST_F (EditorTest, PulseAndAnglesAdvancePerTick)
    {
        // Silence: the pulse stays 0, the logo turns 0.025 rad and the core at least 0.02 per tick.
        access.setLogoAngle (0.0f);
        // The core's phase grows by 0.02 plus 0.25 times the output RMS per tick: 0.02 in silence
        // and 0.12 at an RMS of 0.4.
        const auto phaseBefore = access.coreViz().phase;
        access.tick();
        EXPECT_EQ (access.pulse(), 0.0f);
        EXPECT_NEAR (access.logoAngle(), 0.025f, tolerance);
        EXPECT_NEAR (access.coreViz().phase - phaseBefore, 0.02f, tolerance);

        // Full pulse once (low + mid) x 1.2 reaches 1: the logo turns 0.145 rad per tick.
        processor.outputRms.store (0.4f);
        auto& analyser = access.outputAnalyser();
        // The energies are set to 1 directly. After the tick's 8 % fall each is 0.92, so (0.92 +
        // 0.92) x 1.2 = 2.208, which clamps the pulse at 1; the logo then turns 0.025 + 0.12.
        analyser.lowEnergy = analyser.midEnergy = 1.0f;
        const auto angleBefore = access.logoAngle();
        const auto phase = access.coreViz().phase;
        access.tick();
        // The tick analysed silence, so the energies fell by 8 % first: still above 1 / 1.2.
        EXPECT_EQ (access.pulse(), 1.0f);
        EXPECT_NEAR (access.logoAngle() - angleBefore, 0.145f, tolerance);
        EXPECT_NEAR (access.coreViz().phase - phase, 0.4f * 0.25f + 0.02f, tolerance);
    }

    // Starting 0.001 below two pi, one tick's step must wrap both angles back into [0, two pi),
    // and a NaN RMS must not reach the phase.
    TEST_F (EditorTest, AnglesStayWrappedAndNonFiniteLevelsAreIgnored)
    {
        access.setLogoAngle (juce::MathConstants<float>::twoPi - 0.001f);
        access.coreViz().phase = juce::MathConstants<float>::twoPi - 0.001f;
        processor.outputRms.store (std::numeric_limits<float>::quiet_NaN());

        access.tick();

        EXPECT_GE (access.logoAngle(), 0.0f);
        EXPECT_LT (access.logoAngle(), juce::MathConstants<float>::twoPi);
        EXPECT_TRUE (std::isfinite (access.coreViz().phase));
        EXPECT_LT (access.coreViz().phase, juce::MathConstants<float>::twoPi);

        // A paint right after the wrap completes (arcs built from huge angles would never finish).
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // The test passes if this paint returns at all.
        editor.paintEntireComponent (g, false);
        SUCCEED();
    }

    // With synchronous notification, each control's change reaches its parameter before the call
    // returns.
    TEST_F (EditorTest, ControlsDriveTheirParametersBothWays)
    {
        access.levelerButton().setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (processor, ParamIDs::leveler), 1.0f);

        access.powerButton().setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (processor, ParamIDs::power), 0.0f);

        access.echoSlider().setValue (64.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::echo), 64.0f);

        setValue (processor, ParamIDs::out, -6.5f);   // on the message thread the knob follows at once
        EXPECT_DOUBLE_EQ (access.outSlider().getValue(), -6.5);
        EXPECT_EQ (access.outSlider().getTextFromValue (-6.5), "-6.5 dB");
        // The power toggle set earlier is still off after the later parameter changes.
        EXPECT_TRUE (access.powerButton().getToggleState() == false);
    }

    // Builds, ticks, resizes and destroys twenty editors while a second thread keeps processing
    // seeded noise, so that opening and closing an editor overlaps with processBlock calls.
    TEST (EditorLifecycle, OpensAndClosesWhileAudioRuns)
    {
        SonvaleVoiceProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        // Clearing the flag ends the audio loop; the thread must be joined before the std::thread
        // object is destroyed, because destroying a joinable thread calls std::terminate.
        std::atomic<bool> running { true };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (1);

            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, random.nextFloat() - 0.5f);

                processor.processBlock (buffer, midi);
            }
        });

        for (int i = 0; i < 20; ++i)
        {
            auto editor = std::make_unique<SonvaleVoiceEditor> (processor);
            EditorTestAccess access (*editor);
            access.tick();
            access.tick();
            editor->setSize (1200 + i, 700);
        }

        running.store (false);
        audio.join();
    }

    TEST (EditorLifecycle, ClosingWithThePresetMenuOpenIsSafe)
    {
        SonvaleVoiceProcessor processor;
        juce::Component window;
        window.setSize (1100, 700);
        window.addToDesktop (0);

        auto editor = std::make_unique<SonvaleVoiceEditor> (processor);
        window.addAndMakeVisible (*editor);
        // The access object is a temporary, gone before the editor is reset.
        EditorTestAccess (*editor).showPresetMenu();

        // The menu's result arrives after the editor has gone (when this test's process winds
        // down its message queue); the callback must notice and leave everything alone.
        editor.reset();
        juce::PopupMenu::dismissAllActiveMenus();

        // A void var means the menu's late result wrote no preset index into the state.
        EXPECT_EQ (processor.apvts.state.getProperty (StateIDs::presetIdx), juce::var());
        window.removeFromDesktop();
    }
}
