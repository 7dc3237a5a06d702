/*
 * Supplies the editor's look: colour defaults for slider text boxes, text buttons, popup menus,
 * labels and tooltips, a bold font for text buttons, and a ring-style rotary knob.
 * drawRotarySlider places the ring with KnobGeometry::forDialArea and draws a full-sweep track. It
 * then draws a value arc from knobArcOrigin to the current angle in the slider's thumb colour,
 * over a wider translucent glow, and finally a pointer line. The free helpers are pure functions,
 * so the geometry can be computed apart from any drawing.
 */
#include "editor/EnergyLookAndFeel.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

#include <cmath>

namespace
{
    constexpr float knobInset             = 6.0f;
    constexpr float arcInsideRing         = 2.0f;
    constexpr float trackBrightness       = 0.15f;
    constexpr float trackWidth            = 3.0f;
    constexpr float minimumArcAngle       = 0.01f;
    constexpr float glowAlpha             = 0.28f;
    constexpr float glowWidth             = 6.5f;
    constexpr float valueArcWidth         = 2.6f;
    constexpr float pointerAlpha          = 0.92f;
    constexpr float pointerThickness      = 2.0f;
    constexpr float pointerInnerFraction  = 0.35f;
    constexpr float pointerInsideArc      = 5.5f;
    constexpr float textButtonFontHeight  = 11.0f;
    constexpr float buttonOnAlpha         = 0.22f;
    constexpr float menuHighlightAlpha    = 0.35f;

    juce::Path makeArc (float cx, float cy, float radius, float from, float to)
    {
        juce::Path arc;
        // Starting a new sub-path makes the returned path hold only the arc; angles are in
        // radians, clockwise from twelve o'clock, as the framework defines them.
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        return arc;
    }

    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
}

KnobGeometry KnobGeometry::forDialArea (int x, int y, int width, int height) noexcept
{
    // A 100 x 80 area gives a 88 x 68 box, a radius of 34 and an arc radius of 32; the clamp stops
    // tiny areas from giving a negative box.
    const auto boxWidth  = juce::jmax ((float) width  - 2.0f * knobInset, 0.0f);
    const auto boxHeight = juce::jmax ((float) height - 2.0f * knobInset, 0.0f);

    KnobGeometry geometry;
    // The box's centre is also the centre of the whole dial area, since the inset is equal on both
    // sides.
    geometry.centreX   = (float) x + knobInset + boxWidth  / 2.0f;
    geometry.centreY   = (float) y + knobInset + boxHeight / 2.0f;
    geometry.radius    = juce::jmin (boxWidth, boxHeight) / 2.0f;
    geometry.arcRadius = geometry.radius - arcInsideRing;
    return geometry;
}

float knobArcOrigin (double rangeMinimum, double rangeMaximum, float startAngle, float endAngle) noexcept
{
    // The comparisons are strict: a range of 0..10 or -10..0 grows from the sweep's start, while
    // -12..12 grows from the middle.
    const auto spansZero = rangeMinimum < 0.0 && rangeMaximum > 0.0;
    return spansZero ? (startAngle + endAngle) / 2.0f : startAngle;
}

//==============================================================================
EnergyLookAndFeel::EnergyLookAndFeel()
{
    // These are defaults only; a colour set on an individual slider takes precedence over them.
    setColour (juce::Slider::textBoxTextColourId,                 Palette::textDim);
    setColour (juce::Slider::textBoxOutlineColourId,              juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId,           juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonColourId,                  Palette::panelRaised);
    // A translucent accent marks a toggled-on button's background.
    setColour (juce::TextButton::buttonOnColourId,                Palette::accent.withAlpha (buttonOnAlpha));
    setColour (juce::TextButton::textColourOffId,                 Palette::textDim);
    setColour (juce::TextButton::textColourOnId,                  Palette::accent);
    setColour (juce::PopupMenu::backgroundColourId,               Palette::panelRaised);
    setColour (juce::PopupMenu::textColourId,                     Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId,    Palette::accentDeep.withAlpha (menuHighlightAlpha));
    setColour (juce::PopupMenu::highlightedTextColourId,          Palette::text);
    setColour (juce::Label::textColourId,                         Palette::text);
    setColour (juce::TooltipWindow::backgroundColourId,           Palette::panelRaised);
}

EnergyLookAndFeel::~EnergyLookAndFeel() = default;

juce::Font EnergyLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeUIFont (textButtonFontHeight, true);
}

void EnergyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float startAngle, float endAngle,
                                          juce::Slider& slider)
{
    // Only the slider's own entry (or the look-and-feel's): each knob sets its colour on its slider.
    const auto colour = slider.findColour (juce::Slider::thumbColourId);
    const auto geometry = KnobGeometry::forDialArea (x, y, width, height);
    const auto cx = geometry.centreX;
    const auto cy = geometry.centreY;
    const auto arcRadius = geometry.arcRadius;

    g.setColour (Palette::panelRaised.brighter (trackBrightness));
    g.strokePath (makeArc (cx, cy, arcRadius, startAngle, endAngle), roundStroke (trackWidth));

    // Interpolates along the sweep: with a start of -2.4, an end of 2.4 and a position of 0.25,
    // the value angle is -1.2.
    const auto valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    const auto origin = knobArcOrigin (slider.getMinimum(), slider.getMaximum(), startAngle, endAngle);

    // Arcs shorter than 0.01 radians are skipped, so a centred gain knob at zero draws only its
    // track and pointer.
    if (std::abs (valueAngle - origin) > minimumArcAngle)
    {
        // Passing the smaller angle first lets values below the origin fill leftwards with the
        // same call.
        const auto valueArc = makeArc (cx, cy, arcRadius, juce::jmin (valueAngle, origin), juce::jmax (valueAngle, origin));

        // The 6.5 px stroke at 28% alpha is drawn first as a glow, then the 2.6 px solid stroke on
        // top of it.
        g.setColour (colour.withAlpha (glowAlpha));
        g.strokePath (valueArc, roundStroke (glowWidth));
        g.setColour (colour);
        g.strokePath (valueArc, roundStroke (valueArcWidth));
    }

    const juce::Point<float> centre (cx, cy);
    g.setColour (Palette::text.withAlpha (pointerAlpha));
    // The pointer runs from 35% of the radius out to 5.5 px inside the arc; with a radius of 34
    // and an arc radius of 32 that is from 11.9 px to 26.5 px.
    g.drawLine ({ centre.getPointOnCircumference (pointerInnerFraction * geometry.radius, valueAngle),
                  centre.getPointOnCircumference (arcRadius - pointerInsideArc, valueAngle) },
                pointerThickness);
}
