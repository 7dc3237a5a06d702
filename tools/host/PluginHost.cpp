/*
 * Loads the first VST3 plug-in found in a bundle and works on the instances made from it. The
 * constructor scans the bundle once and keeps either that plug-in's description or an error text,
 * and createInstance builds unprepared instances from the description. getParameterID turns a
 * hosted parameter's VST3 number back into a string ID by numbering each known ID the way the
 * plug-in client does. setParameter checks a value against the numbers the parameter's own texts
 * show at 0 and 1, then converts it. prepare sets the layout and readies the instance, and process
 * then passes blocks straight to it.
 */
#include "tools/host/PluginHost.h"

#include "processor/Parameters.h"

#include <cstdlib>

namespace
{
    /** The plug-in client numbers each parameter by a hash of its string ID, and its own
        bypass parameter by the ID's four-character code. */
    juce::uint32 vst3Number (const char* id)
    {
        // Bypass is checked first because its number is its four characters read as a big-endian
        // integer, not the hash used for every other ID.
        if (juce::String (id) == PluginHost::bypassID)
            return juce::ByteOrder::bigEndianInt (id);

        return juce::VST3ClientExtensions::convertJuceParameterId (id);
    }

    juce::String hostedNumber (juce::AudioPluginInstance& instance, int index)
    {
        // An index without a hosted parameter gives empty text, which no ID's decimal number
        // matches, so getParameterID returns it unchanged.
        if (auto* hosted = instance.getHostedParameter (index))
            return hosted->getParameterID();

        return {};
    }

    /** The whole text as a number; false for empty text or trailing characters. */
    bool parseWholeNumber (const juce::String& text, double& result)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        char* end = nullptr;
        // strtod leaves end at the first character it could not read, so "3 dB" fails here while "
        // 3 " passes thanks to the trim.
        result = std::strtod (trimmed.toRawUTF8(), &end);
        return end != nullptr && *end == '\0';
    }

    /** The number a display text starts with ("100 %", "+24.0 dB"); false for "On". */
    bool parseLeadingNumber (const juce::String& text, double& result)
    {
        const auto* start = text.toRawUTF8();
        char* end = nullptr;
        result = std::strtod (start, &end);
        // end stays at start only when no number begins the text, as with "On".
        return end != start;
    }
}

//==============================================================================
PluginHost::PluginHost (const juce::File& bundle)
{
    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return;
    }

    // Only the first plug-in found is kept; removeAndReturn takes it out of the OwnedArray so it
    // is not deleted with it.
    description.reset (found.removeAndReturn (0));
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (juce::String& errorMessage)
{
    constexpr double initialSampleRate = 48000.0;
    constexpr int initialBlockSize = 512;

    // These rate and block values only serve creation; prepare sets the ones actually used.
    auto instance = format.createInstanceFromDescription (*description, initialSampleRate, initialBlockSize, errorMessage);

    // A null instance always comes back with a reason, even when the format gave none.
    if (instance == nullptr && errorMessage.isEmpty())
        errorMessage = "the plug-in could not be instantiated";

    return instance;
}

//==============================================================================
juce::String PluginHost::getParameterID (juce::AudioPluginInstance& instance, int index)
{
    const auto number = hostedNumber (instance, index);

    // Each known ID is numbered and compared as decimal text against the hosted number.
    const auto named = [&number] (const char* id) { return juce::String (vst3Number (id)) == number; };

    for (const auto* id : ParamIDs::all)
        if (named (id))
            return id;

    if (named (bypassID))
        return bypassID;

    return number;
}

juce::AudioProcessorParameter* PluginHost::findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto& parameters = instance.getParameters();

    // Every index is mapped through getParameterID, which tries every known ID, so a lookup costs
    // parameters times IDs.
    for (int i = 0; i < parameters.size(); ++i)
        if (getParameterID (instance, i) == id)
            return parameters[i];

    return nullptr;
}

bool PluginHost::setParameter (juce::AudioPluginInstance& instance, const juce::String& id, const juce::String& value,
                               juce::String& errorMessage)
{
    auto* parameter = findParameter (instance, id);

    if (parameter == nullptr)
    {
        errorMessage = "no parameter with ID \"" + id + "\"";
        return false;
    }

    double requested = 0.0;

    if (! parseWholeNumber (value, requested))
    {
        errorMessage = "\"" + value + "\" is not a number (parameter \"" + id + "\")";
        return false;
    }

    double lowest = 0.0, highest = 0.0;

    // With texts "0 %" and "100 %", the range is 0 to 100 and the tolerance is 0.0001, so
    // 100.00005 passes and 101 is refused. If either end's text has no leading number, no range
    // check is made.
    if (parseLeadingNumber (parameter->getText (0.0f, 64), lowest)
        && parseLeadingNumber (parameter->getText (1.0f, 64), highest))
    {
        const auto tolerance = 1.0e-6 * std::abs (highest - lowest);

        // jmin and jmax allow a parameter whose texts descend from 0 to 1.
        if (requested < juce::jmin (lowest, highest) - tolerance || requested > juce::jmax (lowest, highest) + tolerance)
        {
            errorMessage = "\"" + id + "\" runs from " + juce::String (lowest) + " to " + juce::String (highest)
                           + "; " + value + " is outside";
            return false;
        }
    }

    // The parameter's own text parsing turns the trimmed number into its normalised value.
    parameter->setValue (parameter->getValueForText (value.trim()));
    return true;
}

bool PluginHost::prepare (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& channels,
                          double sampleRate, int maximumBlockSize)
{
    instance.releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    // On a refused layout the instance stays released and unprepared.
    if (! instance.setBusesLayout (layout))
        return false;

    instance.prepareToPlay (sampleRate, maximumBlockSize);
    return true;
}

void PluginHost::process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    // Each block gets a new, empty MIDI buffer.
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}
