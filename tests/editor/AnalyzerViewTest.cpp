/*
 * Tests the analyser view's static geometry and text helpers with exact numbers, then renders a
 * live view off screen. The mapping tests call xOf, yOf, frequencyLabelBox, removalBar and
 * statusText with fixed inputs and need no processor. The fixture builds a processor and two
 * SpectrumAnalysers, fills the processor's scope rings and cleaner state directly, runs the
 * analysers' update, and paints the view into an image. Pixels read from those images show that
 * every pixel is painted and that the painted content follows the data.
 */
#include <gtest/gtest.h>

#include "editor/AnalyzerView.h"
#include "processor/SonvaleVoiceProcessor.h"

#include <random>

namespace
{
    // The same size the editor gives its analyser view at its default 1020 x 620 window, so these
    // pixels match what is drawn there.
    constexpr float gridWidth = 1000.0f;
    constexpr float gridHeight = 414.0f;
    // Allowed error on float geometry; the bar heights scale it by gridHeight.
    constexpr float geometryTolerance = 1.0e-4f;

    //==============================================================================
    TEST (AnalyzerViewMapping, GridAndLabelsFallOnTheirPixels)
    {
        // These pixels fit a logarithmic axis from 20 Hz to 20 kHz, three decades across the
        // width. For example, 1000 Hz is log10 (1000 / 20) / 3 ≈ 0.566 of 1000 px, which truncates
        // to 566. The int cast truncates, so each expected value is the floor of the mapped
        // position.
        const std::pair<double, int> verticals[] = { { 50.0, 132 },   { 100.0, 232 },  { 200.0, 333 },  { 500.0, 465 },
                                                     { 1000.0, 566 }, { 2000.0, 666 }, { 5000.0, 799 }, { 10000.0, 899 } };

        for (const auto& [hz, x] : verticals)
            EXPECT_EQ ((int) AnalyzerView::xOf (hz, gridWidth), x) << hz << " Hz";

        // These fit a linear axis from +12 dB at the top to -78 dB at the bottom, 90 dB over 414
        // px or 4.6 px per dB. For example, 0 dB sits 12 × 4.6 = 55.2 px down (55), and -60 dB
        // sits 72 × 4.6 = 331.2 px down (331).
        const std::pair<float, int> horizontals[] = { { -60.0f, 331 }, { -48.0f, 276 }, { -36.0f, 220 },
                                                      { -24.0f, 165 }, { -12.0f, 110 }, { 0.0f, 55 } };

        for (const auto& [db, y] : horizontals)
            EXPECT_EQ ((int) AnalyzerView::yOf (db, gridHeight), y) << db << " dB";

        // Each label box is 32 x 12 and starts 16 px left of its grid line, so it is centred on
        // the line. For example, 100 Hz maps to 232, giving a box at 216. The box top is at 399,
        // so its bottom is 3 px above the grid's bottom edge.
        const std::pair<double, int> labels[] = { { 100.0, 216 }, { 500.0, 449 }, { 1000.0, 550 }, { 5000.0, 783 }, { 10000.0, 883 } };

        for (const auto& [hz, x] : labels)
            EXPECT_EQ (AnalyzerView::frequencyLabelBox (hz, gridWidth, gridHeight), juce::Rectangle<int> (x, 399, 32, 12)) << hz << " Hz";

        // The ends, and frequencies outside the shown range clamp to them.
        EXPECT_EQ (AnalyzerView::xOf (20.0, gridWidth), 0.0f);
        EXPECT_NEAR (AnalyzerView::xOf (20000.0, gridWidth), gridWidth, geometryTolerance);
        EXPECT_EQ (AnalyzerView::xOf (0.0, gridWidth), 0.0f);
        EXPECT_NEAR (AnalyzerView::xOf (96000.0, gridWidth), gridWidth, geometryTolerance);
        EXPECT_EQ (AnalyzerView::yOf (-78.0f, gridHeight), gridHeight);
        EXPECT_NEAR (AnalyzerView::yOf (12.0f, gridHeight), 0.0f, geometryTolerance);
    }

    struct BarHeightCase
    {
        float reductionDb;
        float heightFraction;   // negative: no bar
    };

    TEST (AnalyzerViewMapping, RemovalBarHeightGrowsTo55PercentAt30dB)
    {
        // No bar is expected below 0.3 dB or for NaN. From 0.3 dB the height grows linearly to 55%
        // of the grid at 30 dB and stays there. For example, 0.3 dB gives 0.3 / 30 × 0.55 =
        // 0.0055, and 60 dB is capped at the 30 dB height.
        const BarHeightCase cases[] = { { 0.0f, -1.0f },     { 0.29f, -1.0f }, { 0.3f, 0.0055f }, { 15.0f, 0.275f },
                                        { 30.0f, 0.55f },    { 60.0f, 0.55f },
                                        { std::numeric_limits<float>::quiet_NaN(), -1.0f } };

        for (const auto& c : cases)
        {
            // Only the reduction varies; band 3 at 48 kHz keeps the horizontal span fixed.
            const auto bar = AnalyzerView::removalBar (3, c.reductionDb, 48000.0, gridWidth, gridHeight);

            if (c.heightFraction < 0.0f)
            {
                EXPECT_FALSE (bar.has_value()) << c.reductionDb << " dB";
            }
            else
            {
                ASSERT_TRUE (bar.has_value()) << c.reductionDb << " dB";
                // Every bar hangs from the top edge of the grid.
                EXPECT_EQ (bar->getY(), 0.0f);
                EXPECT_NEAR (bar->getHeight(), c.heightFraction * gridHeight, geometryTolerance * gridHeight) << c.reductionDb << " dB";
            }
        }
    }

    struct BarSpanCase
    {
        double rate;
        int band;
        double lowHz, highHz;   // the band's edges before clamping to the view's range
    };

    TEST (AnalyzerViewMapping, RemovalBarsSpanTheirCleanerBands)
    {
        // At 48 kHz this is 46.875 Hz, the lower edge expected for band 0.
        constexpr double hz48k = 48000.0 / 1024.0;

        // The cases cover the lowest bands, bands straddling and beyond 20 kHz at 48 kHz, and the
        // bands around 20 kHz at 44.1 kHz, where bands are narrower.
        const BarSpanCase cases[] = { { 48000.0, 0, hz48k, 421.14 }, { 48000.0, 1, 421.14, 795.40 },
                                      { 48000.0, 53, 19883.0, 20257.0 },
                                      { 48000.0, 54, 20210.0, 20585.0 }, { 48000.0, 63, 23578.0, 23953.0 },
                                      { 44100.0, 58, 19987.0, 20331.0 }, { 44100.0, 59, 20331.0, 20675.0 } };

        for (const auto& c : cases)
        {
            const auto bar = AnalyzerView::removalBar (c.band, 10.0f, c.rate, gridWidth, gridHeight);
            ASSERT_TRUE (bar.has_value());

            const auto x1 = AnalyzerView::xOf (c.lowHz, gridWidth);
            // A bar is expected to be at least 1 px wide even when both edges clamp to the same
            // pixel.
            const auto x2 = juce::jmax (AnalyzerView::xOf (c.highHz, gridWidth), x1 + 1.0f);
            EXPECT_NEAR (bar->getX(), x1, 0.05f) << "band " << c.band << " at " << c.rate;
            EXPECT_NEAR (bar->getRight(), x2, 0.05f) << "band " << c.band << " at " << c.rate;
        }

        // Bands starting at or above 20 kHz sit just outside the right edge.
        EXPECT_EQ (AnalyzerView::removalBar (54, 10.0f, 48000.0, gridWidth, gridHeight)->getX(), gridWidth);
        EXPECT_EQ (AnalyzerView::removalBar (59, 10.0f, 44100.0, gridWidth, gridHeight)->getX(), gridWidth);

        // Without a sample rate every edge clamps to 20 Hz: a 1 px strip at the left edge.
        for (auto rate : { 0.0, -48000.0 })
            EXPECT_EQ (*AnalyzerView::removalBar (40, 10.0f, rate, gridWidth, gridHeight),
                       juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 10.0f / 30.0f * 0.55f * gridHeight));
    }

    TEST (AnalyzerViewMapping, StatusTextShowsOneDecimalAndTheLevelersSign)
    {
        // De-ess and compression reductions are always shown with a minus sign. The leveler shows
        // its own sign, with "+" for zero and negative zero. Values are shown to one decimal
        // place; for example, 12.345 is shown as 12.3.
        const std::tuple<float, float, float, const char*> cases[] = {
            { 0.0f, 0.0f, 0.0f, "DE-ESS -0.0 dB   COMP -0.0 dB   LEVELER +0.0 dB" },
            { 1.25f, 6.0f, -2.5f, "DE-ESS -1.2 dB   COMP -6.0 dB   LEVELER -2.5 dB" },
            { 0.04f, 12.345f, 3.0f, "DE-ESS -0.0 dB   COMP -12.3 dB   LEVELER +3.0 dB" },
            { -0.0f, -0.0f, -0.0f, "DE-ESS -0.0 dB   COMP -0.0 dB   LEVELER +0.0 dB" },   // no doubled sign
        };

        for (const auto& [deEss, punch, leveler, expected] : cases)
            EXPECT_EQ (AnalyzerView::statusText (deEss, punch, leveler), juce::String (expected));
    }

    //==============================================================================
    /** A processor, the editor's two analysers and the view on them, rendered off screen. */
    class AnalyzerViewRender : public ::testing::Test
    {
    protected:
        // Overwrites a whole ring with uniform noise in ±amplitude. The fixed seed makes every run
        // draw the same samples.
        void feed (ScopeRing& ring, float amplitude, unsigned seed)
        {
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> noise (-amplitude, amplitude);
            ring.push (ScopeRing::size, [&] (int) { return noise (rng); });
        }

        // Reads the sample rate again on each pass and runs both analysers over the processor's
        // current scope contents.
        void updateAnalysers (int times)
        {
            for (int i = 0; i < times; ++i)
            {
                const auto rate = processor.currentSampleRate.load();
                inputAnalyser.update (processor.inputScope, rate);
                outputAnalyser.update (processor.outputScope, rate);
            }
        }

        // The image starts fully transparent. Any pixel the view leaves unpainted keeps alpha 0,
        // which everyPixelOpaque then reports.
        juce::Image render (int width, int height)
        {
            view.setSize (width, height);
            juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
            return image;
        }

        // Returns false at the first pixel whose alpha is not exactly 255.
        static bool everyPixelOpaque (const juce::Image& image)
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (pixels.getPixelColour (x, y).getAlpha() != 255)
                        return false;

            return true;
        }

        // Members are constructed in declaration order. The processor and both analysers exist
        // before the view that is built from them.
        SonvaleVoiceProcessor processor;
        SpectrumAnalyser inputAnalyser, outputAnalyser;
        AnalyzerView view { processor, &inputAnalyser, &outputAnalyser };
    };

    TEST_F (AnalyzerViewRender, PaintsEveryPixelAtTheSmallestAndLargestSizes)
    {
        EXPECT_TRUE (view.isOpaque());

        // These are the analyser's sizes at the editor's minimum (940 x 540) and maximum (2000 x
        // 1200) windows, each width - 20 by height - 206.
        const std::pair<int, int> sizes[] = { { 920, 334 }, { 1980, 994 } };

        std::vector<juce::Image> silent;

        for (const auto& [w, h] : sizes)
        {
            updateAnalysers (3);
            silent.push_back (render (w, h));
            EXPECT_TRUE (everyPixelOpaque (silent.back())) << "silent at " << w << " x " << h;
        }

        // Loud: signals far above full scale, every cleaner band at its maximum and large status values.
        feed (processor.inputScope, 8.0f, 1);
        feed (processor.outputScope, 8.0f, 2);

        // Sets every cleaner band to a reduction beyond the 30 dB height cap.
        for (auto& r : processor.cleaner.reductionDb)
            r.store (60.0f);

        processor.deEssReductionDb.store (24.0f);
        processor.punchReductionDb.store (30.0f);
        processor.levelerGainDb.store (-10.0f);
        updateAnalysers (30);

        for (size_t i = 0; i < std::size (sizes); ++i)
        {
            // The silent images were pushed in the same order as sizes, so index i pairs each loud
            // render with the silent render of the same size.
            const auto [w, h] = sizes[i];
            const auto loud = render (w, h);
            EXPECT_TRUE (everyPixelOpaque (loud)) << "loud at " << w << " x " << h;

            // The spectra cover the lower middle of the view, where silence shows only background.
            const auto probe = juce::Point<int> (w / 2, h * 3 / 4);
            EXPECT_NE (loud.getPixelAt (probe.x, probe.y), silent[i].getPixelAt (probe.x, probe.y)) << w << " x " << h;
        }
    }

    TEST_F (AnalyzerViewRender, ShowsTheCleanersRemovalOnTheNextPaint)
    {
        constexpr int band = 3;
        constexpr int width = 1000, height = 414;
        // The bar's height is capped at 30 dB, so this is the tallest bar for band 3 at the
        // processor's current rate.
        const auto bar = *AnalyzerView::removalBar (band, 30.0f, processor.currentSampleRate.load(), (float) width, (float) height);
        // Probes 2 px below the top of the grid at the bar's horizontal centre. The bar starts at
        // y 0, so this pixel lies inside it.
        const auto probe = bar.getCentre().withY (2.0f).toInt();

        const auto before = render (width, height);

        processor.cleaner.reductionDb[band].store (30.0f);
        const auto after = render (width, height);

        const auto plain = before.getPixelAt (probe.x, probe.y);
        const auto withBar = after.getPixelAt (probe.x, probe.y);
        EXPECT_GT (withBar.getRed(), plain.getRed() + 40) << "no removal bar drawn at " << probe.toString();

        processor.cleaner.reductionDb[band].store (0.0f);
        // With the reduction back at zero, the next paint is expected to match the bar-free image
        // exactly at the probe.
        EXPECT_EQ (render (width, height).getPixelAt (probe.x, probe.y), plain);
    }
}
