/*
 * Checks the editor's layout at fixed window sizes and across a range of sizes, the limits applied
 * to a stored window size, and two painted frame pixels. Rectangles are read by name through
 * EditorTestAccess::rectangles. Each case resizes one editor and compares against literal
 * rectangles. The stored-size cases set the uiW and uiH properties before the editor is built,
 * then read back both the editor's size and the properties it writes.
 */
#include <gtest/gtest.h>

#include "EditorTestAccess.h"

#include <cmath>
#include <limits>

namespace
{
    using Rect = juce::Rectangle<int>;

    // The expected map uses the same keys as EditorTestAccess::rectangles.
    struct SizeCase
    {
        int width, height;
        std::map<juce::String, Rect> expected;
    };

    // At 1020 x 620 the header takes 48 px at the top and the footer 18 px at the bottom. The 128
    // px control strip sits above the footer. The analyser fills the rest with 10 px side margins
    // and 6 px gaps: 474 - 54 - 6 = 414 px high. At 940 x 540 the right-hand controls move 80 px
    // left, while the left-hand knobs keep their positions.
    const SizeCase sizeCases[] = {
        { 1020, 620, {
            { "headerArea", { 0, 0, 1020, 48 } },        { "footerArea", { 0, 602, 1020, 18 } },
            { "controlStripArea", { 0, 474, 1020, 128 } }, { "analyzerView", { 10, 54, 1000, 414 } },
            { "linkButton", { 808, 602, 200, 18 } },     { "powerButton", { 982, 11, 26, 26 } },
            { "copyButton", { 924, 11, 48, 26 } },       { "abButton", { 888, 11, 30, 26 } },
            { "nextPresetButton", { 850, 11, 24, 26 } }, { "presetLabel", { 700, 12, 150, 24 } },
            { "prevPresetButton", { 676, 11, 24, 26 } }, { "presetsButton", { 596, 11, 74, 26 } },
            { "coreViz", { 906, 488, 100, 100 } },       { "outMeter", { 886, 490, 16, 96 } },
            { "echoKnob", { 14, 482, 92, 112 } },        { "noiseKnob", { 110, 482, 92, 112 } },
            { "clarityKnob", { 206, 482, 92, 112 } },    { "deessKnob", { 302, 482, 92, 112 } },
            { "punchKnob", { 398, 482, 92, 112 } },      { "levelerButton", { 612, 525, 76, 26 } },
            { "outKnob", { 696, 482, 92, 112 } } } },
        { 940, 540, {
            { "headerArea", { 0, 0, 940, 48 } },         { "footerArea", { 0, 522, 940, 18 } },
            { "controlStripArea", { 0, 394, 940, 128 } }, { "analyzerView", { 10, 54, 920, 334 } },
            { "linkButton", { 728, 522, 200, 18 } },     { "powerButton", { 902, 11, 26, 26 } },
            { "copyButton", { 844, 11, 48, 26 } },       { "abButton", { 808, 11, 30, 26 } },
            { "nextPresetButton", { 770, 11, 24, 26 } }, { "presetLabel", { 620, 12, 150, 24 } },
            { "prevPresetButton", { 596, 11, 24, 26 } }, { "presetsButton", { 516, 11, 74, 26 } },
            { "coreViz", { 826, 408, 100, 100 } },       { "outMeter", { 806, 410, 16, 96 } },
            { "echoKnob", { 14, 402, 92, 112 } },        { "noiseKnob", { 110, 402, 92, 112 } },
            { "clarityKnob", { 206, 402, 92, 112 } },    { "deessKnob", { 302, 402, 92, 112 } },
            { "punchKnob", { 398, 402, 92, 112 } },      { "levelerButton", { 532, 445, 76, 26 } },
            { "outKnob", { 616, 402, 92, 112 } } } },
    };

    TEST (EditorLayout, EveryRectangleAtTheDefaultAndMinimumSizes)
    {
        SonvaleVoiceProcessor processor;
        SonvaleVoiceEditor editor (processor);
        EditorTestAccess access (editor);

        for (const auto& c : sizeCases)
        {
            editor.setSize (c.width, c.height);
            // at() throws if a name is absent, which fails the test instead of comparing against a
            // default rectangle.
            const auto actual = access.rectangles();

            for (const auto& [name, rect] : c.expected)
                EXPECT_EQ (actual.at (name), rect) << name << " at " << c.width << " x " << c.height;
        }
    }

    TEST (EditorLayout, OutputKnobKeepsItsDistanceFromTheMeterAtEveryWidth)
    {
        SonvaleVoiceProcessor processor;
        SonvaleVoiceEditor editor (processor);
        EditorTestAccess access (editor);

        for (int width : { 940, 1020, 1333, 1600, 2000 })
        {
            for (int height : { 540, 777, 1200 })
            {
                editor.setSize (width, height);
                const auto r = access.rectangles();

                // The expected spacing stays the same at every size: 98 px from the output knob to
                // the meter, fixed knob sizes, and a 12 px right margin. The analyser takes all
                // extra width and height.
                EXPECT_EQ (r.at ("outMeter").getX() - r.at ("outKnob").getRight(), 98) << width;
                EXPECT_EQ (r.at ("echoKnob").getWidth(), 92);
                EXPECT_EQ (r.at ("outKnob").getHeight(), 112);
                EXPECT_EQ (width - r.at ("powerButton").getRight(), 12);
                EXPECT_EQ (r.at ("analyzerView"), Rect (10, 54, width - 20, height - 206));

                // Every resize stores the window's size on the parameter tree.
                EXPECT_EQ ((int) processor.apvts.state.getProperty (StateIDs::uiW), width);
                EXPECT_EQ ((int) processor.apvts.state.getProperty (StateIDs::uiH), height);
            }
        }
    }

    struct StoredSizeCase { juce::var width, height; int expectedWidth, expectedHeight; const char* what; };

    TEST (EditorLayout, OpensAtTheStoredSizeWithinTheLimits)
    {
        // Missing or non-numeric values fall back to the default 1020 x 620. Numbers are clamped
        // to 940..2000 by 540..1200. Numeric text such as "1300" counts as a number, but an
        // infinite height falls back to 620.
        const StoredSizeCase cases[] = {
            { {},     {},                                      1020, 620,  "no stored size" },
            { 1400,   800,                                     1400, 800,  "stored size" },
            { 10,     5,                                       940,  540,  "too small" },
            { 100000, 99999,                                   2000, 1200, "too large" },
            { "abc",  std::nan (""),                           1020, 620,  "not numbers" },
            { "1300", std::numeric_limits<double>::infinity(), 1300, 620,  "numeric text, infinite" },
        };

        for (const auto& c : cases)
        {
            SonvaleVoiceProcessor processor;
            // A void var in a case means the property is left unset.
            if (! c.width.isVoid())   processor.apvts.state.setProperty (StateIDs::uiW, c.width, nullptr);
            if (! c.height.isVoid())  processor.apvts.state.setProperty (StateIDs::uiH, c.height, nullptr);

            SonvaleVoiceEditor editor (processor);
            EXPECT_EQ (editor.getWidth(), c.expectedWidth) << c.what;
            EXPECT_EQ (editor.getHeight(), c.expectedHeight) << c.what;
            // The editor writes the size it finally chose back to the state, not the stored input.
            EXPECT_EQ ((int) processor.apvts.state.getProperty (StateIDs::uiW), c.expectedWidth) << c.what;
            EXPECT_EQ ((int) processor.apvts.state.getProperty (StateIDs::uiH), c.expectedHeight) << c.what;
        }
    }

    TEST (EditorLayout, PaintsTheFrameAtEverySizeWithinTheLimits)
    {
        SonvaleVoiceProcessor processor;
        SonvaleVoiceEditor editor (processor);

        // The sizes are the minimum, default and maximum windows.
        for (const auto& size : { Rect (0, 0, 940, 540), Rect (0, 0, 1020, 620), Rect (0, 0, 2000, 1200) })
        {
            editor.setSize (size.getWidth(), size.getHeight());
            juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            // Pixel (w - 5, 44) lies inside the 48 px header. Pixel (4, 200) lies in the
            // analyser's 10 px left margin.
            editor.paintEntireComponent (g, false);

            // The header band reaches the right edge; the background shows in the analyser's margin.
            EXPECT_EQ (image.getPixelAt (size.getWidth() - 5, 44).getARGB(), Palette::panel.getARGB());
            EXPECT_EQ (image.getPixelAt (4, 200).getARGB(), Palette::background.getARGB());
        }
    }
}
