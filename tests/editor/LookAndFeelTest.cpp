/*
 * Checks the editor's look-and-feel, its font makers and the knob geometry against fixed values,
 * then renders whole knobs and reads pixels back. The colour and font tests only query what
 * EnergyLookAndFeel and the makers return, and the geometry tests call KnobGeometry::forDialArea
 * and knobArcOrigin directly. The KnobArc suite ties these together: it rebuilds the dial's
 * geometry from the look-and-feel's slider layout, then probes the rendered image along the arc
 * radius at chosen fractions of the rotary sweep. It expects bright pixels where the value arc
 * should be and dark track everywhere else.
 */
#include "editor/EnergyLookAndFeel.h"
#include "editor/Fonts.h"
#include "editor/LabeledKnob.h"
#include "editor/Palette.h"
#include "Rendering.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{
    constexpr float geometryTolerance = 1.0e-4f;
    // The lit and dark thresholds leave a gap between 80 and 150, so a half-bright pixel fails
    // both checks instead of passing either one.
    constexpr int litChannel  = 150;   // value arc (or its glow under it) in a knob's colour
    constexpr int darkChannel = 80;    // bare track: panelRaised brightened, about 54

    // Compares whole ARGB values, so a colour with the right hue but the wrong alpha still fails;
    // colour IDs that are not listed here go unchecked.
    TEST (EnergyLookAndFeel, SetsTheColourEntriesFromThePalette)
    {
        EnergyLookAndFeel lookAndFeel;

        const std::pair<int, juce::Colour> entries[] =
        {
            { juce::Slider::textBoxTextColourId,              Palette::textDim },
            { juce::Slider::textBoxOutlineColourId,           juce::Colours::transparentBlack },
            { juce::Slider::textBoxBackgroundColourId,        juce::Colours::transparentBlack },
            { juce::TextButton::buttonColourId,               Palette::panelRaised },
            { juce::TextButton::buttonOnColourId,             juce::Colour (0x38ff3b30) },   // accent at 0.22
            { juce::TextButton::textColourOffId,              Palette::textDim },
            { juce::TextButton::textColourOnId,               Palette::accent },
            { juce::PopupMenu::backgroundColourId,            Palette::panelRaised },
            { juce::PopupMenu::textColourId,                  Palette::text },
            { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x59d6152e) },   // accentDeep at 0.35
            { juce::PopupMenu::highlightedTextColourId,       Palette::text },
            { juce::Label::textColourId,                      Palette::text },
            { juce::TooltipWindow::backgroundColourId,        Palette::panelRaised },
        };

        // The hex manipulator makes a failure print the colour ID as JUCE declares it.
        for (const auto& [id, colour] : entries)
            EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), colour.getARGB()) << "colour id 0x" << std::hex << id;
    }

    // Heights 0 and 300 show that the height passed in is ignored: for every height tried, the
    // font comes back at 11 px.
    TEST (EnergyLookAndFeel, EveryTextButtonGetsTheBoldElevenPixelFont)
    {
        EnergyLookAndFeel lookAndFeel;
        juce::TextButton button ("LEVELER");

        for (const auto height : { 0, 11, 24, 300 })
        {
            const auto font = lookAndFeel.getTextButtonFont (button, height);
            EXPECT_EQ (font.getTypefaceName(), "Avenir Next");
            EXPECT_EQ (font.getTypefaceStyle(), "Demi Bold");
            EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
        }
    }

    // Besides the face, style and height, each case checks that kerning, horizontal scale and
    // underline stay at their defaults; the third case shows that makeUIFont without its second
    // argument gives the regular style.
    TEST (Fonts, MakersAskForTheirFacesByNameAtTheGivenHeight)
    {
        struct Case { juce::Font font; const char* name; const char* style; float height; };

        const Case cases[] =
        {
            { makeUIFont (9.5f, false), "Avenir Next", "Regular",   9.5f },
            { makeUIFont (19.0f, true), "Avenir Next", "Demi Bold", 19.0f },
            { makeUIFont (10.0f),       "Avenir Next", "Regular",   10.0f },
            { makeMonoFont (10.5f),     "Menlo",       "Regular",   10.5f },
        };

        for (const auto& c : cases)
        {
            EXPECT_EQ (c.font.getTypefaceName(), c.name);
            EXPECT_EQ (c.font.getTypefaceStyle(), c.style);
            EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
            EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), 0.0f);
            EXPECT_FLOAT_EQ (c.font.getHorizontalScale(), 1.0f);
            EXPECT_FALSE (c.font.isUnderlined());
        }
    }

    // The cases agree with a 6 px inset on every side, with the size clamped at zero. The first
    // box shrinks to 80 by 73 at (6, 18), giving centre (46, 54.5) and radius 36.5, half the
    // smaller side. A 5 px box collapses to the point (6, 6).
    TEST (KnobGeometry, InsetsTheDialAreaAndKeepsTheRingRound)
    {
        struct Case { int x, y, width, height; float cx, cy, radius; };

        const Case cases[] =
        {
            { 0, 12, 92, 85, 46.0f, 54.5f, 36.5f },   // the default layout's dial
            { 10, 0, 40, 100, 30.0f, 50.0f, 14.0f },  // narrow: the width decides
            { 0, 0, 12, 50, 6.0f, 25.0f, 0.0f },      // box of 12 px: nothing left
            { 0, 0, 5, 5, 6.0f, 6.0f, 0.0f },         // smaller still: floored, not negative
        };

        for (const auto& c : cases)
        {
            const auto geometry = KnobGeometry::forDialArea (c.x, c.y, c.width, c.height);
            EXPECT_NEAR (geometry.centreX, c.cx, geometryTolerance);
            EXPECT_NEAR (geometry.centreY, c.cy, geometryTolerance);
            EXPECT_NEAR (geometry.radius, c.radius, geometryTolerance);
            // The arc always sits 2 px inside the ring, even when the ring's radius is 0.
            EXPECT_NEAR (geometry.arcRadius, c.radius - 2.0f, geometryTolerance);
        }
    }

    // Only a range that strictly contains zero starts its arc at the middle of the sweep; a range
    // with zero as one end starts at the start angle.
    TEST (KnobGeometry, ArcGrowsFromTheMiddleOnlyForRangesThatSpanZero)
    {
        constexpr auto start = 1.2f * juce::MathConstants<float>::pi;
        constexpr auto end   = 2.8f * juce::MathConstants<float>::pi;
        // Halfway between the two angles: (1.2 + 2.8) / 2 gives 2 pi.
        constexpr auto middle = 2.0f * juce::MathConstants<float>::pi;

        EXPECT_NEAR (knobArcOrigin (-24.0, 24.0, start, end), middle, geometryTolerance);
        EXPECT_NEAR (knobArcOrigin (-1.0, 100.0, start, end), middle, geometryTolerance);   // skew does not matter
        EXPECT_NEAR (knobArcOrigin (0.0, 100.0, start, end), start, geometryTolerance);
        EXPECT_NEAR (knobArcOrigin (-24.0, 0.0, start, end), start, geometryTolerance);
    }

    //==============================================================================
    /** One knob state and where, as a fraction of the sweep, its value arc must and must not be. */
    struct ArcCase
    {
        const char* name;
        double minimum, maximum, value;
        juce::Colour colour;
        // Fractions run from 0 at the start angle to 1 at the end angle; an empty list checks
        // nothing for that side.
        std::vector<float> litAt, darkAt;
    };

    // Lets gtest print a failing case by its name instead of dumping the struct's bytes.
    void PrintTo (const ArcCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class KnobArc : public ::testing::TestWithParam<ArcCase>
    {
    protected:
        // As a fixture member, it is built before each test's knob and outlives it, because the
        // knob points at it until the test detaches it.
        EnergyLookAndFeel lookAndFeel;
    };

    TEST_P (KnobArc, ValueArcCoversExactlyOriginToValue)
    {
        const auto& c = GetParam();
        LabeledKnob knob ("Knob", c.colour);
        knob.setLookAndFeel (&lookAndFeel);
        knob.slider.setRange (c.minimum, c.maximum);
        knob.slider.setValue (c.value, juce::dontSendNotification);

        // The 92 by 112 image matches the default knob size.
        const auto image = renderOnBackground (knob, 92, 112);

        // The slider layout's bounds are relative to the slider, so the slider's position is added
        // to move them into knob coordinates, which are also the image's.
        const auto dial = lookAndFeel.getSliderLayout (knob.slider).sliderBounds + knob.slider.getPosition();
        const auto geometry = KnobGeometry::forDialArea (dial.getX(), dial.getY(), dial.getWidth(), dial.getHeight());
        const auto rotary = knob.slider.getRotaryParameters();
        const juce::Point<float> centre (geometry.centreX, geometry.centreY);

        // Interpolates the angle linearly across the rotary range and reads the brightest channel
        // of the pixel under the arc radius at that angle.
        auto arcPixel = [&] (float fraction)
        {
            const auto angle = rotary.startAngleRadians + fraction * (rotary.endAngleRadians - rotary.startAngleRadians);
            return brightestChannel (pixelAt (image, centre.getPointOnCircumference (geometry.arcRadius, angle)));
        };

        for (const auto fraction : c.litAt)
            EXPECT_GT (arcPixel (fraction), litChannel) << "expected the value arc at " << fraction << " of the sweep";

        for (const auto fraction : c.darkAt)
            EXPECT_LT (arcPixel (fraction), darkChannel) << "expected bare track at " << fraction << " of the sweep";

        // Detaches the look-and-feel while both objects are still alive, so the knob never holds a
        // pointer to one that is gone.
        knob.setLookAndFeel (nullptr);
    }

    // 0.1 % of a percent knob is 0.005 rad from the start (no arc); 0.5 % is 0.025 rad (a short one).
    INSTANTIATE_TEST_SUITE_P (Knobs, KnobArc, ::testing::Values (
        ArcCase { "PercentAtZero",     0.0, 100.0,   0.0, Palette::accent, {}, { 0.0f, 0.1f, 0.5f, 0.9f } },
        ArcCase { "PercentBelowLimit", 0.0, 100.0,   0.1, Palette::accent, {}, { 0.0f, 0.1f } },
        ArcCase { "PercentJustAbove",  0.0, 100.0,   0.5, Palette::accent, { 0.0f, 0.0025f }, { 0.1f } },
        ArcCase { "PercentAtHalf",     0.0, 100.0,  50.0, Palette::accent, { 0.05f, 0.25f, 0.45f }, { 0.6f, 0.9f } },
        ArcCase { "PercentAtFull",     0.0, 100.0, 100.0, Palette::warm,   { 0.05f, 0.5f, 0.95f }, {} },
        ArcCase { "OutputAtZeroDb",  -24.0,  24.0,   0.0, Palette::text,   {}, { 0.1f, 0.4f, 0.6f, 0.9f } },
        ArcCase { "OutputUp",        -24.0,  24.0,  12.0, Palette::text,   { 0.55f, 0.7f }, { 0.1f, 0.4f, 0.85f } },
        ArcCase { "OutputDown",      -24.0,  24.0, -12.0, Palette::text,   { 0.3f, 0.45f }, { 0.15f, 0.6f, 0.9f } },
        ArcCase { "OutputAtMaximum", -24.0,  24.0,  24.0, Palette::text,   { 0.55f, 0.95f }, { 0.05f, 0.4f } }),
        [] (const auto& testInfo) { return std::string (testInfo.param.name); });
}
