/*
 * Paints a glyph-only button in layers: a tinted rounded fill while toggled on, then a light wash
 * while highlighted, then the glyph. The glyph is drawn in iconColour when on, or in a dimmed text
 * colour when off. The glyph box is the button area shrunk in proportion to its size. iconKind
 * selects the glyph; only powerGlyph is drawn, so any other value shows just the background
 * layers.
 */
#include "editor/IconButton.h"

#include "editor/Palette.h"

namespace
{
    constexpr float buttonInset         = 2.0f;
    constexpr float cornerSize          = 5.0f;
    constexpr float onFillAlpha         = 0.16f;
    constexpr float hoverWashAlpha      = 0.06f;
    constexpr float offHoverGlyphAlpha  = 0.95f;
    constexpr float offGlyphAlpha       = 0.7f;
    constexpr float glyphSideInset      = 0.22f;   // of the button area's width, each side
    constexpr float glyphTopInset       = 0.28f;   // of its height, top and bottom
    constexpr float glyphLineThickness  = 1.6f;
    constexpr float ringInset           = 1.0f;
    constexpr float stemAboveRing       = 2.0f;

    void drawPowerGlyph (juce::Graphics& g, juce::Rectangle<float> box)
    {
        // The stem crosses the closed ring's top; no gap is cut into the ring.
        g.drawEllipse (box.reduced (ringInset), glyphLineThickness);
        // The stem starts 2 px above the glyph box's top and ends at its centre, while the ring is
        // inset 1 px from the box.
        g.drawLine (box.getCentreX(), box.getY() - stemAboveRing, box.getCentreX(), box.getCentreY(), glyphLineThickness);
    }
}

IconButton::IconButton (const juce::String& buttonName, juce::Colour colour, int kind)
    : juce::Button (buttonName),
      iconColour (colour),
      iconKind (kind)
{
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto area = getLocalBounds().toFloat().reduced (buttonInset);
    const auto on = getToggleState();

    // The on fill and the hover wash stack when both apply.
    if (on)
    {
        g.setColour (iconColour.withAlpha (onFillAlpha));
        g.fillRoundedRectangle (area, cornerSize);
    }

    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (Palette::text.withAlpha (hoverWashAlpha));
        g.fillRoundedRectangle (area, cornerSize);
    }

    if (on)
        g.setColour (iconColour);
    else
        g.setColour (Palette::textDim.withAlpha (shouldDrawButtonAsHighlighted ? offHoverGlyphAlpha : offGlyphAlpha));

    // The insets scale with size: a 30 x 24 area loses 6.6 px on each side and 6.72 px at top and
    // bottom, leaving a 16.8 x 10.56 glyph box.
    const auto glyphBox = area.reduced (glyphSideInset * area.getWidth(), glyphTopInset * area.getHeight());

    if (iconKind == powerGlyph)
        drawPowerGlyph (g, glyphBox);
}
