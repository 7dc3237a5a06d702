/*
 * Draws two side-by-side level bars in rounded troughs, splitting the width evenly around a 3 px
 * gap. barProportion maps a linear level to 0..1 on a 60 dB scale, and the same mapping places
 * each peak-hold line. The levels and peaks are public fields, read at paint time.
 */
#include "editor/OutMeter.h"

#include "editor/Palette.h"

#include <cmath>

namespace
{
    constexpr float verticalInset     = 2.0f;
    constexpr float barGap            = 3.0f;
    constexpr float cornerSize        = 2.0f;
    constexpr float floorDb           = -60.0f;
    constexpr float minimumProportion = 0.004f;   // about -59.76 dBFS: nothing worth drawing
    constexpr float peakLineOffset    = 1.0f;     // the line's top edge sits this far above the peak
    constexpr float peakLineHeight    = 1.2f;
    constexpr float peakLineAlpha     = 0.65f;
}

float OutMeter::barProportion (float level) noexcept
{
    // Zero, negative and NaN levels go straight to the floor. A level of 0.1 is -20 dB and maps to
    // 40 / 60 = 0.667; a level of 2.0 is about +6 dB and clamps to 1.
    const auto db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), floorDb) : floorDb;
    return juce::jmin ((db - floorDb) / -floorDb, 1.0f);
}

void OutMeter::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.0f, verticalInset);
    // Splits the width around the gap: 23 px gives two bars of 10 px each.
    const auto barWidth = (area.getWidth() - barGap) / 2.0f;

    auto drawMeterBar = [&g, area] (float x, float width, float level, float peak)
    {
        g.setColour (Palette::panelRaised);
        g.fillRoundedRectangle (x, area.getY(), width, area.getHeight(), cornerSize);

        const auto q = barProportion (level);

        if (q > minimumProportion)
        {
            // The gradient spans the whole trough, so a height always shows the same colour.
            g.setGradientFill ({ Palette::accentDark, x, area.getBottom(), Palette::accent, x, area.getY(), false });
            // The bar fills upwards from the trough's bottom by the proportion of its height.
            g.fillRoundedRectangle (x, area.getBottom() - q * area.getHeight(), width, q * area.getHeight(), cornerSize);
        }

        const auto qp = barProportion (peak);

        if (qp > minimumProportion)
        {
            g.setColour (Palette::text.withAlpha (peakLineAlpha));
            // The line's top edge sits 1 px above the peak's position, and the line is 1.2 px
            // tall.
            g.fillRect (x, area.getBottom() - qp * area.getHeight() - peakLineOffset, width, peakLineHeight);
        }
    };

    drawMeterBar (area.getX(), barWidth, levelLeft, peakLeft);
    drawMeterBar (area.getX() + barWidth + barGap, barWidth, levelRight, peakRight);
}
