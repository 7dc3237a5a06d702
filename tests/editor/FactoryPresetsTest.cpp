/*
 * Tests the factory preset table and how the editor applies, rejects, steps through and restores
 * presets. Parameters are set and read in real units through the processor's parameter tree, with
 * host-notifying setters as automation would use. A listener counts notifications to show that an
 * out-of-range preset changes nothing. The restore cases set the stored index and name before the
 * editor is built and check the label without any parameter change.
 */
#include <gtest/gtest.h>

#include "EditorTestAccess.h"
#include "editor/FactoryPresets.h"

#include <cmath>

namespace
{
    // Dereferences the raw value pointer without a check, so id must name an existing parameter.
    float valueOf (SonvaleVoiceProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Converts the real value to the parameter's normalised range before notifying, as a host
    // would send it.
    void setValue (SonvaleVoiceProcessor& processor, const char* id, float realValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    /** Counts host notifications, to prove an ignored preset touches nothing. */
    struct NotificationCounter final : juce::AudioProcessorListener
    {
        // Only parameter changes are counted; other processor changes are ignored.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override  { ++count; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int count = 0;
    };

    TEST (FactoryPresets, TableHoldsEightNamedSettings)
    {
        const auto& presets = getFactoryPresets();
        ASSERT_EQ (presets.size(), 8u);

        const char* names[] = { "Init", "Podcast Standard", "Echoey Room", "Call Rescue",
                                "Radio Punch", "Gentle Touch", "Max Cleanup", "Warm Voice" };
        for (size_t i = 0; i < presets.size(); ++i)
            EXPECT_STREQ (presets[i].name, names[i]);

        // Init lists no values, so applying it relies on resetting everything the preset does not
        // name.
        EXPECT_TRUE (presets[0].values.empty());
        EXPECT_EQ (presets[5].values.size(), 5u);   // "Gentle Touch" leaves the leveler off

        const std::vector<std::pair<juce::String, float>> podcast {
            { ParamIDs::echo, 35.0f }, { ParamIDs::noise, 40.0f }, { ParamIDs::clarity, 45.0f },
            { ParamIDs::deess, 30.0f }, { ParamIDs::punch, 40.0f }, { ParamIDs::leveler, 1.0f } };
        EXPECT_EQ (presets[1].values, podcast);

        // No preset may list the output gain or power, so applying one cannot set either to a
        // preset value.
        for (const auto& preset : presets)
            for (const auto& [id, value] : preset.values)
                EXPECT_TRUE (id != ParamIDs::out && id != ParamIDs::power) << preset.name;
    }

    class PresetEditorTest : public ::testing::Test
    {
    protected:
        // Declaration order builds the processor, then the editor on it, then the accessor on the
        // editor.
        SonvaleVoiceProcessor processor;
        SonvaleVoiceEditor editor { processor };
        EditorTestAccess access { editor };
    };

    TEST_F (PresetEditorTest, InitReturnsEveryParameterToItsDefault)
    {
        setValue (processor, ParamIDs::echo, 80.0f);
        setValue (processor, ParamIDs::out, -12.0f);
        setValue (processor, ParamIDs::power, 0.0f);
        setValue (processor, ParamIDs::leveler, 1.0f);

        editor.applyPreset (0);

        // Each parameter, including the ones set above, must come back to its default.
        for (auto* p : processor.getParameters())
            EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (32);

        EXPECT_EQ (access.presetLabelText(), "Init");
        EXPECT_EQ ((int) processor.apvts.state.getProperty (StateIDs::presetIdx), 0);
        EXPECT_EQ (processor.apvts.state.getProperty (StateIDs::presetName).toString(), "Init");
    }

    TEST_F (PresetEditorTest, APresetResetsWhatItDoesNotList)
    {
        editor.applyPreset (6);   // "Max Cleanup", leveler on
        EXPECT_EQ (valueOf (processor, ParamIDs::leveler), 1.0f);

        setValue (processor, ParamIDs::out, 6.0f);
        editor.applyPreset (5);   // "Gentle Touch"

        // The leveler was on from Max Cleanup and out was set to 6, yet both return to their
        // defaults because Gentle Touch lists neither.
        EXPECT_EQ (valueOf (processor, ParamIDs::leveler), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::echo), 20.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::noise), 25.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::clarity), 25.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::deess), 15.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::punch), 20.0f);
        EXPECT_EQ (valueOf (processor, ParamIDs::out), 0.0f);
        EXPECT_EQ (valueOf (processor, ParamIDs::power), 1.0f);
        EXPECT_EQ (access.currentPreset(), 5);
        EXPECT_EQ (access.presetLabelText(), "Gentle Touch");
    }

    TEST_F (PresetEditorTest, IndexOutsideTheTableChangesNothing)
    {
        editor.applyPreset (3);
        NotificationCounter counter;
        processor.addListener (&counter);

        // -1 and 8 (the table size) lie just outside the valid range on each side.
        editor.applyPreset (-1);
        editor.applyPreset (8);

        processor.removeListener (&counter);
        EXPECT_EQ (counter.count, 0);
        EXPECT_EQ (access.currentPreset(), 3);
        EXPECT_EQ (access.presetLabelText(), "Call Rescue");
        EXPECT_EQ ((int) processor.apvts.state.getProperty (StateIDs::presetIdx), 3);
    }

    TEST_F (PresetEditorTest, PreviousAndNextWrapAround)
    {
        struct Step { int from; bool next; int to; };

        // Previous from the first preset wraps to the last (0 to 7), and Next from the last wraps
        // to the first (7 to 0).
        for (const auto& step : { Step { 0, false, 7 }, Step { 7, true, 0 }, Step { 3, true, 4 }, Step { 4, false, 3 } })
        {
            editor.applyPreset (step.from);
            step.next ? access.clickNext() : access.clickPrevious();

            EXPECT_EQ (access.currentPreset(), step.to);
            EXPECT_EQ (access.presetLabelText(), juce::String (getFactoryPresets()[(size_t) step.to].name));
        }
    }

    struct StoredPresetCase { juce::var index; juce::var name; int expectedIndex; const char* expectedLabel; };

    TEST (PresetRestore, EditorReadsTheStoredPresetWithoutApplyingIt)
    {
        // The stored index is clamped to 0..7 and truncated (2.9 becomes 2). A stored string name
        // replaces the preset's name on the label; a NaN name falls back to it. Echo is set to 42
        // first, so the check that it stays 42 shows the editor did not apply the preset.
        const StoredPresetCase cases[] = {
            { {},  {},            0, "Init" },
            { -3,  {},            0, "Init" },
            { 12,  {},            7, "Warm Voice" },
            { 3,   {},            3, "Call Rescue" },
            { 2,   "My Settings", 2, "My Settings" },
            { 2.9, {},            2, "Echoey Room" },
            { 2,   std::nan (""), 2, "Echoey Room" },
        };

        for (const auto& c : cases)
        {
            SonvaleVoiceProcessor processor;
            setValue (processor, ParamIDs::echo, 42.0f);
            if (! c.index.isVoid()) processor.apvts.state.setProperty (StateIDs::presetIdx, c.index, nullptr);
            if (! c.name.isVoid())  processor.apvts.state.setProperty (StateIDs::presetName, c.name, nullptr);

            SonvaleVoiceEditor editor (processor);
            EditorTestAccess access (editor);

            EXPECT_EQ (access.currentPreset(), c.expectedIndex);
            EXPECT_EQ (access.presetLabelText(), c.expectedLabel);
            EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::echo), 42.0f);   // nothing applied
        }
    }
}
