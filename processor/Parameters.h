#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Parameter IDs, declared once; the layout, the editor's attachments, the presets, the tests
    and the host tool all use these names. */
namespace ParamIDs
{
    inline constexpr const char* echo    = "echo";
    inline constexpr const char* noise   = "noise";
    inline constexpr const char* clarity = "clarity";
    inline constexpr const char* deess   = "deess";
    inline constexpr const char* punch   = "punch";
    inline constexpr const char* leveler = "leveler";
    inline constexpr const char* out     = "out";
    inline constexpr const char* power   = "power";

    /** Every ID in layout order. */
    inline constexpr const char* all[] = { echo, noise, clarity, deess, punch, leveler, out, power };

    inline constexpr int versionHint = 1;
}

/** Properties the editor keeps on the parameter tree, so that they travel with the settings. */
namespace StateIDs
{
    inline const juce::Identifier parameterTreeType { "SonvaleVoice" };
    inline const juce::Identifier presetIdx  { "presetIdx" };
    inline const juce::Identifier presetName { "presetName" };
    inline const juce::Identifier uiW        { "uiW" };
    inline const juce::Identifier uiH        { "uiH" };
}

/** Value text of the percent parameters: the value rounded half away from zero, then " %". */
juce::String percentText (float value, int maximumStringLength);

/** Value text of the output gain: one decimal, an explicit "+" when not negative, and
    "0.0 dB" for anything within 0.05 dB of zero. */
juce::String gainDbText (float value, int maximumStringLength);
