/*
 * Builds the plug-in window, binds its knobs and toggles to the processor's parameter store, and
 * restores the preset and window size from state properties that any saved project may have set. A
 * 30 Hz timer polls the processor's scope rings and atomic levels to drive the two analysers, the
 * output meter, the core visual and the header logo's pulse and angle. resized() lays out the
 * header, analyser, control strip and footer from fixed pixel sizes and writes the size back to
 * the state. The preset buttons and the popup menu all go through applyPreset, which also stores
 * the chosen index and name.
 */
#include "editor/SonvaleVoiceEditor.h"
#include "editor/FactoryPresets.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/WindowVisibility.h"
#include "editor/WrapAngle.h"

#include <cmath>

namespace
{
    // Timer tick constants: meter fall and peak hold per tick, pulse gain, rotation per tick.
    constexpr float meterFallPerTick = 0.82f;
    // At 30 ticks a second the level keeps 0.82^30, about 0.3 %, of a peak after one second, while
    // the peak hold keeps 0.995^30, about 86 %.
    constexpr float peakFallPerTick = 0.995f;
    constexpr float pulseGain = 1.2f;
    // Per tick, the logo turns 0.025 rad when silent and 0.145 rad at full pulse, about 0.75 and
    // 4.35 rad per second.
    constexpr float logoTurnAtFullPulse = 0.12f;
    constexpr float logoTurnIdle = 0.025f;
    // With an output RMS of 0.4, the core phase advances 0.4 * 0.25 + 0.02 = 0.12 rad per tick.
    constexpr float corePhasePerRms = 0.25f;
    constexpr float corePhaseIdle = 0.02f;

    // Layout, in pixels.
    constexpr int headerHeight = 48;
    constexpr int footerHeight = 18;
    constexpr int controlStripHeight = 128;

    /** A stored number, or the fallback when the property is missing, not numeric or not finite. */
    double readNumber (const juce::var& value, double fallback)
    {
        auto number = fallback;

        // A bool reads as 1 or 0, so a stored true becomes 1.0.
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        {
            number = (double) value;
        }
        else if (value.isString())
        {
            const auto text = value.toString().trim();

            // The character check turns away any text with other letters, such as "inf" or "nan".
            // Text that passes still goes through the finiteness check below.
            if (text.isNotEmpty() && text.containsOnly ("0123456789+-.eE"))
                number = text.getDoubleValue();
        }

        // A var that holds an infinite or NaN double returns the fallback here, and so does text
        // that parses to one.
        return std::isfinite (number) ? number : fallback;
    }

    float textWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        // Whitespace is counted, so a trailing space in the text widens the result. The header
        // relies on this to place the word after it.
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    juce::String websiteDisplayText()
    {
        // The link shows only the domain of the website URL. Clicking it opens the full URL given
        // to the button.
        return juce::URL (SONVALE_WEBSITE).getDomain();
    }
}

//==============================================================================
SonvaleVoiceEditor::SonvaleVoiceEditor (SonvaleVoiceProcessor& p)
    : AudioProcessorEditor (p),
      voiceProcessor (p),
      linkButton (websiteDisplayText(), juce::URL (SONVALE_WEBSITE))
{
    auto& apvts = voiceProcessor.apvts;

    // Setting the look-and-feel before any child is added lets each child pick it up as it joins.
    setLookAndFeel (&energyLookAndFeel);
    tooltipWindow.setColour (juce::TooltipWindow::textColourId, Palette::text);

    analyzerView.setOpaque (true);
    addAndMakeVisible (analyzerView);

    const auto attachKnob = [this, &apvts] (LabeledKnob& knob, const char* parameterID)
    {
        addAndMakeVisible (knob);
        // Each attachment keeps its slider and parameter in step both ways. The vector is declared
        // after the knobs, so every attachment is destroyed before its slider.
        sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, parameterID, knob.slider));
    };

    attachKnob (echoKnob,    ParamIDs::echo);
    attachKnob (noiseKnob,   ParamIDs::noise);
    attachKnob (clarityKnob, ParamIDs::clarity);
    attachKnob (deessKnob,   ParamIDs::deess);
    attachKnob (punchKnob,   ParamIDs::punch);
    attachKnob (outKnob,     ParamIDs::out);

    echoKnob.slider.setTooltip ("Removes room echo and reverb tails from the voice");
    noiseKnob.slider.setTooltip ("Adaptive noise reduction: hiss, hum, room tone");
    clarityKnob.slider.setTooltip ("Voice EQ macro: low-cut, mud cut, presence and air");
    deessKnob.slider.setTooltip ("Tames harsh S sounds automatically");
    punchKnob.slider.setTooltip ("Broadcast compression: consistent, up-front voice");
    outKnob.slider.setTooltip ("Output trim (a gentle safety limiter always protects you)");

    levelerButton.setClickingTogglesState (true);
    levelerButton.setTooltip ("Slow automatic gain ride toward podcast loudness (-20 dBFS RMS)");
    levelerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, ParamIDs::leveler, levelerButton);
    addAndMakeVisible (levelerButton);

    presetsButton.setTooltip ("Factory presets");
    presetsButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (presetsButton);

    presetLabel.setFont (makeMonoFont (10.5f));
    presetLabel.setJustificationType (juce::Justification::centred);
    presetLabel.setColour (juce::Label::textColourId, Palette::accent.brighter (0.3f));
    presetLabel.setColour (juce::Label::backgroundColourId, Palette::panelRaised);

    {
        const auto& presets = getFactoryPresets();
        const auto lastIndex = (int) presets.size() - 1;
        const auto storedIndex = readNumber (voiceProcessor.getStateProperty (StateIDs::presetIdx), 0.0);
        // The stored index is clamped and then truncated. With five presets, a stored 7.9 becomes
        // 4, 2.7 becomes 2, and -3 becomes 0.
        currentPreset = (int) juce::jlimit (0.0, (double) lastIndex, storedIndex);

        const auto storedName = voiceProcessor.getStateProperty (StateIDs::presetName);
        // A name that is not text (missing, or a number, which might not even convert) is the table's.
        const auto name = storedName.isString() ? storedName.toString() : juce::String (presets[(size_t) currentPreset].name);
        presetLabel.setText (name, juce::dontSendNotification);
    }
    addAndMakeVisible (presetLabel);

    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);

    abButton.setTooltip ("Toggle A/B snapshot");
    // The A/B label starts from the processor's flag, not from the button's default text.
    abButton.setButtonText (voiceProcessor.isB.load() ? "B" : "A");
    abButton.onClick = [this]
    {
        voiceProcessor.toggleAB();
        // The flag is read again after the toggle, so the label shows the slot the processor
        // actually chose.
        abButton.setButtonText (voiceProcessor.isB.load() ? "B" : "A");
    };
    addAndMakeVisible (abButton);

    copyButton.setTooltip ("Copy current settings to the other slot");
    copyButton.onClick = [this] { voiceProcessor.copyToOtherSlot(); };
    addAndMakeVisible (copyButton);

    powerButton.setClickingTogglesState (true);
    powerButton.setTooltip ("Bypass");
    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, ParamIDs::power, powerButton);
    addAndMakeVisible (powerButton);

    linkButton.setFont (makeUIFont (10.0f), false, juce::Justification::centredRight);
    linkButton.setColour (juce::HyperlinkButton::textColourId, Palette::accent.withAlpha (0.78f));
    addAndMakeVisible (linkButton);

    addAndMakeVisible (outMeter);
    addAndMakeVisible (coreViz);

    // The stored size comes from a saved project, which anything may have written: read it as
    // numbers and keep it inside the limits. Read it before the limits resize the window,
    // since every resize stores the window's size.
    const auto width  = juce::jlimit ((double) minWidth,  (double) maxWidth,  readNumber (voiceProcessor.getStateProperty (StateIDs::uiW), defaultWidth));
    const auto height = juce::jlimit ((double) minHeight, (double) maxHeight, readNumber (voiceProcessor.getStateProperty (StateIDs::uiH), defaultHeight));

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // A stored 3000 by 400 opens as 2000 by 540. A missing or non-numeric size opens at 1020 by
    // 620.
    setSize ((int) width, (int) height);

    // The timer starts last, so the first tick finds every component attached.
    startTimerHz (timerHz);
}

SonvaleVoiceEditor::~SonvaleVoiceEditor()
{
    // This clears the pointer before the member look-and-feel is destroyed, so no component is
    // left pointing at it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void SonvaleVoiceEditor::setStoredProperty (const juce::Identifier& name, const juce::var& value)
{
    // The constructor and resized() route every persisted value through this one call.
    voiceProcessor.setStateProperty (name, value);
}

void SonvaleVoiceEditor::timerCallback()
{
    // A host may keep the editor while its window is closed, and the window system may paint
    // an unmapped window anyway: until it can be seen again a tick only asks. The first tick
    // after that analyses the newest audio and the display carries on from where it stopped.
    if (! WindowVisibility::canBeSeen (*this))
        return;

    const auto sampleRate = voiceProcessor.currentSampleRate.load (std::memory_order_relaxed);
    // A sample rate of 0 or below leaves both analysers unchanged.
    inputAnalyser.update (voiceProcessor.inputScope, sampleRate);
    outputAnalyser.update (voiceProcessor.outputScope, sampleRate);
    analyzerView.repaint();

    // The core visual's three bands are taken from the output analyser only.
    coreViz.bandEnergy[0] = outputAnalyser.lowEnergy;
    coreViz.bandEnergy[1] = outputAnalyser.midEnergy;
    coreViz.bandEnergy[2] = outputAnalyser.highEnergy;

    // A non-finite level from the audio side must not turn the animation into NaN for good.
    const auto rms = voiceProcessor.outputRms.load (std::memory_order_relaxed);
    const auto finiteRms = std::isfinite (rms) ? rms : 0.0f;
    coreViz.phase = wrapAngle ((finiteRms * corePhasePerRms + corePhaseIdle) + coreViz.phase);
    coreViz.repaint();

    const auto peakLeft  = voiceProcessor.outputPeakLeft.load (std::memory_order_relaxed);
    const auto peakRight = voiceProcessor.outputPeakRight.load (std::memory_order_relaxed);
    // The level jumps at once to a higher peak and otherwise falls by the factor. A 1.0 peak
    // followed by silence reads 0.82, then 0.67, then 0.55.
    outMeter.levelLeft  = juce::jmax (outMeter.levelLeft * meterFallPerTick, peakLeft);
    outMeter.levelRight = juce::jmax (outMeter.levelRight * meterFallPerTick, peakRight);
    // Each peak hold is compared with the level just updated, so it never sits below that level.
    outMeter.peakLeft   = juce::jmax (outMeter.peakLeft * peakFallPerTick, outMeter.levelLeft);
    outMeter.peakRight  = juce::jmax (outMeter.peakRight * peakFallPerTick, outMeter.levelRight);
    outMeter.repaint();

    // With low 0.3 and mid 0.2, the pulse is 0.6. A sum of 0.834 or more saturates at 1.
    const auto energy = (outputAnalyser.midEnergy + outputAnalyser.lowEnergy) * pulseGain;
    pulse = std::isfinite (energy) ? juce::jlimit (0.0f, 1.0f, energy) : 0.0f;
    logoAngle = wrapAngle ((pulse * logoTurnAtFullPulse + logoTurnIdle) + logoAngle);
    // Only the header is repainted, since the logo is the only thing there that moves.
    repaint (headerArea);

    const juce::String abText (voiceProcessor.isB.load() ? "B" : "A");
    // The label follows the processor's flag even when the slot changes without this button. Text
    // is set only on a change, which avoids needless repaints.
    if (abButton.getButtonText() != abText)
        abButton.setButtonText (abText);
}

//==============================================================================
void SonvaleVoiceEditor::applyPreset (int index)
{
    const auto& presets = getFactoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    // Parameters a preset leaves out would otherwise keep their last values. Resetting first makes
    // each preset give the same result from any starting state.
    for (auto* parameter : voiceProcessor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    const auto& preset = presets[(size_t) index];

    // Preset values are in parameter units and are converted to the normalised range. An ID that
    // is not in the store is skipped.
    for (const auto& [parameterID, value] : preset.values)
        if (auto* parameter = voiceProcessor.apvts.getParameter (parameterID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    currentPreset = index;
    presetLabel.setText (preset.name, juce::dontSendNotification);
    setStoredProperty (StateIDs::presetIdx, index);
    // Both the index and the name are stored, so the label reopens with this name.
    setStoredProperty (StateIDs::presetName, juce::String (preset.name));
}

void SonvaleVoiceEditor::stepPreset (int delta)
{
    const auto n = (int) getFactoryPresets().size();
    // Adding n keeps the sum positive before the modulo. With five presets, stepping back from 0
    // gives 4, and stepping forward from 4 gives 0.
    applyPreset ((currentPreset + delta + n) % n);
}

void SonvaleVoiceEditor::showPresetMenu()
{
    const auto& presets = getFactoryPresets();
    juce::PopupMenu menu;

    // A menu shown asynchronously takes no look-and-feel from its target, so give it ours.
    menu.setLookAndFeel (&energyLookAndFeel);

    for (int i = 0; i < (int) presets.size(); ++i)
        menu.addItem (i + 1, presets[(size_t) i].name, true, i == currentPreset);

    // The menu outlives this call and may outlive the window: the callback checks the editor still exists.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                        [safeThis = juce::Component::SafePointer<SonvaleVoiceEditor> (this)] (int result)
                        {
                            if (safeThis != nullptr && result > 0)
                                safeThis->applyPreset (result - 1);
                        });
}

//==============================================================================
void SonvaleVoiceEditor::resized()
{
    auto area = getLocalBounds();

    // The header is cut from the top, the footer from the bottom, and the strip from just above
    // the footer. The analyser takes what is left. At 1020 by 620 that leaves 426 px, or 414 after
    // the inset.
    headerArea = area.removeFromTop (headerHeight);
    footerArea = area.removeFromBottom (footerHeight);
    controlStripArea = area.removeFromBottom (controlStripHeight);
    analyzerView.setBounds (area.reduced (10, 6));

    {
        auto footer = footerArea;
        footer.removeFromRight (12);
        linkButton.setBounds (footer.removeFromRight (200));
    }

    // The header controls are placed from right to left, so the power button always stays at the
    // right edge.
    auto header = headerArea.reduced (12, 11);
    powerButton.setBounds (header.removeFromRight (26));
    header.removeFromRight (10);
    copyButton.setBounds (header.removeFromRight (48));
    header.removeFromRight (6);
    abButton.setBounds (header.removeFromRight (30));
    header.removeFromRight (14);
    nextPresetButton.setBounds (header.removeFromRight (24));
    presetLabel.setBounds (header.removeFromRight (150).reduced (0, 1));
    prevPresetButton.setBounds (header.removeFromRight (24));
    header.removeFromRight (6);
    presetsButton.setBounds (header.removeFromRight (74));

    auto strip = controlStripArea.reduced (14, 8);
    {
        const auto corePiece = strip.removeFromRight (100);
        // The strip is 112 px tall after its inset, so the core visual is a 100 px square at any
        // window size.
        const auto side = juce::jmin (corePiece.getWidth(), corePiece.getHeight());
        coreViz.setBounds (corePiece.withSizeKeepingCentre (side, side));
    }
    strip.removeFromRight (4);
    outMeter.setBounds (strip.removeFromRight (16).reduced (0, 8));
    strip.removeFromRight (8);

    // The five knobs and their gaps take 480 px from the left.
    for (auto* knob : { &echoKnob, &noiseKnob, &clarityKnob, &deessKnob, &punchKnob })
    {
        knob->setBounds (strip.removeFromLeft (92));
        strip.removeFromLeft (4);
    }

    // The spacer keeps the output knob a fixed distance left of the meter at every width.
    const auto remaining = strip.getWidth();
    // At 1020 wide, 384 px remain and the spacer is 198 - 80 = 118. At 940 wide, 304 px remain and
    // the spacer is 38. Either way, 90 px are left between the output knob and the meter's gap.
    // Once remaining drops below 194, that distance shrinks.
    strip.removeFromLeft (juce::jmin (remaining, juce::jmax (8, remaining - 186) - 80));
    levelerButton.setBounds (strip.removeFromLeft (76).withSizeKeepingCentre (76, 26));
    strip.removeFromLeft (8);
    outKnob.setBounds (strip.removeFromLeft (92));

    // Every resize stores the size, which is why the constructor reads the stored size before
    // setting resize limits.
    setStoredProperty (StateIDs::uiW, getWidth());
    setStoredProperty (StateIDs::uiH, getHeight());
}

//==============================================================================
void SonvaleVoiceEditor::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();

    g.fillAll (Palette::background);

    g.setColour (Palette::panel);
    g.fillRect (headerArea);
    g.setColour (Palette::divider);
    // The divider uses the header's last pixel row, so it stays inside the header fill.
    g.drawHorizontalLine (headerArea.getBottom() - 1, 0.0f, width);

    paintHeaderBrand (g);

    g.setColour (Palette::panel);
    g.fillRect (controlStripArea);
    g.setColour (Palette::divider);
    g.drawHorizontalLine (controlStripArea.getY(), 0.0f, width);
    g.setColour (Palette::gridLine);
    g.drawHorizontalLine (footerArea.getY(), 0.0f, width);

    g.setFont (makeMonoFont (8.5f));
    g.setColour (Palette::textDim.withAlpha (0.55f));
    // The version macro is appended to the label at build time.
    g.drawText (juce::String ("SONVALE VOICE v") + SONVALE_VERSION_STRING,
                footerArea.withTrimmedLeft (14),
                juce::Justification::centredLeft, true);
}

void SonvaleVoiceEditor::paintHeaderBrand (juce::Graphics& g)
{
    constexpr float markX = 30.0f;
    constexpr int wordX = 52;

    const auto hy = headerArea.getY();
    const auto hh = headerArea.getHeight();
    // With the default 48 px header, the mark is centred at y = 24.
    const auto cy = (float) (hy + hh / 2);
    const auto p = pulse;

    // Halo.
    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha (0.2f + 0.3f * p), markX, cy,
                                             Palette::accent.withAlpha (0.0f), 47.0f + 7.0f * p, cy, true));
    // The halo disc has radius 24 around the mark. Its radial gradient fades out at 17 px when
    // silent and at 24 px at full pulse.
    g.fillEllipse (6.0f, cy - 24.0f, 48.0f, 48.0f);

    // Three turning arcs.
    const juce::Colour arcColours[] = { Palette::accent, Palette::accentDeep, Palette::accentDark };
    for (int i = 0; i < 3; ++i)
    {
        // The three arcs start 2π/3 apart, each spans 1.45 rad, and all turn together by the
        // wrapped logo angle.
        const auto start = (float) i * 6.2831855f / 3.0f + logoAngle;
        juce::Path arc;
        arc.addCentredArc (markX, cy, 11.0f, 11.0f, 0.0f, start, start + 1.45f, true);
        g.setColour (arcColours[i].withAlpha (0.9f));
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Ring and core dot.
    g.setColour (Palette::text.withAlpha (0.25f));
    g.drawEllipse (23.5f, cy - 6.5f, 13.0f, 13.0f, 1.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f), markX, cy,
                                             Palette::accent.withAlpha (0.0f), 35.5f + 2.0f * p, cy, true));
    // The core dot grows from radius 4 to 6 with the pulse, and its gradient edge moves from 5.5
    // to 7.5 px.
    const auto r = 4.0f + 2.0f * p;
    g.fillEllipse (markX - r, cy - r, 2.0f * r, 2.0f * r);

    // Word mark: "SONVALE" plain, "VOICE" with a glow and a gradient.
    const auto wordFont = makeUIFont (19.0f, true).withExtraKerningFactor (0.12f);
    // The trailing space is measured on purpose, so the second word starts one space past the
    // first.
    const auto w1 = textWidth (wordFont, "SONVALE ");
    g.setFont (wordFont);
    g.setColour (Palette::text);
    g.drawText ("SONVALE", wordX, hy + 5, 400, 22, juce::Justification::centredLeft, true);

    const auto w2 = textWidth (wordFont, "VOICE");
    const auto xV = (float) wordX + w1;

    g.setColour (Palette::accent.withAlpha (0.1f + 0.18f * p));
    // The glow copies are drawn first, offset 1.5 px in four directions, and the gradient-filled
    // word is drawn over them.
    const std::pair<float, float> glowOffsets[] = { { -1.5f, 0.0f }, { 1.5f, 0.0f }, { 0.0f, -1.5f }, { 0.0f, 1.5f } };
    for (const auto& [dx, dy] : glowOffsets)
        g.drawText ("VOICE", (int) (xV + dx), hy + 5 + (int) dy, 400, 22, juce::Justification::centredLeft, true);

    juce::ColourGradient voiceFill (Palette::accent, xV, 0.0f, Palette::accentDark, xV + w2, 0.0f, false);
    // The middle colour stop at 0.55 sits between the two end colours.
    voiceFill.addColour (0.55, Palette::accentDeep);
    g.setGradientFill (voiceFill);
    g.drawText ("VOICE", (int) xV, hy + 5, 400, 22, juce::Justification::centredLeft, true);

    // Underline that breathes with the pulse.
    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha (0.55f), (float) wordX, 0.0f,
                                             Palette::accentDark.withAlpha (0.1f), (float) wordX + w1 + w2, 0.0f, false));
    // The underline spans 35 % of both words when silent and all of them at pulse 1.
    g.fillRoundedRectangle ((float) wordX, (float) (hy + 28), (0.35f + 0.65f * p) * (w1 + w2), 1.6f, 0.8f);

    // Credits.
    const auto creditFont = makeUIFont (10.5f, true).withExtraKerningFactor (0.22f);
    g.setFont (creditFont);
    // The credits start 24 px after the end of the word mark, since the word mark itself starts at
    // x = 52.
    const auto xc = (int) (w1 + w2) + 76;
    // The two trailing spaces set the gap between the two parts of the credit line.
    const auto w3 = textWidth (creditFont, "VIDIVIV OZIROVO  ");

    g.setColour (Palette::textDim.brighter (0.15f));
    g.drawText ("VIDIVIV OZIROVO", xc, hy, 320, hh, juce::Justification::centredLeft, true);
    g.setColour (Palette::accent.withAlpha (0.92f));
    g.drawText ("x  DOMIRAN LABS", xc + (int) w3, hy, 320, hh, juce::Justification::centredLeft, true);
}
