#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text-less button that draws a vector glyph: tinted with iconColour while on, washed
    lighter while the pointer is over it. */
class IconButton final : public juce::Button
{
public:
    /** The glyphs this button can draw. */
    static constexpr int powerGlyph = 0;

    IconButton (const juce::String& buttonName, juce::Colour iconColour, int iconKind);
    ~IconButton() override;

    juce::Colour iconColour;
    int iconKind;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
