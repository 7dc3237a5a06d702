/*
 * Pixel tests of the editor's widgets: a labelled knob, a power icon button, a stereo output meter
 * and a core visual. Each test renders a widget through renderOnBackground and probes chosen
 * pixels, or checks the static geometry helpers barProportion, discRadius and glowRadius directly.
 * The helpers at the top class a pixel as ink against Palette::background and find a caption's
 * horizontal extent and the height of its rightmost mark. That lets the knob tests check centring
 * and ellipsis without exact glyph images. The fixtures attach an EnergyLookAndFeel around each
 * knob test, and the last test paints every widget at degenerate sizes.
 */
#include "editor/CoreViz.h"
#include "editor/EnergyLookAndFeel.h"
#include "editor/IconButton.h"
#include "editor/LabeledKnob.h"
#include "editor/OutMeter.h"
#include "editor/Palette.h"
#include "Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr float geometryTolerance   = 1.0e-3f;
    constexpr float proportionTolerance = 1.0e-5f;
    constexpr int inkThreshold          = 30;   // channel sum above the background that counts as drawn

    bool isInk (juce::Colour c)
    {
        // Antialiased edges whose channel sum is within inkThreshold of the background's count as
        // background. Only clearly drawn pixels are ink.
        return channelSum (c) > channelSum (Palette::background) + inkThreshold;
    }

    //==============================================================================
    struct CaptionInk
    {
        // Both stay -1 when no column of the band holds ink.
        int firstColumn = -1, lastColumn = -1;
        int rowsInLastStroke = 0;   // rows inked in the rightmost run of inked columns
    };

    /** Where the caption band's text sits: its horizontal extent and how tall its last mark is. */
    CaptionInk findCaptionInk (const juce::Image& image, int bandHeight)
    {
        // First pass: a column is inked when any pixel in rows 0..bandHeight-1 is ink, so the band
        // is taken to start at the top row.
        std::vector<bool> inkedColumn ((size_t) image.getWidth(), false);

        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < bandHeight; ++y)
                if (isInk (image.getPixelAt (x, y)))
                    inkedColumn[(size_t) x] = true;

        CaptionInk ink;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (inkedColumn[(size_t) x])
            {
                if (ink.firstColumn < 0)
                    ink.firstColumn = x;

                ink.lastColumn = x;
            }
        }

        // An empty band returns -1 extents and zero rows, which the tests' ASSERT_GE on
        // firstColumn turns into a clear failure.
        if (ink.lastColumn < 0)
            return ink;

        auto runStart = ink.lastColumn;

        // Walk left while the neighbouring column is also inked, so runStart..lastColumn is the
        // rightmost contiguous run. With blank columns between glyphs, that run is the last letter
        // or the last ellipsis dot.
        while (runStart > 0 && inkedColumn[(size_t) runStart - 1])
            --runStart;

        // Count each row that has ink anywhere in the run; the break stops a row from counting
        // once per inked pixel. A capital spans many rows, a dot only a few.
        for (int y = 0; y < bandHeight; ++y)
        {
            for (int x = runStart; x <= ink.lastColumn; ++x)
            {
                if (isInk (image.getPixelAt (x, y)))
                {
                    ++ink.rowsInLastStroke;
                    break;
                }
            }
        }

        return ink;
    }

    // The knob is captioned "De-Ess". Clearing the look-and-feel in TearDown detaches the knob
    // before either member is destroyed.
    class LabeledKnobTest : public ::testing::Test
    {
    protected:
        EnergyLookAndFeel lookAndFeel;
        LabeledKnob knob { "De-Ess", Palette::accentDeep };

        void SetUp() override      { knob.setLookAndFeel (&lookAndFeel); }
        void TearDown() override   { knob.setLookAndFeel (nullptr); }
    };

    TEST_F (LabeledKnobTest, SliderSitsBelowTheCaptionRow)
    {
        knob.setBounds (0, 0, 92, 112);
        // At 92 x 112 the slider takes everything below a 12 px caption row: 112 - 12 = 100 rows
        // starting at y 12.
        EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 12, 92, 100));

        // A height of 10 is less than the caption row, so the slider must end up with empty
        // bounds.
        knob.setBounds (0, 0, 92, 10);
        EXPECT_TRUE (knob.slider.getBounds().isEmpty());
    }

    TEST_F (LabeledKnobTest, CaptionIsCentredAndEllipsisedWhenTooWide)
    {
        constexpr int captionBand = 12;   // the rows above the slider
        constexpr int centringTolerance = 2;
        constexpr int letterRows = 5;     // a capital spans at least this many rows
        constexpr int dotRows = 3;        // an ellipsis dot at most this many

        const auto wide = findCaptionInk (renderOnBackground (knob, 92, 112), captionBand);
        ASSERT_GE (wide.firstColumn, 0) << "no caption drawn";
        // A centred caption has firstColumn + lastColumn near width - 1. For example, extents 30
        // and 61 in a 92 px image sum to 91.
        EXPECT_NEAR (wide.firstColumn + wide.lastColumn, 92 - 1, centringTolerance);
        EXPECT_GE (wide.rowsInLastStroke, letterRows) << "the full caption ends in the letter S";

        // At 30 px the caption does not fit. It must still leave the edge columns clear, and its
        // last run must be as short as a dot.
        const auto narrow = findCaptionInk (renderOnBackground (knob, 30, 112), captionBand);
        ASSERT_GE (narrow.firstColumn, 0) << "no caption drawn";
        EXPECT_GT (narrow.firstColumn, 0);
        EXPECT_LT (narrow.lastColumn, 30 - 1);
        EXPECT_LE (narrow.rowsInLastStroke, dotRows) << "a caption too wide ends in an ellipsis, not a clipped letter";
    }

    TEST_F (LabeledKnobTest, KeepsTheCaptionAsGivenAndDrawsItUpperCased)
    {
        EXPECT_EQ (knob.caption, "De-Ess");

        LabeledKnob upperCase ("DE-ESS", Palette::accentDeep);
        upperCase.setLookAndFeel (&lookAndFeel);
        const auto expected = renderOnBackground (upperCase, 92, 112);
        const auto drawn = renderOnBackground (knob, 92, 112);
        upperCase.setLookAndFeel (nullptr);

        // Rows 0..12 cover the caption band plus one row. They must match a knob captioned
        // "DE-ESS" pixel for pixel, while the stored caption keeps its own case.
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 92; ++x)
                ASSERT_EQ (drawn.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
    }

    //==============================================================================
    struct PowerLook
    {
        // The button's background fill and its glyph colour, each read from one sample pixel.
        juce::Colour fill, glyph;
    };

    // Renders a fresh 26 x 26 power button in one of the four on/hover combinations.
    PowerLook renderPowerButton (bool on, bool pointerOver)
    {
        IconButton button ({}, Palette::accent, IconButton::powerGlyph);
        button.setToggleState (on, juce::dontSendNotification);
        // setState forces the hover look without any mouse event.
        button.setState (pointerOver ? juce::Button::buttonOver : juce::Button::buttonNormal);
        const auto image = renderOnBackground (button, 26, 26);

        // (3, 13): inside the 2 px inset, clear of the glyph; (13, 11): on the glyph's stem,
        // inside the ring and below its stroke.
        return { image.getPixelAt (3, 13), image.getPixelAt (13, 11) };
    }

    bool isRed (juce::Colour c)
    {
        // Red must exceed both green and blue by more than 20, which separates the accent tint
        // from greys.
        return c.getRed() > c.getGreen() + 20 && c.getRed() > c.getBlue() + 20;
    }

    TEST (IconButton, OnOffAndHoverLooksDiffer)
    {
        const auto offAway = renderPowerButton (false, false);
        const auto offOver = renderPowerButton (false, true);
        const auto onAway  = renderPowerButton (true, false);
        const auto onOver  = renderPowerButton (true, true);

        // Off, pointer away: no fill at all and a dim grey glyph; pointer over: a light wash, brighter glyph.
        EXPECT_EQ (offAway.fill.getARGB(), Palette::background.getARGB());
        // A hovered off button gains a wash, so its fill is brighter than the bare background.
        EXPECT_GT (channelSum (offOver.fill), channelSum (offAway.fill));
        EXPECT_FALSE (isRed (offAway.glyph));
        // The dim glyph is still well above the background: more than 100 in channel sum.
        EXPECT_GT (channelSum (offAway.glyph), channelSum (Palette::background) + 100);
        EXPECT_GT (channelSum (offOver.glyph), channelSum (offAway.glyph));

        // On: a red tint behind a red glyph; the wash goes over the tint when the pointer is over it.
        EXPECT_TRUE (isRed (onAway.fill));
        EXPECT_TRUE (isRed (onAway.glyph));
        EXPECT_GT (onAway.glyph.getRed(), 180);
        EXPECT_TRUE (isRed (onOver.fill));
        EXPECT_GT (channelSum (onOver.fill), channelSum (onAway.fill));
        // Green rising as well shows that the hover wash adds non-red light over the tint, not
        // only more red.
        EXPECT_GT (onOver.fill.getGreen(), onAway.fill.getGreen());
    }

    //==============================================================================
    TEST (OutMeter, BarProportionCoversMinusSixtyToZeroDecibels)
    {
        // Levels are linear amplitudes mapped over -60..0 dBFS. For 0.1, which is -20 dBFS, the
        // proportion is (-20 + 60) / 60 = 2/3. 0.001 is -60 dBFS, the floor. Anything above 1
        // gives 1, and anything at or below the floor, including zero and negatives, gives 0.
        const std::pair<float, float> cases[] =
        {
            { 2.0f, 1.0f }, { 1.0f, 1.0f }, { 0.1f, 2.0f / 3.0f }, { 0.001f, 0.0f },
            { 0.0001f, 0.0f }, { 0.0f, 0.0f }, { -1.0f, 0.0f },
        };

        for (const auto& [level, proportion] : cases)
            EXPECT_NEAR (OutMeter::barProportion (level), proportion, proportionTolerance) << "level " << level;
    }

    class OutMeterTest : public ::testing::Test
    {
    protected:
        OutMeter meter;

        // The default 16 x 96 meter: trough rows 2..93, left bar x 0..6.5, right bar x 9.5..16.
        static constexpr int leftColumn = 3, rightColumn = 12;
        // The sample rows sit one pixel inside each end of the trough's rows 2..93.
        static constexpr int topRow = 3, bottomRow = 92;

        juce::Image render()   { return renderOnBackground (meter, 16, 96); }
    };

    TEST_F (OutMeterTest, FullScaleFillsTheTroughAndTheFloorFillsNothing)
    {
        meter.levelLeft = 1.0f;
        // The left channel is at full scale and the right at the -60 dB floor. The right bar's
        // column must show only the trough colour Palette::panelRaised.
        meter.levelRight = 0.001f;
        const auto image = render();

        for (const auto row : { topRow, 48, bottomRow })
        {
            EXPECT_TRUE (isRed (image.getPixelAt (leftColumn, row))) << "row " << row;
            EXPECT_EQ (image.getPixelAt (rightColumn, row).getARGB(), Palette::panelRaised.getARGB()) << "row " << row;
        }
    }

    TEST_F (OutMeterTest, FillColourDependsOnHeightNotOnLevel)
    {
        constexpr int channelTolerance = 1;
        constexpr int sampleRow = 60;   // filled at full scale and at -20 dBFS (whose fill starts at y 32.7)

        meter.levelLeft = 1.0f;
        const auto full = render();
        meter.levelLeft = 0.1f;
        const auto low = render().getPixelAt (leftColumn, sampleRow);
        // The same pixel sampled at two levels matches: the gradient is fixed to the trough rather
        // than stretched over the bar's length.
        const auto fullAtRow = full.getPixelAt (leftColumn, sampleRow);

        EXPECT_NEAR (fullAtRow.getRed(), low.getRed(), channelTolerance);
        EXPECT_NEAR (fullAtRow.getGreen(), low.getGreen(), channelTolerance);
        EXPECT_NEAR (fullAtRow.getBlue(), low.getBlue(), channelTolerance);
        EXPECT_LT (full.getPixelAt (leftColumn, bottomRow).getRed(), full.getPixelAt (leftColumn, topRow).getRed())
            << "accentDark at the bottom, accent at the top";
    }

    TEST_F (OutMeterTest, PeakLineSitsOnePixelAboveThePeak)
    {
        meter.peakLeft = 0.1f;     // -20 dBFS: 2/3 up the 92 px trough, line from y 31.67
        meter.peakRight = 1.0f;    // full scale: the line's top at y 1, above the trough
        const auto image = render();

        // The search starts with row 0 as the best and scans from row 1. Strict comparison keeps
        // the upper row on ties.
        auto brightestRow = [&image] (int column)
        {
            int best = 0;

            for (int y = 1; y < image.getHeight(); ++y)
                if (channelSum (image.getPixelAt (column, y)) > channelSum (image.getPixelAt (column, best)))
                    best = y;

            return best;
        };

        EXPECT_EQ (brightestRow (leftColumn), 32);
        EXPECT_EQ (brightestRow (rightColumn), 1);
        // Row 0 stays background, so the full-scale line stops at y 1 instead of spilling off the
        // top.
        EXPECT_EQ (image.getPixelAt (rightColumn, 0).getARGB(), Palette::background.getARGB());

        meter.peakLeft = 0.001f;   // at the floor: no line
        const auto floor = render();

        // Rows 2..93 are the whole trough, so no line or fill may appear anywhere in it.
        for (int y = 2; y < 94; ++y)
            EXPECT_EQ (floor.getPixelAt (leftColumn, y).getARGB(), Palette::panelRaised.getARGB()) << "row " << y;
    }

    //==============================================================================
    TEST (CoreViz, GlowRadiiGrowWithEnergyUntilItSaturates)
    {
        constexpr float defaultDisc = 47.0f;
        // The expectations fit half the smaller side less 3: 100/2 - 3 = 47 and 40/2 - 3 = 17.
        // With a 5 px side, 2.5 - 3 goes negative.
        EXPECT_NEAR (CoreViz::discRadius (100.0f, 100.0f), defaultDisc, geometryTolerance);
        EXPECT_NEAR (CoreViz::discRadius (100.0f, 40.0f), 17.0f, geometryTolerance);
        EXPECT_LT (CoreViz::discRadius (5.0f, 100.0f), 0.0f);

        // The glow radius of each of the three bands at zero energy around the 47 px disc.
        const float atRest[] = { 11.985f, 20.774f, 29.563f };

        for (int band = 0; band < 3; ++band)
        {
            EXPECT_NEAR (CoreViz::glowRadius (band, defaultDisc, 0.0f), atRest[band], geometryTolerance);
            // Energy 1/2.2 already reaches the saturated radius, the resting one times 1.1/0.85.
            // An energy of 3 stays there, and -1 clamps back to rest.
            EXPECT_NEAR (CoreViz::glowRadius (band, defaultDisc, 1.0f / 2.2f), atRest[band] * 1.1f / 0.85f, geometryTolerance);
            EXPECT_NEAR (CoreViz::glowRadius (band, defaultDisc, 3.0f), atRest[band] * 1.1f / 0.85f, geometryTolerance);
            EXPECT_NEAR (CoreViz::glowRadius (band, defaultDisc, -1.0f), atRest[band], geometryTolerance);
        }
    }

    TEST (CoreViz, ArcFollowsThePhaseEvenAfterHoursOfRotation)
    {
        constexpr float hugePhase = 1048576.0f;   // 2^20 rad: float steps of the arc builder stall here
        constexpr float arcRadius = 47.0f - 1.5f;
        constexpr float arcMiddle = 0.95f;
        const juce::Point<float> centre (50.0f, 50.0f);

        // Each render uses a fresh CoreViz, so only the phase differs between images.
        auto renderAt = [] (float phase)
        {
            CoreViz viz;
            viz.phase = phase;
            return renderOnBackground (viz, 100, 100);
        };

        for (const auto& [phase, compareWithWrapped] : { std::pair { 0.0f, false }, { 2.5f, false }, { hugePhase, true } })
        {
            const auto image = renderAt (phase);
            // Wrapping in double precision keeps 2^20 mod 2π accurate enough to locate the arc on
            // screen.
            const auto wrapped = (float) std::fmod ((double) phase, juce::MathConstants<double>::twoPi);
            const auto onArc  = pixelAt (image, centre.getPointOnCircumference (arcRadius, wrapped + arcMiddle));
            const auto offArc = pixelAt (image, centre.getPointOnCircumference (arcRadius, wrapped + arcMiddle + juce::MathConstants<float>::pi));
            // The arc's middle lies 0.95 rad past the phase at radius 45.5. The point half a turn
            // away must be at least 60 less red.
            EXPECT_GT (onArc.getRed(), offArc.getRed() + 60) << "phase " << phase;

            if (compareWithWrapped)
            {
                // At the huge phase, the whole image must match the render at the wrapped phase
                // within 6 in channel sum per pixel.
                const auto reference = renderAt (wrapped);

                for (int y = 0; y < 100; ++y)
                    for (int x = 0; x < 100; ++x)
                        ASSERT_NEAR (channelSum (image.getPixelAt (x, y)), channelSum (reference.getPixelAt (x, y)), 6) << x << ", " << y;
            }
        }
    }

    TEST (CoreViz, EnergyBrightensTheCentre)
    {
        CoreViz viz;
        const auto quiet = renderOnBackground (viz, 100, 100).getPixelAt (50, 44);   // glow only, beside the dot
        viz.bandEnergy[0] = viz.bandEnergy[1] = viz.bandEnergy[2] = 0.5f;
        const auto loud = renderOnBackground (viz, 100, 100).getPixelAt (50, 44);
        // Setting all three band energies to 0.5 must raise red at the sampled pixel by more than
        // 60.
        EXPECT_GT (loud.getRed(), quiet.getRed() + 60);
    }

    //==============================================================================
    TEST (Widgets, DegenerateSizesPaintWithoutFailing)
    {
        EnergyLookAndFeel lookAndFeel;
        LabeledKnob knob ("Output", Palette::text);
        knob.setLookAndFeel (&lookAndFeel);
        knob.slider.setRange (-24.0, 24.0);
        knob.slider.setValue (12.0, juce::dontSendNotification);
        IconButton button ({}, Palette::accent, IconButton::powerGlyph);
        button.setToggleState (true, juce::dontSendNotification);
        OutMeter meter;
        meter.levelLeft = meter.levelRight = meter.peakLeft = meter.peakRight = 1.0f;
        CoreViz viz;
        viz.bandEnergy[0] = viz.bandEnergy[1] = viz.bandEnergy[2] = 1.0f;

        // The sizes include zero, sizes smaller than the knob's 12 px caption row, and thin strips
        // in each direction. The widgets are set to their strongest states so every drawing path
        // is exercised.
        const std::pair<int, int> sizes[] = { { 0, 0 }, { 1, 1 }, { 3, 3 }, { 5, 5 }, { 6, 6 }, { 11, 112 }, { 92, 11 }, { 12, 12 }, { 2, 96 }, { 16, 3 } };

        for (const auto& [width, height] : sizes)
        {
            SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
            renderOnBackground (knob, width, height);
            renderOnBackground (button, width, height);
            renderOnBackground (meter, width, height);
            const auto image = renderOnBackground (viz, width, height);
            // The visual's top-left pixel must come out opaque at every size.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
        }

        // The knob points at a local look-and-feel, so it is detached before the scope ends.
        knob.setLookAndFeel (nullptr);
    }
}
