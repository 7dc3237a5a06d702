#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** One named factory setting: parameter values in real units, applied in list order. */
struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<juce::String, float>> values;
};

/** The eight factory presets, built on first use and shared by every editor in the process. */
const std::vector<FactoryPreset>& getFactoryPresets();
