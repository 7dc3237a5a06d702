#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A round animated visual: three glows that follow the low, mid and high energy, a rotating
    arc, an outline and a centre dot. The editor's timer writes the values and repaints. */
class CoreViz final : public juce::Component
{
public:
    CoreViz() = default;

    void paint (juce::Graphics&) override;

    /** The disc's radius for a component of the given size (negative below 6 px). */
    static float discRadius (float width, float height) noexcept;

    /** The radius of glow 0 (low), 1 (mid) or 2 (high) on a disc of radius discRadius at the
        given band energy: it grows with the energy until 1 / 2.2, then stays. */
    static float glowRadius (int band, float discRadius, float energy) noexcept;

    float bandEnergy[3] = { 0.0f, 0.0f, 0.0f };
    float phase = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreViz)
};
