#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary slider in one colour with its caption, upper-cased, above it and its value box
    below it. The ring is drawn by the look-and-feel from the slider's thumb colour. */
class LabeledKnob final : public juce::Component
{
public:
    LabeledKnob (const juce::String& caption, juce::Colour colour);
    ~LabeledKnob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    juce::String caption;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
