/*
 * Checks the parameter layout and how parameter values are shown as text. Two tables drive
 * percentText and gainDbText through rounding and sign cases. A layout test walks getParameters in
 * order against a table of IDs, names, types, ranges and defaults. A last test confirms that each
 * parameter's getText gives the same strings as those functions.
 */
#include <gtest/gtest.h>

#include "processor/SonvaleVoiceProcessor.h"

namespace
{
    struct TextCase { float value; const char* text; };

    class PercentTextTest : public ::testing::TestWithParam<TextCase> {};
    class GainDbTextTest  : public ::testing::TestWithParam<TextCase> {};

    TEST_P (PercentTextTest, RoundsHalfAwayFromZero)
    {
        EXPECT_EQ (percentText (GetParam().value, 8), juce::String (GetParam().text));
    }

    // Whole percent, half away from zero: 0.5 gives "1 %", 99.95 gives "100 %", 37.4 gives "37 %".
    INSTANTIATE_TEST_SUITE_P (Values, PercentTextTest, ::testing::Values (
        TextCase { 0.0f,    "0 %" },
        TextCase { 37.4f,   "37 %" },
        TextCase { 0.5f,    "1 %" },
        TextCase { 99.95f,  "100 %" },
        TextCase { 100.0f,  "100 %" }));

    TEST_P (GainDbTextTest, OneDecimalWithSign)
    {
        EXPECT_EQ (gainDbText (GetParam().value, 8), juce::String (GetParam().text));
    }

    // One decimal, with a plus sign only on positive values; ±0.04 rounds to zero and shows as
    // "0.0 dB" with no sign either way.
    INSTANTIATE_TEST_SUITE_P (Values, GainDbTextTest, ::testing::Values (
        TextCase { 0.0f,   "0.0 dB" },
        TextCase { 0.04f,  "0.0 dB" },
        TextCase { -0.04f, "0.0 dB" },
        TextCase { 3.0f,   "+3.0 dB" },
        TextCase { -6.5f,  "-6.5 dB" },
        TextCase { 24.0f,  "+24.0 dB" },
        TextCase { -24.0f, "-24.0 dB" }));

    struct ParameterRow
    {
        const char* id;
        const char* name;
        bool isBool;
        // Range bounds, step and default, all in the parameter's own units.
        float start, end, interval, defaultValue;
    };

    TEST (ParameterLayout, EightParametersInOrderWithRangesAndDefaults)
    {
        const ParameterRow rows[] = {
            { ParamIDs::echo,    "Echo Removal",  false,   0.0f, 100.0f, 0.1f,  0.0f },
            { ParamIDs::noise,   "Noise Removal", false,   0.0f, 100.0f, 0.1f,  0.0f },
            { ParamIDs::clarity, "Clarity",       false,   0.0f, 100.0f, 0.1f,  0.0f },
            { ParamIDs::deess,   "De-Ess",        false,   0.0f, 100.0f, 0.1f,  0.0f },
            { ParamIDs::punch,   "Punch",         false,   0.0f, 100.0f, 0.1f,  0.0f },
            { ParamIDs::leveler, "Leveler",       true,    0.0f, 1.0f,   1.0f,  0.0f },
            { ParamIDs::out,     "Output",        false, -24.0f, 24.0f,  0.01f, 0.0f },
            { ParamIDs::power,   "Power",         true,    0.0f, 1.0f,   1.0f,  1.0f },
        };

        SonvaleVoiceProcessor processor;
        const auto& params = processor.getParameters();
        // A count mismatch stops the test before rows[i] could be read past its end; the loop
        // below then ties each position to its row, so order matters too.
        ASSERT_EQ (params.size(), (int) std::size (rows));

        for (int i = 0; i < params.size(); ++i)
        {
            const auto& row = rows[i];
            SCOPED_TRACE (row.id);

            // Every parameter, bools included, must be a RangedAudioParameter for the range checks
            // below.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
            ASSERT_NE (ranged, nullptr);
            EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
            EXPECT_EQ (ranged->getVersionHint(), 1);
            EXPECT_EQ (ranged->getName (64), juce::String (row.name));
            EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, row.isBool);
            EXPECT_TRUE (ranged->isAutomatable());

            const auto& range = ranged->getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, row.start);
            EXPECT_FLOAT_EQ (range.end, row.end);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
            // The interval is compared only for float rows; the bool rows' interval of 1 is not
            // checked.
            if (! row.isBool)
            {
                EXPECT_FLOAT_EQ (range.interval, row.interval);
            }

            // The default is checked twice: as declared, converted to units, and as the raw value
            // the tree holds right after construction.
            EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
            EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
        }
    }

    TEST (ParameterLayout, TextsComeFromTheTextFunctions)
    {
        SonvaleVoiceProcessor processor;
        auto text = [&] (const char* id, float realValue)
        {
            auto* p = processor.apvts.getParameter (id);
            // getText takes a normalised value, so the unit value is converted first.
            return p->getText (p->convertTo0to1 (realValue), 32);
        };

        EXPECT_EQ (text (ParamIDs::echo, 37.4f), "37 %");
        EXPECT_EQ (text (ParamIDs::punch, 100.0f), "100 %");
        EXPECT_EQ (text (ParamIDs::out, -6.5f), "-6.5 dB");
        EXPECT_EQ (text (ParamIDs::out, 0.0f), "0.0 dB");
        // Bool parameters show as "On" and "Off".
        EXPECT_EQ (text (ParamIDs::leveler, 1.0f), "On");
        EXPECT_EQ (text (ParamIDs::power, 0.0f), "Off");
    }
}
