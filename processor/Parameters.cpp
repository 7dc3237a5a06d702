#include "processor/Parameters.h"
#include "processor/SonvaleVoiceProcessor.h"

#include <cmath>

juce::String percentText (float value, int)
{
    return juce::String (std::lroundf (value)) + " %";
}

juce::String gainDbText (float value, int)
{
    if (std::abs (value) < 0.05f)
        return "0.0 dB";

    return (value >= 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::AudioProcessorValueTreeState::ParameterLayout SonvaleVoiceProcessor::createLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto percentAttributes = Attributes().withStringFromValueFunction (percentText);
    const auto gainAttributes    = Attributes().withStringFromValueFunction (gainDbText);

    const auto addPercentParameter = [&layout, &percentAttributes] (const char* id, const char* name, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, ParamIDs::versionHint },
                                                                 name,
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                                 defaultValue,
                                                                 percentAttributes));
    };

    addPercentParameter (ParamIDs::echo,    "Echo Removal",  0.0f);
    addPercentParameter (ParamIDs::noise,   "Noise Removal", 0.0f);
    addPercentParameter (ParamIDs::clarity, "Clarity",       0.0f);
    addPercentParameter (ParamIDs::deess,   "De-Ess",        0.0f);
    addPercentParameter (ParamIDs::punch,   "Punch",         0.0f);

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::leveler, ParamIDs::versionHint },
                                                            "Leveler", false));

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParamIDs::out, ParamIDs::versionHint },
                                                             "Output",
                                                             juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f, 1.0f),
                                                             0.0f,
                                                             gainAttributes));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::power, ParamIDs::versionHint },
                                                            "Power", true));

    return layout;
}
