#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Two output level bars (left, right) on a -60..0 dBFS scale, each with a peak-hold line.
    The editor's timer writes the linear levels (1.0 is full scale) and repaints. */
class OutMeter final : public juce::Component
{
public:
    OutMeter() = default;

    void paint (juce::Graphics&) override;

    /** How far up its bar a linear level reaches: 0 at -60 dBFS or below, 1 at full scale or above. */
    static float barProportion (float level) noexcept;

    float levelLeft = 0.0f;
    float levelRight = 0.0f;
    float peakLeft = 0.0f;
    float peakRight = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutMeter)
};
