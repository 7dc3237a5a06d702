#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** One plug-in bundle loaded from disk through the framework's VST3 hosting, and the few
    things the host tool does to the instances it creates from it.

    Every call belongs on the message thread: the VST3 hosting asks for it when it creates
    instances, prepares them and moves their state.
*/
class PluginHost final
{
public:
    /** The ID under which the plug-in client adds its own bypass parameter; its VST3 number
        is the ID's four-character code. */
    static constexpr const char* bypassID = "byps";

    /** Scans the bundle; on failure isLoaded() is false and getError() says why. */
    explicit PluginHost (const juce::File& bundle);

    bool isLoaded() const noexcept                         { return description != nullptr; }
    const juce::String& getError() const noexcept          { return error; }
    const juce::PluginDescription& getDescription() const  { return *description; }

    /** A new instance, not yet prepared; null on failure, with the reason in errorMessage. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::String& errorMessage);

    //==============================================================================
    /** The parameter's string ID ("echo", "byps"), or its VST3 number when the ID is none
        the host knows. */
    static juce::String getParameterID (juce::AudioPluginInstance&, int index);

    /** The hosted parameter with this string ID, or null. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& id);

    /** Sets a parameter from a number in its real unit (percent, dB, 0 or 1), converted by
        the parameter's own text parsing. Refuses an unknown ID, text that is not a number,
        and a number outside the range the parameter's texts show at its two ends. */
    static bool setParameter (juce::AudioPluginInstance&, const juce::String& id, const juce::String& value,
                              juce::String& errorMessage);

    /** Releases the instance, gives both main buses the channel set and prepares it. */
    static bool prepare (juce::AudioPluginInstance&, const juce::AudioChannelSet&, double sampleRate, int maximumBlockSize);

    /** One block through the instance (no MIDI). */
    static void process (juce::AudioPluginInstance&, juce::AudioBuffer<float>&);

private:
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::PluginDescription> description;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHost)
};
