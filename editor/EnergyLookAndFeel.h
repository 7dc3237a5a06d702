#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where a knob's ring sits inside the dial area a slider hands to drawRotarySlider: a box
    inset by 6 px on each side, the ring's radius half its smaller side, and the arcs drawn
    2 px inside that. A box of 12 px or less gives a radius of 0 and a negative arc radius,
    for which the arcs draw nothing. */
struct KnobGeometry
{
    float centreX = 0.0f, centreY = 0.0f;
    float radius = 0.0f;
    float arcRadius = 0.0f;

    static KnobGeometry forDialArea (int x, int y, int width, int height) noexcept;
};

/** The angle a knob's value arc grows from: the middle of the sweep when the range spans
    zero (so a gain knob fills from the top in either direction), else the sweep's start. */
float knobArcOrigin (double rangeMinimum, double rangeMaximum, float startAngle, float endAngle) noexcept;

//==============================================================================
/** The editor's look: dark panels with a red accent, one bold font for every text button and
    ring-style rotary knobs. The editor installs it on itself so every child inherits it. */
class EnergyLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    EnergyLookAndFeel();
    ~EnergyLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnergyLookAndFeel)
};
