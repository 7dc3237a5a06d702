/*
 * Tests how SonvaleVoiceProcessor saves and restores its state: the bytes getStateInformation
 * writes (a root tree with an isB flag and one or two parameter trees), how a restore sets the
 * live parameters, the other A/B slot and the flag, how stored values are clamped or ignored, and
 * that malformed or hostile streams change nothing. Settings snapshots go through apply, treeOf,
 * rootOf and bytesOf on the way in, and through liveSettings, settingsIn and savedTree on the way
 * out. Table-driven suites list each case as data, and expectSoundState checks the invariants that
 * must hold after any restore. A last test runs saves, restores, A/B presses and audio on three
 * threads together.
 */
#include <gtest/gtest.h>

#include "processor/SonvaleVoiceProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
    // Values pass through the 0..1 normalised form on the way in, so exact equality is not
    // expected.
    constexpr float valueTolerance = 1.0e-3f;
    // Settings arrays are sized from ParamIDs::all, and every loop below walks that list in order,
    // so the snapshot literals list their values in the same order.
    constexpr int numParameters = static_cast<int> (std::size (ParamIDs::all));

    // Spellings the tests build and inspect trees with; they must match what the processor writes
    // and reads.
    const juce::Identifier rootType { "ECRoot" };
    const juce::Identifier isBProperty { "isB" };
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    //==============================================================================
    /** Everything one snapshot carries: the parameter values in layout order and the editor's
        four properties. */
    struct Settings
    {
        std::array<float, numParameters> values;
        // These four live as properties on the parameter tree itself, not as parameters.
        int presetIdx;
        juce::String presetName;
        int uiW;
        int uiH;
    };

    //                       echo   noise  clarity deess  punch  leveler out    power
    const Settings settingsA { { 10.0f, 20.0f, 30.0f,  40.0f, 50.0f, 0.0f, -6.0f,  1.0f }, 1, "Podcast", 1020, 620 };
    // Differs from settingsA in every value, the preset and the size, so a save that mixes the two
    // shows up in isWhole.
    const Settings settingsB { { 60.0f, 70.0f, 80.0f,  90.0f, 100.0f, 1.0f, 12.5f, 0.0f }, 4, "Street",  1200, 700 };
    const Settings settingsC { { 15.5f, 25.5f, 35.5f,  45.5f, 55.5f, 1.0f, 3.25f,  1.0f }, 2, "Room",    980,  600 };
    // What a restore that names no parameter and no property is expected to leave: each parameter
    // at the default the value table assumes, and absent properties read back as 0 and empty text.
    const Settings defaultSettings { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f }, 0, {}, 0, 0 };
    // Puts out at -24, the bottom of its range according to the HugeCut case.
    const Settings settingsD { { 0.0f,  100.0f, 0.0f, 100.0f, 0.0f, 0.0f, -24.0f, 1.0f }, 7, "Phone",   1600, 900 };

    // Used only for failure messages.
    std::string describe (const Settings& s)
    {
        std::ostringstream text;

        for (int i = 0; i < numParameters; ++i)
            text << ParamIDs::all[i] << '=' << s.values[(size_t) i] << ' ';

        text << "presetIdx=" << s.presetIdx << " presetName=" << s.presetName << " uiW=" << s.uiW << " uiH=" << s.uiH;
        return text.str();
    }

    // Compares parameters alone, each within valueTolerance; for example 10.0004 against 10.0
    // passes and 10.01 fails. It is used where the editor's size may differ.
    bool sameValues (const Settings& a, const Settings& b)
    {
        for (size_t i = 0; i < a.values.size(); ++i)
            if (std::abs (a.values[i] - b.values[i]) > valueTolerance)
                return false;

        return true;
    }

    bool sameSettings (const Settings& a, const Settings& b)
    {
        return sameValues (a, b) && a.presetIdx == b.presetIdx && a.presetName == b.presetName
            && a.uiW == b.uiW && a.uiH == b.uiH;
    }

    // Values are given in plain units and converted to 0..1 for the host-notifying setter.
    void apply (SonvaleVoiceProcessor& processor, const Settings& s)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            auto* parameter = processor.apvts.getParameter (ParamIDs::all[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.values[(size_t) i]));
        }

        processor.setStateProperty (StateIDs::presetIdx, s.presetIdx);
        processor.setStateProperty (StateIDs::presetName, s.presetName);
        processor.setStateProperty (StateIDs::uiW, s.uiW);
        processor.setStateProperty (StateIDs::uiH, s.uiH);
    }

    /** A stored property as a whole number; 0 for what is none (converting a NaN or a huge
        double straight to int is undefined). */
    int wholeNumber (const juce::var& stored)
    {
        // A void property converts to 0. Traced: 1020.0 gives 1020; 1.0e300 fails the bound and
        // gives 0; NaN fails every comparison and gives 0.
        const auto value = static_cast<double> (stored);
        return std::abs (value) < std::numeric_limits<int>::max() ? static_cast<int> (value) : 0;
    }

    void readProperties (const juce::ValueTree& tree, Settings& s)
    {
        s.presetIdx = wholeNumber (tree.getProperty (StateIDs::presetIdx));
        s.presetName = tree.getProperty (StateIDs::presetName).toString();
        s.uiW = wholeNumber (tree.getProperty (StateIDs::uiW));
        s.uiH = wholeNumber (tree.getProperty (StateIDs::uiH));
    }

    Settings liveSettings (SonvaleVoiceProcessor& processor)
    {
        // Value-initialised, so any field not read stays 0 or empty.
        Settings s {};

        for (int i = 0; i < numParameters; ++i)
            s.values[(size_t) i] = processor.apvts.getRawParameterValue (ParamIDs::all[i])->load();

        readProperties (processor.apvts.state, s);
        return s;
    }

    /** The settings a parameter tree holds, or nothing when a parameter has no numeric value in it. */
    std::optional<Settings> settingsIn (const juce::ValueTree& tree)
    {
        Settings s {};

        for (int i = 0; i < numParameters; ++i)
        {
            // A missing child yields an invalid tree whose property is void, which the type test
            // below rejects.
            const auto child = tree.getChildWithProperty (idProperty, juce::String (ParamIDs::all[i]));
            const auto value = child.getProperty (valueProperty);

            // Text, even numeric text such as "50", counts as no value, so settingsIn returns
            // nothing.
            if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
                return std::nullopt;

            s.values[(size_t) i] = static_cast<float> (static_cast<double> (value));
        }

        readProperties (tree, s);
        return s;
    }

    /** A parameter tree in the store's format. */
    juce::ValueTree treeOf (const Settings& s, const juce::Identifier& type = StateIDs::parameterTreeType)
    {
        // Properties sit on the tree itself, and there is one PARAM child per parameter in
        // ParamIDs::all order.
        juce::ValueTree tree (type, { { StateIDs::presetIdx, s.presetIdx },
                                      { StateIDs::presetName, s.presetName },
                                      { StateIDs::uiW, s.uiW },
                                      { StateIDs::uiH, s.uiH } });

        for (int i = 0; i < numParameters; ++i)
            tree.appendChild ({ paramType, { { idProperty, juce::String (ParamIDs::all[i]) },
                                             { valueProperty, s.values[(size_t) i] } } },
                              nullptr);

        return tree;
    }

    // An empty flag leaves isB unset on the root, which lets the tests see how a missing flag is
    // read.
    juce::ValueTree rootOf (std::optional<bool> flag, std::vector<juce::ValueTree> children)
    {
        juce::ValueTree root (rootType);

        if (flag.has_value())
            root.setProperty (isBProperty, *flag, nullptr);

        for (auto& child : children)
            root.appendChild (child, nullptr);

        return root;
    }

    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        // Writes from the start of block rather than appending; the flush makes every byte land in
        // block before it is returned.
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
        stream.flush();
        return block;
    }

    juce::MemoryBlock save (SonvaleVoiceProcessor& processor)
    {
        // Starts empty because getStateInformation appends, as the prefix test shows, so the
        // result is the state alone.
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::ValueTree savedTree (SonvaleVoiceProcessor& processor)
    {
        const auto block = save (processor);
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    void restore (SonvaleVoiceProcessor& processor, const juce::MemoryBlock& block)
    {
        // The size is narrowed to int because setStateInformation takes an int.
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    void restore (SonvaleVoiceProcessor& processor, const juce::ValueTree& tree)
    {
        restore (processor, bytesOf (tree));
    }

    /** Live A, other slot B, flag B (the other slot was filled by an A/B press). */
    void giveOtherSlot (SonvaleVoiceProcessor& processor)
    {
        // Traced: live B; the first press stores B in the other slot and sets the flag; A is then
        // applied live, leaving other B and flag B.
        apply (processor, settingsB);
        processor.toggleAB();
        apply (processor, settingsA);
    }

    //==============================================================================
    /** A parameter tree of the store's form: its type, and one child per parameter whose value
        is finite and inside the parameter's range. */
    ::testing::AssertionResult isSoundParameterTree (SonvaleVoiceProcessor& processor, const juce::ValueTree& tree)
    {
        // Checked first, so a tree of another type fails without its children being read.
        if (! tree.hasType (StateIDs::parameterTreeType))
            return ::testing::AssertionFailure() << "type " << tree.getType().toString();

        for (const auto* id : ParamIDs::all)
        {
            const auto child = tree.getChildWithProperty (idProperty, juce::String (id));
            // NaN as the fallback makes a missing value property fail the finite test instead of
            // reading as 0.
            const auto value = static_cast<double> (child.getProperty (valueProperty, std::numeric_limits<double>::quiet_NaN()));
            const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();

            // An invalid child means the parameter has no entry in the tree at all.
            if (! child.isValid() || ! std::isfinite (value) || value < range.start || value > range.end)
                return ::testing::AssertionFailure() << id << " stored as " << value;
        }

        return ::testing::AssertionSuccess();
    }

    /** Whatever was restored: every parameter finite and in range, the store still a parameter
        tree, and a save that is well formed and restores to the same settings. */
    void expectSoundState (SonvaleVoiceProcessor& processor)
    {
        for (const auto* id : ParamIDs::all)
        {
            const auto value = processor.apvts.getRawParameterValue (id)->load();
            const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();
            // Checked against the plain-unit range, the same units the raw value holds.
            EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end) << id << " = " << value;
        }

        EXPECT_TRUE (processor.apvts.state.hasType (StateIDs::parameterTreeType));

        const auto block = save (processor);
        const auto root = juce::ValueTree::readFromData (block.getData(), block.getSize());
        // A save must always be a root with one or two parameter trees, whatever was restored
        // before it.
        ASSERT_TRUE (root.hasType (rootType));
        ASSERT_GE (root.getNumChildren(), 1);
        ASSERT_LE (root.getNumChildren(), 2);

        for (const auto& child : root)
            EXPECT_TRUE (isSoundParameterTree (processor, child));

        // Restoring into a fresh instance shows the save alone carries the live settings and the
        // flag.
        SonvaleVoiceProcessor copy;
        restore (copy, block);
        EXPECT_TRUE (sameSettings (liveSettings (copy), liveSettings (processor))) << describe (liveSettings (copy)) << "\n" << describe (liveSettings (processor));
        EXPECT_EQ (copy.isB.load(), processor.isB.load());
    }

    //==============================================================================
    TEST (StateRoundTrip, BeforeAnyPressOneChildAndNoOtherSlot)
    {
        SonvaleVoiceProcessor source;
        apply (source, settingsA);

        const auto block = save (source);
        const auto root = juce::ValueTree::readFromData (block.getData(), block.getSize());

        ASSERT_TRUE (root.hasType (rootType));
        // With no press made yet, the save holds only the live tree, and the flag is written as a
        // bool false.
        ASSERT_EQ (root.getNumChildren(), 1);
        EXPECT_TRUE (root.getProperty (isBProperty).isBool());
        EXPECT_FALSE (static_cast<bool> (root.getProperty (isBProperty)));

        // The parameter tree carries the eight parameters and the editor's properties.
        const auto live = root.getChild (0);
        EXPECT_TRUE (live.hasType (StateIDs::parameterTreeType));
        const auto stored = settingsIn (live);
        ASSERT_TRUE (stored.has_value());
        EXPECT_TRUE (sameSettings (*stored, settingsA)) << describe (*stored);

        SonvaleVoiceProcessor target;
        // The target has an other slot, flag B and live D, so the restore must replace the live
        // settings, clear the flag and drop the other slot; the one-child save afterwards shows
        // the slot is gone.
        giveOtherSlot (target);
        apply (target, settingsD);
        restore (target, block);

        EXPECT_TRUE (sameSettings (liveSettings (target), settingsA)) << describe (liveSettings (target));
        EXPECT_FALSE (target.isB.load());
        EXPECT_EQ (savedTree (target).getNumChildren(), 1);
    }

    TEST (StateRoundTrip, AfterPressesBothSnapshotsAndTheFlagComeBack)
    {
        SonvaleVoiceProcessor source;
        apply (source, settingsA);
        // The first press stores A as the other slot and sets flag B; the live settings are still
        // A until B is applied.
        source.toggleAB();
        apply (source, settingsB);   // a knob change on B

        const auto root = savedTree (source);
        ASSERT_EQ (root.getNumChildren(), 2);
        EXPECT_TRUE (static_cast<bool> (root.getProperty (isBProperty)));

        SonvaleVoiceProcessor target;
        restore (target, save (source));

        EXPECT_TRUE (target.isB.load());
        EXPECT_TRUE (sameSettings (liveSettings (target), settingsB)) << describe (liveSettings (target));

        // The restored other slot is A: the next press brings it back and stores B.
        target.toggleAB();
        EXPECT_FALSE (target.isB.load());
        EXPECT_TRUE (sameSettings (liveSettings (target), settingsA)) << describe (liveSettings (target));

        // Child 0 is the live tree and child 1 the other slot.
        const auto other = settingsIn (savedTree (target).getChild (1));
        ASSERT_TRUE (other.has_value());
        EXPECT_TRUE (sameSettings (*other, settingsB)) << describe (*other);
    }

    TEST (StateRoundTrip, BytesAreTheTreeAloneAppendedToTheHostsBlock)
    {
        SonvaleVoiceProcessor processor;
        giveOtherSlot (processor);

        const auto alone = save (processor);
        const auto root = juce::ValueTree::readFromData (alone.getData(), alone.getSize());

        // Nothing but the tree: no header, no trailer of our own.
        EXPECT_EQ (bytesOf (root), alone);

        // The parameter trees hold exactly the processor's parameters; the host's bypass lives
        // in the framework's own trailer, not here.
        for (const auto& slot : root)
        {
            // Exactly one child per parameter and nothing else.
            EXPECT_EQ (slot.getNumChildren(), numParameters);

            for (const auto& child : slot)
                EXPECT_NE (processor.apvts.getParameter (child.getProperty (idProperty).toString()), nullptr)
                    << child.getProperty (idProperty).toString();
        }

        // A non-empty host block shows that getStateInformation appends to what is already there.
        const juce::uint8 prefix[] = { 0xde, 0xad, 0xbe };
        juce::MemoryBlock block (prefix, sizeof (prefix));
        processor.getStateInformation (block);

        // The prefix is kept unchanged and followed by exactly the bytes of a lone save.
        ASSERT_EQ (block.getSize(), sizeof (prefix) + alone.getSize());
        EXPECT_EQ (std::memcmp (block.getData(), prefix, sizeof (prefix)), 0);
        EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + sizeof (prefix), alone.getData(), alone.getSize()), 0);
    }

    //==============================================================================
    enum class Snapshot { A, B, C, D, none };

    // none maps to A too, but the table test checks none before any lookup of the other slot.
    const Settings& settingsFor (Snapshot s)
    {
        switch (s)
        {
            case Snapshot::B: return settingsB;
            case Snapshot::C: return settingsC;
            case Snapshot::D: return settingsD;
            case Snapshot::A:
            case Snapshot::none: break;
        }

        return settingsA;
    }

    struct SlotCase
    {
        const char* name;
        bool startWithOtherSlot;   // false: new instance with A live; true: A live, B stored, flag B
        std::function<void (SonvaleVoiceProcessor&)> action;
        // The expected live snapshot, other slot and flag after the action.
        Snapshot live;
        Snapshot other;
        bool isB;
    };

    // Makes gtest print a case's name instead of its bytes.
    void PrintTo (const SlotCase& c, std::ostream* os)  { *os << c.name; }

    // Names each instantiation after its case, so the names must be unique and made only of
    // letters, digits and underscores.
    template <typename Case>
    std::string caseName (const ::testing::TestParamInfo<Case>& param)  { return param.param.name; }

    class StateSlotTable : public ::testing::TestWithParam<SlotCase> {};

    TEST_P (StateSlotTable, LiveSettingsOtherSlotAndFlag)
    {
        const auto& c = GetParam();
        SonvaleVoiceProcessor processor;

        // Both starts put A live, so a case that leaves the live settings alone expects A.
        if (c.startWithOtherSlot)
            giveOtherSlot (processor);
        else
            apply (processor, settingsA);

        c.action (processor);

        const auto live = liveSettings (processor);
        EXPECT_TRUE (sameSettings (live, settingsFor (c.live))) << describe (live);
        EXPECT_EQ (processor.isB.load(), c.isB);

        const auto root = savedTree (processor);
        // The flag written to the root must match the processor's own flag.
        EXPECT_EQ (static_cast<bool> (root.getProperty (isBProperty)), c.isB);

        if (c.other == Snapshot::none)
        {
            EXPECT_EQ (root.getNumChildren(), 1);
        }
        else
        {
            ASSERT_EQ (root.getNumChildren(), 2);
            const auto other = settingsIn (root.getChild (1));
            ASSERT_TRUE (other.has_value());
            EXPECT_TRUE (sameSettings (*other, settingsFor (c.other))) << describe (*other);
        }

        // Whatever the action, the store keeps the parameter tree's type.
        EXPECT_TRUE (processor.apvts.state.hasType (StateIDs::parameterTreeType));
    }

    const auto toggle = [] (SonvaleVoiceProcessor& p) { p.toggleAB(); };
    const auto copy = [] (SonvaleVoiceProcessor& p) { p.copyToOtherSlot(); };

    // Captures the tree by value, so each case owns its input until the test runs it.
    auto restoring (juce::ValueTree tree)
    {
        return [tree] (SonvaleVoiceProcessor& p) { restore (p, tree); };
    }

    auto restoringBytes (std::vector<juce::uint8> bytes)
    {
        // Passes the bytes straight through, including an empty vector with size 0.
        return [bytes] (SonvaleVoiceProcessor& p) { p.setStateInformation (bytes.data(), static_cast<int> (bytes.size())); };
    }

    // Traced rows: on a root, the first child becomes live and the second the other slot, a third
    // is ignored, a missing flag reads as false, and child types are not checked. A root with one
    // child drops the other slot, and a root with none keeps the live A while dropping the slot. A
    // bare parameter tree replaces only the live settings and keeps other B and flag B. A tree of
    // another type, rejected bytes and no bytes leave all of it as it was.
    INSTANTIATE_TEST_SUITE_P (Cases, StateSlotTable, ::testing::Values (
        SlotCase { "FirstPressStoresTheLiveSettings",  false, toggle, Snapshot::A, Snapshot::A, true },
        SlotCase { "SecondPressChangesOnlyTheFlag",    false, [] (auto& p) { p.toggleAB(); p.toggleAB(); }, Snapshot::A, Snapshot::A, false },
        SlotCase { "PressSwapsWithTheOtherSlot",       true,  toggle, Snapshot::B, Snapshot::A, false },
        SlotCase { "CopyKeepsLiveAndFlag",             true,  copy,   Snapshot::A, Snapshot::A, true },
        SlotCase { "CopyOnANewInstance",               false, copy,   Snapshot::A, Snapshot::A, false },
        SlotCase { "CopyThenPressChangesOnlyTheFlag",  true,  [] (auto& p) { p.copyToOtherSlot(); p.toggleAB(); }, Snapshot::A, Snapshot::A, false },
        SlotCase { "RootWithTwoChildren",              true,  restoring (rootOf (false, { treeOf (settingsC), treeOf (settingsD) })), Snapshot::C, Snapshot::D, false },
        SlotCase { "RootWithThreeChildrenIgnoresThird", false, restoring (rootOf (true, { treeOf (settingsC), treeOf (settingsD), treeOf (settingsB) })), Snapshot::C, Snapshot::D, true },
        SlotCase { "RootWithOneChildDropsOtherSlot",   true,  restoring (rootOf (false, { treeOf (settingsC) })), Snapshot::C, Snapshot::none, false },
        SlotCase { "RootWithoutChildrenKeepsParameters", false, restoring (rootOf (true, {})), Snapshot::A, Snapshot::none, true },
        SlotCase { "RootWithoutFlagReadsA",            true,  restoring (rootOf (std::nullopt, {})), Snapshot::A, Snapshot::none, false },
        SlotCase { "RootChildTypesAreNotExamined",     true,  restoring (rootOf (true, { treeOf (settingsC, "Foo"), treeOf (settingsD, "Bar") })), Snapshot::C, Snapshot::D, true },
        SlotCase { "BareParameterTreeKeepsSlots",      true,  restoring (treeOf (settingsC)), Snapshot::C, Snapshot::B, true },
        SlotCase { "AnotherTypeChangesNothing",        true,  restoring (treeOf (settingsC, "Foo")), Snapshot::A, Snapshot::B, true },
        SlotCase { "RejectedBytesChangeNothing",       true,  restoringBytes ({ 0x00, 0x01, 0x02 }), Snapshot::A, Snapshot::B, true },
        SlotCase { "NoBytesChangeNothing",             true,  restoringBytes ({}), Snapshot::A, Snapshot::B, true }),
        caseName<SlotCase>);

    //==============================================================================
    struct ValueCase
    {
        const char* name;
        const char* id;
        // Every entry becomes a child with the same id, so duplicates can be tested.
        std::vector<juce::var> stored;   // one child per entry; a void entry has no value
        float expected;
    };

    void PrintTo (const ValueCase& c, std::ostream* os)  { *os << c.name; }

    class StateValueTable : public ::testing::TestWithParam<ValueCase> {};

    // Starting from A, a bare tree that names one parameter: that one is clamped or keeps A's
    // value, the others take their defaults (a restore never depends on what was live before).
    TEST_P (StateValueTable, StoredValueIsClampedOrKept)
    {
        const auto& c = GetParam();
        SonvaleVoiceProcessor processor;
        apply (processor, settingsA);

        // A bare tree with no editor properties, so expected takes the defaults' 0 and empty text
        // for them.
        juce::ValueTree tree (StateIDs::parameterTreeType);

        for (const auto& value : c.stored)
        {
            juce::ValueTree child (paramType, { { idProperty, juce::String (c.id) } });

            if (! value.isVoid())
                child.setProperty (valueProperty, value, nullptr);

            tree.appendChild (child, nullptr);
        }

        restore (processor, tree);

        auto expected = defaultSettings;
        // index is c.id's position in ParamIDs::all; only that slot of the defaults gets the
        // expected value.
        const auto index = std::distance (std::begin (ParamIDs::all),
                                          std::find_if (std::begin (ParamIDs::all), std::end (ParamIDs::all),
                                                        [&] (const char* id) { return juce::String (id) == c.id; }));
        expected.values[(size_t) index] = c.expected;   // the bare tree carries no editor properties

        EXPECT_TRUE (sameSettings (liveSettings (processor), expected)) << describe (liveSettings (processor));
        // Checks as well that whatever was restored saves and restores again unchanged.
        expectSoundState (processor);
    }

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Traced: echo's range tops at 100, so 150 becomes 100 and -5 becomes 0; out clamps to plus or
    // minus 24, and 2^40 pushes punch to 100. For leveler, 7 reads as 1; for power, -3 reads as 0.
    // NaN, the infinities, text, a missing value, a list and binary data all keep A's value (echo
    // 10, noise 20, out -6). With duplicates the last child decides: 20 then 30 gives 30, and 20
    // then NaN keeps 10, not 20.
    INSTANTIATE_TEST_SUITE_P (Cases, StateValueTable, ::testing::Values (
        ValueCase { "AboveRange",        ParamIDs::echo,    { 150.0 }, 100.0f },
        ValueCase { "BelowRange",        ParamIDs::echo,    { -5.0 }, 0.0f },
        ValueCase { "HugeGain",          ParamIDs::out,     { 1.0e300 }, 24.0f },
        ValueCase { "HugeCut",           ParamIDs::out,     { -1.0e300 }, -24.0f },
        ValueCase { "Integer",           ParamIDs::echo,    { 42 }, 42.0f },
        ValueCase { "HugeInt64",         ParamIDs::punch,   { juce::int64 (1) << 40 }, 100.0f },
        ValueCase { "BoolTrue",          ParamIDs::leveler, { true }, 1.0f },
        ValueCase { "BoolFromSeven",     ParamIDs::leveler, { 7 }, 1.0f },
        ValueCase { "PowerFromNegative", ParamIDs::power,   { -3.0 }, 0.0f },
        ValueCase { "NaNKeeps",          ParamIDs::echo,    { nan }, 10.0f },
        ValueCase { "PlusInfinityKeeps", ParamIDs::out,     { inf }, -6.0f },
        ValueCase { "MinusInfinityKeeps", ParamIDs::echo,   { -inf }, 10.0f },
        ValueCase { "NumericTextKeeps",  ParamIDs::echo,    { "50" }, 10.0f },
        ValueCase { "TextKeeps",         ParamIDs::noise,   { "loud" }, 20.0f },
        ValueCase { "MissingKeeps",      ParamIDs::echo,    { juce::var() }, 10.0f },
        ValueCase { "ListKeeps",         ParamIDs::echo,    { juce::var (juce::Array<juce::var> { 50.0 }) }, 10.0f },
        ValueCase { "BinaryKeeps",       ParamIDs::echo,    { juce::var (juce::MemoryBlock (4, true)) }, 10.0f },
        ValueCase { "LastDuplicateCounts", ParamIDs::echo,  { 20.0, 30.0 }, 30.0f },
        ValueCase { "LastDuplicateNaNKeeps", ParamIDs::echo, { 20.0, nan }, 10.0f }),
        caseName<ValueCase>);

    //==============================================================================
    /** Hand-written value-tree streams for the malformed-input table. */
    struct StreamWriter
    {
        // Writes streams in the value-tree layout by hand: a type name, a compressed property
        // count, name and value pairs, a compressed child count, then the children. This lets a
        // test claim counts or sizes that the bytes after them don't back up.
        juce::MemoryOutputStream out;

        StreamWriter& text (const char* s)      { out.writeString (s); return *this; }
        StreamWriter& count (int n)             { out.writeCompressedInt (n); return *this; }
        StreamWriter& byte (int b)              { out.writeByte (static_cast<char> (b)); return *this; }
        StreamWriter& raw (const juce::MemoryBlock& b) { out.write (b.getData(), b.getSize()); return *this; }
        // Writes the bytes and their terminating zero exactly as given, so text that is not valid
        // UTF-8 reaches the reader unchanged.
        StreamWriter& rawText (const char* s)   { out.write (s, std::strlen (s) + 1); return *this; }
        StreamWriter& value (const juce::var& v) { v.writeToStream (out); return *this; }

        // A copy of everything written so far.
        juce::MemoryBlock bytes() const         { return out.getMemoryBlock(); }
    };

    constexpr int arrayMarker = 7;
    constexpr int binaryMarker = 8;
    // A count no input of these sizes could fill.
    constexpr int hugeCount = std::numeric_limits<int>::max();
    // Nesting deep enough to exhaust the stack if the reader recursed once per level without a
    // limit.
    constexpr int deepNesting = 100000;

    juce::MemoryBlock hugeArrayCount()
    {
        // One property whose value claims an array of hugeCount elements, with none following.
        return StreamWriter().text ("SonvaleVoice").count (1).text ("a").count (5).byte (arrayMarker).count (hugeCount).bytes();
    }

    juce::MemoryBlock hugeChildCount()
    {
        // Claims hugeCount children but supplies one.
        return StreamWriter().text ("SonvaleVoice").count (0).count (hugeCount)
                   .raw (bytesOf (juce::ValueTree (paramType, { { idProperty, "echo" }, { valueProperty, 50.0 } })))
                   .bytes();
    }

    juce::MemoryBlock hugePropertyCount()
    {
        // Claims hugeCount properties, and the stream ends there.
        return StreamWriter().text ("SonvaleVoice").count (hugeCount).bytes();
    }

    juce::MemoryBlock hugeBinarySize()
    {
        // A binary value whose size field is hugeCount.
        return StreamWriter().text ("SonvaleVoice").count (1).text ("a").count (hugeCount).byte (binaryMarker).count (0).count (0).bytes();
    }

    juce::MemoryBlock deepTrees()
    {
        StreamWriter writer;
        // An ECRoot whose single child opens deepNesting levels of trees, each with no properties
        // and one child, ending in a leaf named x.
        writer.text ("ECRoot").count (0).count (1);

        for (int i = 0; i < deepNesting; ++i)
            writer.text ("SonvaleVoice").count (0).count (1);

        return writer.text ("x").count (0).count (0).bytes();
    }

    juce::MemoryBlock deepArrays()
    {
        StreamWriter writer;
        writer.text ("SonvaleVoice").count (1).text ("a");

        // Each level is a one-element array holding the next.
        for (int i = 0; i < deepNesting; ++i)
            writer.count (3).byte (arrayMarker).count (1);

        return writer.count (0).count (0).bytes();
    }

    // No terminating zero, unlike StreamWriter::text.
    juce::MemoryBlock textBytes (const char* s)  { return juce::MemoryBlock (s, std::strlen (s)); }

    struct BytesCase
    {
        const char* name;
        std::function<juce::MemoryBlock()> bytes;
    };

    void PrintTo (const BytesCase& c, std::ostream* os)  { *os << c.name; }

    class StateMalformedBytes : public ::testing::TestWithParam<BytesCase> {};

    // Bytes that are not a tree of the two accepted types, or that the reader would choke on,
    // change nothing at all.
    TEST_P (StateMalformedBytes, ChangeNothing)
    {
        SonvaleVoiceProcessor processor;
        giveOtherSlot (processor);
        // Compared byte for byte afterwards, so not even the flag or the other slot may change.
        const auto before = save (processor);

        restore (processor, GetParam().bytes());

        EXPECT_TRUE (sameSettings (liveSettings (processor), settingsA)) << describe (liveSettings (processor));
        EXPECT_TRUE (processor.isB.load());
        EXPECT_EQ (save (processor), before);
    }

    // ZeroByte through AnotherTypeTree are not trees of an accepted type; the remaining cases
    // carry an accepted type but claim counts or nesting the reader must refuse.
    INSTANTIATE_TEST_SUITE_P (Cases, StateMalformedBytes, ::testing::Values (
        BytesCase { "ZeroByte",          [] { return StreamWriter().byte (0).bytes(); } },
        BytesCase { "PlainText",         [] { return textBytes ("hello world"); } },
        BytesCase { "XmlOfTheState",     [] { return textBytes ("<SonvaleVoice><PARAM id=\"echo\" value=\"50\"/></SonvaleVoice>"); } },
        BytesCase { "AnotherTypeTree",   [] { return bytesOf (treeOf (settingsC, "SonvaleVoiceX")); } },
        BytesCase { "HugeArrayCount",    hugeArrayCount },
        BytesCase { "HugeChildCount",    hugeChildCount },
        BytesCase { "HugePropertyCount", hugePropertyCount },
        BytesCase { "HugeBinarySize",    hugeBinarySize },
        BytesCase { "DeepTrees",         deepTrees },
        BytesCase { "DeepArrays",        deepArrays }),
        caseName<BytesCase>);

    TEST (StateBadInput, OddTreesLeaveEverythingInRangeAndSavable)
    {
        // A PARAM with a NaN value that also has a nested child tree.
        juce::ValueTree oddChild ("PARAM", { { idProperty, "echo" }, { valueProperty, nan } });
        oddChild.appendChild (treeOf (settingsC, "Nested"), nullptr);

        // Children of the wrong type, PARAM entries with nested trees, properties of the wrong
        // kind, and ids that are NaN or a number; only soundness is checked, not which values
        // survive.
        const std::vector<juce::ValueTree> trees {
            rootOf (true, { juce::ValueTree ("Foo", { { "x", 1 } }), juce::ValueTree ("Bar") }),
            rootOf (false, { treeOf (settingsC), oddChild }),
            rootOf (true, { oddChild, juce::ValueTree ("PARAM", { { idProperty, "out" }, { valueProperty, 99.0 } }) }),
            juce::ValueTree (StateIDs::parameterTreeType, { { StateIDs::uiW, "wide" }, { StateIDs::presetIdx, nan } }),
            juce::ValueTree (StateIDs::parameterTreeType, {}, { juce::ValueTree ("Other", { { idProperty, "noise" }, { valueProperty, 1.0e9 } }) }),
            juce::ValueTree (StateIDs::parameterTreeType, {}, { juce::ValueTree ("PARAM", { { idProperty, nan }, { valueProperty, 50.0 } }),
                                                                juce::ValueTree ("PARAM", { { idProperty, 7 }, { valueProperty, 50.0 } }) }),
        };

        for (size_t i = 0; i < trees.size(); ++i)
        {
            SCOPED_TRACE (i);
            SonvaleVoiceProcessor processor;
            // Each tree goes into a fresh processor with an other slot, so every case starts from
            // the same state.
            giveOtherSlot (processor);
            restore (processor, trees[i]);
            expectSoundState (processor);
        }
    }

    // A property name read from broken UTF-8 would be written back garbled; it is dropped and
    // the rest of the tree survives a save and restore.
    TEST (StateBadInput, PropertyNameOfBrokenTextIsDropped)
    {
        // The first property's name contains a byte that cannot appear in valid UTF-8; the second
        // is an ordinary uiW.
        const auto bytes = StreamWriter().text ("SonvaleVoice").count (2)
                               .rawText ("pr\xc0setName").value ("Podcast")
                               .text ("uiW").value (1020)
                               .count (0).bytes();

        SonvaleVoiceProcessor processor;
        restore (processor, bytes);

        // One property left means the broken name was dropped, not stored under another spelling.
        EXPECT_EQ (processor.apvts.state.getNumProperties(), 1);
        EXPECT_EQ (static_cast<int> (processor.apvts.state.getProperty (StateIDs::uiW)), 1020);
        expectSoundState (processor);
    }

    TEST (StateBadInput, EveryTruncationOfASave)
    {
        SonvaleVoiceProcessor source;
        giveOtherSlot (source);
        const auto block = save (source);

        // Every prefix from zero bytes up to one byte short of the whole save.
        for (size_t size = 0; size < block.getSize(); ++size)
        {
            SCOPED_TRACE (size);
            SonvaleVoiceProcessor processor;
            // Starting from D means a cut that is ignored still has to leave a sound state.
            apply (processor, settingsD);
            processor.setStateInformation (block.getData(), static_cast<int> (size));
            expectSoundState (processor);
        }
    }

    TEST (StateBadInput, RandomAndCorruptedBytes)
    {
        constexpr int numRuns = 400;
        constexpr int maxRandomSize = 96;
        constexpr int maxFlips = 6;

        // A fixed seed makes every run see the same inputs.
        juce::Random random (0x5eed);

        SonvaleVoiceProcessor source;
        giveOtherSlot (source);
        const auto good = save (source);

        for (int run = 0; run < numRuns; ++run)
        {
            SCOPED_TRACE (run);
            juce::MemoryBlock bytes;

            switch (run % 3)
            {
                case 0:   // random bytes behind an accepted type, so the reader gets past it
                {
                    StreamWriter writer;
                    writer.text (random.nextBool() ? "ECRoot" : "SonvaleVoice");
                    // Between 0 and 95 bytes follow the type name.
                    juce::MemoryBlock noise ((size_t) random.nextInt (maxRandomSize));
                    random.fillBitsRandomly (noise.getData(), noise.getSize());
                    bytes = writer.raw (noise).bytes();
                    break;
                }

                case 1:   // a real save with a few bytes changed
                {
                    bytes = good;

                    // flip starts between 1 and 6 and the loop runs that many times; for example,
                    // nextInt returning 2 gives three writes. A write may hit the same byte twice
                    // or write the value already there.
                    for (int flip = random.nextInt (maxFlips) + 1; --flip >= 0;)
                        bytes[random.nextInt ((int) bytes.getSize())] = static_cast<char> (random.nextInt (256));

                    break;
                }

                default:  // plain random bytes
                {
                    bytes.setSize ((size_t) random.nextInt (maxRandomSize));
                    random.fillBitsRandomly (bytes.getData(), bytes.getSize());
                    break;
                }
            }

            SonvaleVoiceProcessor processor;
            giveOtherSlot (processor);
            // Nothing is expected of the values here beyond expectSoundState.
            restore (processor, bytes);
            expectSoundState (processor);
        }
    }

    //==============================================================================
    // The editor's A/B and COPY on one thread, the host saving and restoring on another and
    // audio running on a third: nothing crashes and every save is whole.
    TEST (StateConcurrency, ABAndHostStateCallsBesideAudio)
    {
        constexpr int hostCycles = 600;
        constexpr int referenceEvery = 10;
        constexpr int copyEvery = 5;
        constexpr int blockSize = 256;
        constexpr double sampleRate = 48000.0;

        SonvaleVoiceProcessor processor;
        // Prepared before the audio thread calls processBlock.
        processor.prepareToPlay (sampleRate, blockSize);
        giveOtherSlot (processor);
        // Restored every referenceEvery cycles, so the state keeps coming back to a known A/B
        // state.
        const auto reference = save (processor);

        std::atomic<bool> done { false };
        // Atomic because each is changed on one thread and read on another.
        std::atomic<int> tornSaves { 0 }, badSaves { 0 }, badBlocks { 0 }, uiActions { 0 }, blocks { 0 };

        // A save is whole when each snapshot is entirely A or entirely B (values and preset).
        const auto isWhole = [] (const juce::ValueTree& slot)
        {
            const auto s = settingsIn (slot);

            if (! s.has_value())
                return false;

            for (const auto* known : { &settingsA, &settingsB })
                if (sameValues (*s, *known) && s->presetIdx == known->presetIdx && s->presetName == known->presetName)
                    return true;

            return false;
        };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            while (! done.load())
            {
                // The block is refilled each time because processBlock writes its output over it.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.25f * std::sin (0.05f * static_cast<float> (i + ch)));

                processor.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            ++badBlocks;

                ++blocks;
            }
        });

        std::thread ui ([&]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                // With copyEvery 5, i = 4, 9, 14 and so on copy, and every other i presses A/B.
                if (i % copyEvery == copyEvery - 1)
                    processor.copyToOtherSlot();
                else
                    processor.toggleAB();

                processor.setStateProperty (StateIDs::uiW, 1000 + i % 100);
                ++uiActions;
            }
        });

        std::thread host ([&]
        {
            for (int cycle = 0; cycle < hostCycles; ++cycle)
            {
                const auto block = save (processor);
                const auto root = juce::ValueTree::readFromData (block.getData(), block.getSize());

                // The save restored each cycle always holds two children, so a save with any other
                // shape was written part-way through a change.
                if (! root.hasType (rootType) || root.getNumChildren() != 2)
                    ++badSaves;

                for (const auto& slot : root)
                    if (! isWhole (slot))
                        ++tornSaves;

                // Every other cycle restores the bytes it has just saved, sending them back while
                // the other threads run.
                restore (processor, cycle % referenceEvery == 0 ? reference : block);
            }

            // Only the host ends the run, after hostCycles cycles; the ui and audio loops stop
            // when they see done.
            done = true;
        });

        // The host is joined first because it is the one that sets done.
        host.join();
        ui.join();
        audio.join();

        EXPECT_EQ (badSaves.load(), 0);
        EXPECT_EQ (tornSaves.load(), 0);
        EXPECT_EQ (badBlocks.load(), 0);
        // Shows that the ui and audio threads each ran at least once, so the test did not pass
        // with only the host working.
        EXPECT_GT (uiActions.load(), 0);
        EXPECT_GT (blocks.load(), 0);

        // Once all threads have stopped, the final save must still have both slots and a flag
        // matching the processor's own.
        const auto root = savedTree (processor);
        ASSERT_EQ (root.getNumChildren(), 2);
        EXPECT_EQ (static_cast<bool> (root.getProperty (isBProperty)), processor.isB.load());

        for (const auto& slot : root)
            EXPECT_TRUE (isWhole (slot));

        const auto live = liveSettings (processor);
        // Whatever order the presses and restores ran in, the live values end as exactly A or
        // exactly B.
        EXPECT_TRUE (sameValues (live, settingsA) || sameValues (live, settingsB)) << describe (live);
        expectSoundState (processor);
    }
}
