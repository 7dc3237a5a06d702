/*
 * Repaints the whole spectrum display on every paint. It draws a vertical gradient background,
 * log-frequency and dB grid lines, frequency labels, and the cleaner's per-band removal as bars
 * hanging from the top. Over those come the input spectrum as a faint filled shape, the output
 * spectrum filled and outlined, a three-entry legend and a status box at the top right. The static
 * helpers xOf and yOf map hertz and decibels to pixels, and every drawing step goes through them,
 * so the grid, labels, bars and spectra share one coordinate system. removalBar and statusText
 * depend only on their arguments; paint feeds them relaxed loads of the processor's atomics, and
 * skips a spectrum whose analyser pointer is null.
 */
#include "editor/AnalyzerView.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "processor/SonvaleVoiceProcessor.h"

#include <cmath>

namespace
{
    // Each frequency gets a one-pixel vertical line; all lie inside minHz..maxHz, so xOf never
    // clamps them.
    constexpr double gridHz[] = { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };
    // Horizontal lines every 12 dB from -60 to 0, all inside bottomDb..topDb.
    constexpr float gridDb[] = { -60.0f, -48.0f, -36.0f, -24.0f, -12.0f, 0.0f };

    struct FrequencyLabel
    {
        double hz;
        const char* text;
    };

    // Every label frequency is also in gridHz, so each text sits centred on a grid line.
    constexpr FrequencyLabel frequencyLabels[] = { { 100.0, "100" }, { 500.0, "500" }, { 1000.0, "1k" },
                                                   { 5000.0, "5k" }, { 10000.0, "10k" } };
    constexpr int labelWidth = 32;
    constexpr int labelHeight = 12;
    // The label box's top sits 15 px above the bottom edge; with its 12 px height that leaves 3 px
    // below the text.
    constexpr int labelBottomOffset = 15;

    // The cleaner's bands: bins 1 to 512 of its 1024-point frames, spread evenly over 64 bands.
    constexpr int cleanerFrameOrder = 10;
    // Band b starts at bin 1 + b * 511 / 64, so each band covers about 7.98 bins; band 0 runs from
    // bin 1 to about 8.98, and the last band ends exactly at bin 512.
    constexpr double cleanerBinsPerBand = 511.0 / SpectralCleaner::numBands;
    constexpr float minShownRemovalDb = 0.3f;
    // A removal of 30 dB or more fills the bar's maximum of 55% of the view's height; 15 dB gives
    // 27.5%.
    constexpr float fullBarRemovalDb = 30.0f;
    constexpr float maxBarFraction = 0.55f;
    // Keeps the narrow low-frequency bands visible as at least one pixel wide.
    constexpr float minBarWidth = 1.0f;

    // Spectrum points may overshoot the view a little, so the outline's edge stays out of sight.
    constexpr float spectrumOvershootTop = 10.0f;
    constexpr float spectrumOvershootBottom = 2.0f;

    constexpr int legendTop = 8;
    constexpr int legendHeight = 12;
    constexpr int statusRightInset = 330;
    constexpr int statusTextRightInset = 326;
    constexpr int statusTop = 6;
    constexpr int statusBoxWidth = 320;
    constexpr int statusTextWidth = 312;
    constexpr int statusHeight = 18;
    constexpr float statusCornerSize = 4.0f;

    // Relaxed order gives only atomicity; a display that mixes values from slightly different
    // moments is acceptable here.
    float relaxed (const std::atomic<float>& value) noexcept  { return value.load (std::memory_order_relaxed); }

    /** Fixed notation with one decimal; a negative zero prints as 0.0. */
    juce::String oneDecimal (float value)
    {
        return juce::String (value + 0.0f, 1);
    }
}

AnalyzerView::AnalyzerView (SonvaleVoiceProcessor& processor, SpectrumAnalyser* inputAnalyserToShow,
                            SpectrumAnalyser* outputAnalyserToShow)
    : voiceProcessor (processor), inputAnalyser (inputAnalyserToShow), outputAnalyser (outputAnalyserToShow)
{
    // paint fills every pixel with fillAll, which is what lets the view declare itself opaque so
    // the framework need not paint what lies behind it.
    setOpaque (true);
}

AnalyzerView::~AnalyzerView() = default;

//==============================================================================
float AnalyzerView::xOf (double frequencyHz, float width) noexcept
{
    // Written so that a NaN frequency lands on the left edge too.
    const auto f = frequencyHz > minHz ? (frequencyHz < maxHz ? frequencyHz : maxHz) : minHz;
    // The log ratio of f to minHz over the three-decade span: 200 Hz gives log(10) / log(1000) =
    // 1/3 of the width, and 2 kHz gives 2/3.
    return (float) (std::log (f / minHz) / std::log (maxHz / minHz) * width);
}

float AnalyzerView::yOf (float db, float height) noexcept
{
    // Linear in dB over the 90 dB span, with no clamping: -78 dB maps to height, 12 dB to 0, and 0
    // dB at height 300 gives 300 - 78 * 300 / 90 = 40.
    return height + (db - bottomDb) * (0.0f - height) / (topDb - bottomDb);
}

juce::Rectangle<int> AnalyzerView::frequencyLabelBox (double frequencyHz, float width, float height) noexcept
{
    // Centres the box horizontally on the frequency's x, truncated to whole pixels.
    return { (int) xOf (frequencyHz, width) - labelWidth / 2, (int) height - labelBottomOffset, labelWidth, labelHeight };
}

std::optional<juce::Rectangle<float>> AnalyzerView::removalBar (int band, float reductionDb, double sampleRate,
                                                                float width, float height) noexcept
{
    // Written as a negated >= so that a NaN reduction, like one under 0.3 dB, yields no bar.
    if (! (reductionDb >= minShownRemovalDb))
        return std::nullopt;

    // The bin spacing of a 1024-point frame: at 48 kHz one bin is 46.875 Hz.
    const auto binHz = sampleRate * std::exp2 (-cleanerFrameOrder);
    // At 48 kHz band 0 spans bins 1 to 8.98, about 46.9 Hz to 421 Hz; x2 is pushed to at least x1
    // + 1 px.
    const auto x1 = xOf ((1.0 + band * cleanerBinsPerBand) * binHz, width);
    const auto x2 = juce::jmax (xOf ((1.0 + (band + 1) * cleanerBinsPerBand) * binHz, width), x1 + minBarWidth);
    // Proportional to the removal, then capped: at height 200, 6 dB gives 6 / 30 * 0.55 * 200 = 22
    // px, while 40 dB stops at 110 px.
    const auto barHeight = juce::jmin (reductionDb / fullBarRemovalDb * maxBarFraction * height, maxBarFraction * height);

    return juce::Rectangle<float> { x1, 0.0f, x2 - x1, barHeight };
}

juce::String AnalyzerView::statusText (float deEssReductionDb, float punchReductionDb, float levelerGainDb)
{
    // Zero and positive gains get an explicit plus; a negative gain carries its own minus, so -2.0
    // prints as "LEVELER -2.0 dB". The two reductions instead get a literal minus in front, so 1.5
    // passed in prints as "DE-ESS -1.5 dB".
    const auto leveler = levelerGainDb + 0.0f;

    return "DE-ESS -" + oneDecimal (deEssReductionDb)
         + " dB   COMP -" + oneDecimal (punchReductionDb)
         + " dB   LEVELER " + (leveler >= 0.0f ? "+" : "") + oneDecimal (leveler) + " dB";
}

//==============================================================================
void AnalyzerView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A gradient from a slightly brightened panel colour at the top to the background at the
    // bottom; fillAll covers the whole view, as setOpaque requires.
    g.setGradientFill ({ Palette::panel.brighter (0.06f), w / 2.0f, 0.0f, Palette::background, w / 2.0f, h, false });
    g.fillAll();

    g.setColour (Palette::gridLine);

    for (auto hz : gridHz)
        g.drawVerticalLine ((int) xOf (hz, w), 0.0f, h);

    for (auto db : gridDb)
        g.drawHorizontalLine ((int) yOf (db, h), 0.0f, w);

    g.setFont (makeUIFont (10.0f));
    g.setColour (Palette::textDim.withAlpha (0.7f));

    for (const auto& label : frequencyLabels)
        g.drawText (label.text, frequencyLabelBox (label.hz, w, h), juce::Justification::centred, true);

    // Loaded once per paint so that all 64 bars use the same rate.
    const auto sampleRate = voiceProcessor.currentSampleRate.load (std::memory_order_relaxed);

    for (int band = 0; band < SpectralCleaner::numBands; ++band)
    {
        // Each band's reduction is read on its own; bands under the threshold draw nothing.
        if (const auto bar = removalBar (band, relaxed (voiceProcessor.cleaner.reductionDb[(size_t) band]), sampleRate, w, h))
        {
            // Fades from 45% alpha at the top edge to transparent at the bar's bottom.
            g.setGradientFill ({ Palette::warm.withAlpha (0.45f), bar->getX(), 0.0f,
                                 Palette::warm.withAlpha (0.0f), bar->getX(), bar->getHeight(), false });
            g.fillRect (*bar);
        }
    }

    // Drawing order sets the layering: removal bars first, then the input spectrum over them, then
    // the output on top.
    if (inputAnalyser != nullptr)
    {
        g.setColour (Palette::text.withAlpha (0.16f));
        g.fillPath (buildSpectrumPath (inputAnalyser->bandsDb, h));
    }

    if (outputAnalyser != nullptr)
    {
        const auto path = buildSpectrumPath (outputAnalyser->bandsDb, h);
        // The fill is strongest from 20% of the height downwards, fading towards the bottom edge.
        g.setGradientFill ({ Palette::accent.withAlpha (0.3f), 0.0f, 0.2f * h,
                             Palette::accentDark.withAlpha (0.03f), 0.0f, h, false });
        g.fillPath (path);
        g.setColour (Palette::accent.withAlpha (0.85f));
        g.strokePath (path, juce::PathStrokeType (1.4f));
    }

    g.setFont (makeUIFont (9.5f, true).withExtraKerningFactor (0.14f));
    g.setColour (Palette::textDim);
    // The legend entries sit at fixed x positions from the left edge.
    g.drawText ("IN", 14, legendTop, 40, legendHeight, juce::Justification::centredLeft, true);
    g.setColour (Palette::accent);
    g.drawText ("OUT", 44, legendTop, 50, legendHeight, juce::Justification::centredLeft, true);
    g.setColour (Palette::warm);
    g.drawText ("REMOVED", 88, legendTop, 90, legendHeight, juce::Justification::centredLeft, true);

    g.setColour (Palette::background.withAlpha (0.55f));
    // The box is anchored to the right edge: it starts 330 px in from the right and is 320 px
    // wide, so it ends 10 px from the edge. The text area (326 in, 312 wide) leaves 4 px of
    // padding on each side.
    g.fillRoundedRectangle (w - (float) statusRightInset, (float) statusTop, (float) statusBoxWidth, (float) statusHeight,
                            statusCornerSize);
    g.setFont (makeMonoFont (10.0f));
    g.setColour (Palette::textDim.brighter (0.2f));
    // The text is right-justified inside its area and clipped to it if too long.
    g.drawText (statusText (relaxed (voiceProcessor.deEssReductionDb), relaxed (voiceProcessor.punchReductionDb),
                            relaxed (voiceProcessor.levelerGainDb)),
                (int) w - statusTextRightInset, statusTop, statusTextWidth, statusHeight,
                juce::Justification::centredRight, true);
}

// Spreads the bands evenly across the width, band 0 on the left edge and the last band on the
// right, rather than placing them with xOf. The path starts and ends on the bottom edge and is
// closed, so fillPath shades the area under the curve.
juce::Path AnalyzerView::buildSpectrumPath (const std::array<float, SpectrumAnalyser::numBands>& bandsDb, float height) const
{
    const auto w = (float) getWidth();
    juce::Path path;
    path.startNewSubPath (0.0f, height);

    for (int i = 0; i < SpectrumAnalyser::numBands; ++i)
    {
        // With N bands the points are w / (N - 1) apart.
        const auto x = w * (float) i / (float) (SpectrumAnalyser::numBands - 1);
        // Clamps each point to between 10 px above the top and 2 px below the bottom, so the
        // outline's stroke at either extreme stays out of view.
        const auto y = juce::jlimit (-spectrumOvershootTop, height + spectrumOvershootBottom, yOf (bandsDb[(size_t) i], height));
        path.lineTo (x, y);
    }

    // Drops back to the bottom-right corner so the closed shape runs along the bottom edge.
    path.lineTo (w, height);
    path.closeSubPath();
    return path;
}
