/*
 * Lays out a caption painted across the component's top with a rotary slider filling the rest; the
 * slider's own text box shows the value below the dial.
 */
#include "editor/LabeledKnob.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace
{
    constexpr int textBoxWidth            = 74;
    constexpr int textBoxHeight           = 15;
    constexpr int sliderTop               = 12;
    constexpr int captionHeight           = 13;   // overlaps the slider by one row
    constexpr float captionFontHeight     = 9.5f;
    constexpr float captionKerning        = 0.16f;
}

LabeledKnob::LabeledKnob (const juce::String& knobCaption, juce::Colour colour)
    : caption (knobCaption)
{
    // The knob turns with either a horizontal or a vertical drag.
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    // The look-and-feel's drawRotarySlider reads this colour for the value arc and its glow.
    slider.setColour (juce::Slider::thumbColourId, colour);
    slider.setColour (juce::Slider::textBoxTextColourId, Palette::textDim);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::paint (juce::Graphics& g)
{
    g.setFont (makeUIFont (captionFontHeight, true).withExtraKerningFactor (captionKerning));
    g.setColour (Palette::textDim);
    // The caption box is 13 px tall while the slider starts at 12 px, so the two share one row;
    // the text is clipped to its box.
    g.drawText (caption.toUpperCase(), getLocalBounds().removeFromTop (captionHeight),
                juce::Justification::centred, true);
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    // The slider gets everything below the top 12 px, and its 74 x 15 text box is laid out inside
    // that area.
    area.removeFromTop (sliderTop);
    slider.setBounds (area);
}
