#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/AnalyzerView.h"
#include "editor/CoreViz.h"
#include "editor/EnergyLookAndFeel.h"
#include "editor/IconButton.h"
#include "editor/LabeledKnob.h"
#include "editor/OutMeter.h"
#include "editor/Palette.h"
#include "editor/SpectrumAnalyser.h"
#include "processor/SonvaleVoiceProcessor.h"

#include <memory>
#include <vector>

/** The plug-in's window: six knobs, the LEVELER and power toggles, factory presets, A/B and
    COPY, the analyser, the output meter and the core visual.

    Everything it shows is polled by a 30 Hz timer from values the processor publishes; it
    changes the processor only through the parameter store, the processor's state-property
    writer and the two A/B calls. Its window size and preset live on the parameter tree, so
    they are saved with the host's project.
*/
class SonvaleVoiceEditor final : public juce::AudioProcessorEditor,
                                 private juce::Timer
{
public:
    explicit SonvaleVoiceEditor (SonvaleVoiceProcessor&);
    ~SonvaleVoiceEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Resets every parameter to its default, then applies the preset's values; an index
        outside the table is ignored. */
    void applyPreset (int index);

    static constexpr int defaultWidth = 1020;
    static constexpr int defaultHeight = 620;
    static constexpr int minWidth = 940;
    static constexpr int minHeight = 540;
    static constexpr int maxWidth = 2000;
    static constexpr int maxHeight = 1200;
    static constexpr int timerHz = 30;

private:
    friend struct EditorTestAccess;

    void timerCallback() override;
    void paintHeaderBrand (juce::Graphics&);
    void showPresetMenu();
    void stepPreset (int delta);
    void setStoredProperty (const juce::Identifier& name, const juce::var& value);

    SonvaleVoiceProcessor& voiceProcessor;

    EnergyLookAndFeel energyLookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 500 };

    SpectrumAnalyser inputAnalyser;
    SpectrumAnalyser outputAnalyser;
    AnalyzerView analyzerView { voiceProcessor, &inputAnalyser, &outputAnalyser };

    LabeledKnob echoKnob    { "Echo",    Palette::accent };
    LabeledKnob noiseKnob   { "Noise",   Palette::accentDeep };
    LabeledKnob clarityKnob { "Clarity", Palette::accent };
    LabeledKnob deessKnob   { "De-Ess",  Palette::accentDeep };
    LabeledKnob punchKnob   { "Punch",   Palette::warm };
    LabeledKnob outKnob     { "Output",  Palette::text };

    juce::TextButton levelerButton    { "LEVELER" };
    juce::TextButton presetsButton    { "PRESETS" };
    juce::TextButton abButton         { "A" };
    juce::TextButton copyButton       { "COPY" };
    juce::TextButton prevPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::Label presetLabel;
    int currentPreset = 0;

    IconButton powerButton { {}, Palette::accent, IconButton::powerGlyph };
    juce::HyperlinkButton linkButton;
    OutMeter outMeter;
    CoreViz coreViz;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> levelerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;

    juce::Rectangle<int> headerArea, controlStripArea, footerArea;
    float pulse = 0.0f;
    float logoAngle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonvaleVoiceEditor)
};
