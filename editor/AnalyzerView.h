#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/SpectrumAnalyser.h"

#include <optional>

class SonvaleVoiceProcessor;

/** The editor's large display: frequency grid and labels, the cleaner's removal per band as
    bars hanging from the top, the input and output spectra, a legend and a status line of the
    de-esser, compressor and leveler.

    It only paints. Every paint reads the processor's display values afresh (relaxed atomic
    loads, never a lock) and the analysers' bands, which the editor's timer updates on the
    same thread; nothing is cached between paints.
*/
class AnalyzerView final : public juce::Component
{
public:
    /** The analysers belong to the editor and must outlive the view. */
    AnalyzerView (SonvaleVoiceProcessor& processor, SpectrumAnalyser* inputAnalyser, SpectrumAnalyser* outputAnalyser);
    ~AnalyzerView() override;

    void paint (juce::Graphics&) override;

    //==============================================================================
    static constexpr double minHz = 20.0;
    static constexpr double maxHz = 20000.0;
    static constexpr float bottomDb = -78.0f;
    static constexpr float topDb = 12.0f;

    /** Log-frequency position: 20 Hz at the left edge, 20 kHz at the right (clamped). */
    static float xOf (double frequencyHz, float width) noexcept;

    /** Level position: bottomDb at the bottom edge, topDb at the top. */
    static float yOf (float db, float height) noexcept;

    /** The box a frequency label is centred in. */
    static juce::Rectangle<int> frequencyLabelBox (double frequencyHz, float width, float height) noexcept;

    /** The bar for one cleaner band's removal at the given rate, hanging from the top edge;
        nothing for removal too small to show. */
    static std::optional<juce::Rectangle<float>> removalBar (int band, float reductionDb, double sampleRate,
                                                             float width, float height) noexcept;

    /** The status line, e.g. "DE-ESS -1.5 dB   COMP -3.0 dB   LEVELER +2.0 dB". */
    static juce::String statusText (float deEssReductionDb, float punchReductionDb, float levelerGainDb);

private:
    juce::Path buildSpectrumPath (const std::array<float, SpectrumAnalyser::numBands>& bandsDb, float height) const;

    SonvaleVoiceProcessor& voiceProcessor;
    SpectrumAnalyser* inputAnalyser;
    SpectrumAnalyser* outputAnalyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerView)
};
