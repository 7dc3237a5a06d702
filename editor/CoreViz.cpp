/*
 * Draws a disc that reacts to three energy values and a phase. Over the filled disc it draws three
 * radial glows from the centre whose size and opacity follow bandEnergy, an arc whose start
 * rotates with phase, an outline, and a centre dot that grows with the summed energy. discRadius
 * and glowRadius are static, so the sizes can be computed without a component. paint only reads
 * the public fields, which are written from outside between repaints.
 */
#include "editor/CoreViz.h"
#include "editor/WrapAngle.h"

#include "editor/Palette.h"

#include <cmath>

namespace
{
    constexpr float discMargin          = 3.0f;
    constexpr float energyGain          = 2.2f;
    constexpr float glowBase            = 0.3f;
    constexpr float glowStep            = 0.22f;
    constexpr float glowRestScale       = 0.85f;
    constexpr float glowEnergyScale     = 0.25f;
    constexpr float glowCentreAlpha     = 0.1f;
    constexpr float glowEnergyAlpha     = 0.5f;
    constexpr float arcInset            = 1.5f;
    constexpr float arcLength           = 1.9f;   // radians
    constexpr float arcAlpha            = 0.55f;
    constexpr float arcWidth            = 1.6f;
    constexpr float outlineAlpha        = 0.16f;
    constexpr float outlineThickness    = 1.0f;
    constexpr float dotEnergyGain       = 0.8f;
    constexpr float dotRadius           = 2.0f;
    constexpr float dotEnergyRadius     = 3.0f;
    constexpr float dotAlpha            = 0.35f;
    constexpr float dotEnergyAlpha      = 0.6f;

    float scaledEnergy (float energy) noexcept
    {
        // Scales the energy by 2.2 and clamps it to 0..1: an energy of 0.2 gives 0.44, and
        // anything from about 0.45 up saturates.
        return juce::jlimit (0.0f, 1.0f, energy * energyGain);
    }

    juce::Rectangle<float> circle (juce::Point<float> centre, float radius) noexcept
    {
        return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
    }
}

float CoreViz::discRadius (float width, float height) noexcept
{
    // The 3 px margin keeps the outline's stroke inside the bounds; a 100 x 80 component gives 40
    // - 3 = 37.
    return juce::jmin (width, height) / 2.0f - discMargin;
}

float CoreViz::glowRadius (int band, float radius, float energy) noexcept
{
    // The base fraction grows by 0.22 per band. At rest (energy 0) band 0 is 0.3 * 0.85 = 0.255 of
    // the radius and band 2 is 0.74 * 0.85 = 0.629. At full energy the factor becomes 1.1, so band
    // 2 reaches 0.814.
    return (glowBase + glowStep * (float) band) * radius * (glowRestScale + glowEnergyScale * scaledEnergy (energy));
}

void CoreViz::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = discRadius (bounds.getWidth(), bounds.getHeight());
    const auto centre = bounds.getCentre();

    g.setColour (Palette::panelRaised);
    g.fillEllipse (circle (centre, radius));

    const juce::Colour glowColours[] = { Palette::accent, Palette::accentDeep, Palette::accentDark };

    // Drawn low, mid, high; each later glow is larger and is painted over the earlier ones with
    // partial alpha.
    for (int band = 0; band < 3; ++band)
    {
        const auto energy = scaledEnergy (bandEnergy[band]);
        const auto glow = glowRadius (band, radius, bandEnergy[band]);
        const auto colour = glowColours[band];

        // The centre alpha runs from 0.1 at rest to 0.6 at full energy, fading to transparent at
        // the glow's radius.
        g.setGradientFill ({ colour.withAlpha (glowCentreAlpha + glowEnergyAlpha * energy), centre,
                             colour.withAlpha (0.0f), { centre.x + glow, centre.y }, true });
        g.fillEllipse (circle (centre, glow));
    }

    const auto start = wrapAngle (phase);

    juce::Path arc;
    // An arc of 1.9 radians, 1.5 px inside the rim, starting at the wrapped phase.
    arc.addCentredArc (centre.x, centre.y, radius - arcInset, radius - arcInset, 0.0f, start, start + arcLength, true);
    g.setColour (Palette::accent.withAlpha (arcAlpha));
    g.strokePath (arc, { arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    g.setColour (Palette::text.withAlpha (outlineAlpha));
    g.drawEllipse (circle (centre, radius), outlineThickness);

    // Sums all three raw energies at a 0.8 gain, so a sum of 1.25 or more saturates; the dot then
    // grows from 2 px to 5 px radius and its alpha from 0.35 to 0.95.
    const auto s = juce::jlimit (0.0f, 1.0f, (bandEnergy[1] + bandEnergy[0] + bandEnergy[2]) * dotEnergyGain);
    g.setColour (juce::Colours::white.withAlpha (dotAlpha + dotEnergyAlpha * s));
    g.fillEllipse (circle (centre, dotRadius + dotEnergyRadius * s));
}
