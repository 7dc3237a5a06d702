/*
 * Builds the plugin's parameter layout and the text hosts show for its values. Five percent
 * parameters run from 0 to 100 in 0.1 steps, and the output gain runs from -24 to +24 dB in 0.01
 * steps. Two switches follow: Leveler starts off and Power starts on. Every float parameter snaps
 * through makeRange, which also turns a NaN into that parameter's default.
 */
#include "processor/Parameters.h"
#include "processor/SonvaleVoiceProcessor.h"

#include <cmath>

juce::String percentText (float value, int)
{
    // lroundf rounds half away from zero, so 12.5 shows as 13 and 99.6 as 100; the length limit is
    // not used.
    return juce::String (std::lroundf (value)) + " %";
}

juce::String gainDbText (float value, int)
{
    // Catches values such as -0.04 that would otherwise print as -0.0 or +0.0.
    if (std::abs (value) < 0.05f)
        return "0.0 dB";

    // Negative values bring their own minus sign, so only the plus is added: 6 gives "+6.0 dB" and
    // -3 gives "-3.0 dB".
    return (value >= 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

namespace
{
    /** The framework's linear range with its usual snapping to the interval, except that a
        value that is not a number (from a host or a saved state) snaps to the parameter's
        default instead of passing straight through to the audio thread. */
    juce::NormalisableRange<float> makeRange (float start, float end, float interval, float defaultValue)
    {
        // The empty conversion functions keep the mapping linear; only the snapping is replaced.
        juce::NormalisableRange<float> range (start, end, {}, {},
                                              [interval, defaultValue] (float low, float high, float v)
                                              {
                                                  if (std::isnan (v))
                                                      return defaultValue;

                                                  // Rounds to the nearest step counted from low: with
                                                  // low 0 and a step of 0.1, 12.34 becomes 12.3.
                                                  v = low + interval * std::floor ((v - low) / interval + 0.5f);
                                                  // A range whose high is not above low collapses to
                                                  // low.
                                                  return (v <= low || high <= low) ? low : (v >= high ? high : v);
                                              });
        // The constructor was given no step, so it is stored here as well.
        range.interval = interval;
        return range;
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout SonvaleVoiceProcessor::createLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    constexpr float outDefaultDb = 0.0f;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto percentAttributes = Attributes().withStringFromValueFunction (percentText);
    const auto gainAttributes    = Attributes().withStringFromValueFunction (gainDbText);

    const auto addPercentParameter = [&layout, &percentAttributes] (const char* id, const char* name, float defaultValue)
    {
        // defaultValue serves twice: as the NaN fallback inside the range and as the parameter's
        // default.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, ParamIDs::versionHint },
                                                                 name,
                                                                 makeRange (0.0f, 100.0f, 0.1f, defaultValue),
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
                                                             makeRange (-24.0f, 24.0f, 0.01f, outDefaultDb),
                                                             outDefaultDb,
                                                             gainAttributes));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::power, ParamIDs::versionHint },
                                                            "Power", true));

    return layout;
}
