/*
 * Wraps a reference to one editor and forwards to its child components, timer callback and display
 * fields. Tests can then drive clicks and ticks synchronously and read layout and state without
 * going through a window or the message loop. Every member works on the same referenced editor.
 */
#pragma once

#include "editor/SonvaleVoiceEditor.h"

#include <map>

/** Reaches the editor's private children and display state for tests. */
struct EditorTestAccess
{
    // Holds only a reference, so the editor must outlive this object.
    explicit EditorTestAccess (SonvaleVoiceEditor& e) : editor (e) {}

    // Runs one display-timer step synchronously on the calling thread.
    void tick()                                   { editor.timerCallback(); }
    int currentPreset() const                     { return editor.currentPreset; }
    juce::String presetLabelText() const          { return editor.presetLabel.getText(); }
    juce::String abText() const                   { return editor.abButton.getButtonText(); }
    float pulse() const                           { return editor.pulse; }
    float logoAngle() const                       { return editor.logoAngle; }
    // Writes the angle directly, bypassing whatever the timer would set.
    void setLogoAngle (float a)                   { editor.logoAngle = a; }
    OutMeter& meter()                             { return editor.outMeter; }
    CoreViz& coreViz()                            { return editor.coreViz; }
    SpectrumAnalyser& inputAnalyser()             { return editor.inputAnalyser; }
    SpectrumAnalyser& outputAnalyser()            { return editor.outputAnalyser; }

    // A click runs the button's handler at once (the framework's own click is asynchronous).
    void clickAB()                                { editor.abButton.onClick(); }
    // Calls the std::function directly; if a handler were empty this would throw
    // std::bad_function_call.
    void clickCopy()                              { editor.copyButton.onClick(); }
    void clickPrevious()                          { editor.prevPresetButton.onClick(); }
    void clickNext()                              { editor.nextPresetButton.onClick(); }
    void showPresetMenu()                         { editor.showPresetMenu(); }

    juce::Button& levelerButton()                 { return editor.levelerButton; }
    juce::Button& powerButton()                   { return editor.powerButton; }
    juce::Slider& echoSlider()                    { return editor.echoKnob.slider; }
    juce::Slider& outSlider()                     { return editor.outKnob.slider; }

    /** Every laid-out rectangle by name, in editor coordinates. */
    std::map<juce::String, juce::Rectangle<int>> rectangles() const
    {
        // Areas are the editor's stored rectangles, and the rest are child bounds. Because each
        // child's parent is the editor, all of them share editor coordinates. The keys are the
        // names the layout tests look up.
        return {
            { "headerArea", editor.headerArea },             { "footerArea", editor.footerArea },
            { "controlStripArea", editor.controlStripArea }, { "analyzerView", editor.analyzerView.getBounds() },
            { "linkButton", editor.linkButton.getBounds() }, { "powerButton", editor.powerButton.getBounds() },
            { "copyButton", editor.copyButton.getBounds() }, { "abButton", editor.abButton.getBounds() },
            { "nextPresetButton", editor.nextPresetButton.getBounds() }, { "presetLabel", editor.presetLabel.getBounds() },
            { "prevPresetButton", editor.prevPresetButton.getBounds() }, { "presetsButton", editor.presetsButton.getBounds() },
            { "coreViz", editor.coreViz.getBounds() },       { "outMeter", editor.outMeter.getBounds() },
            { "echoKnob", editor.echoKnob.getBounds() },     { "noiseKnob", editor.noiseKnob.getBounds() },
            { "clarityKnob", editor.clarityKnob.getBounds() }, { "deessKnob", editor.deessKnob.getBounds() },
            { "punchKnob", editor.punchKnob.getBounds() },   { "levelerButton", editor.levelerButton.getBounds() },
            { "outKnob", editor.outKnob.getBounds() },
        };
    }

    // A reference member makes the struct copyable but not assignable.
    SonvaleVoiceEditor& editor;
};
