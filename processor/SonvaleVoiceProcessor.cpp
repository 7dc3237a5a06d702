#include "processor/SonvaleVoiceProcessor.h"
#include "editor/SonvaleVoiceEditor.h"

#include <utility>

namespace
{
    std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    }

    /** Appends the mono mix of the block's first nch channels to a ring. */
    void feedScope (ScopeRing& ring, const juce::AudioBuffer<float>& buffer, int n, int nch) noexcept
    {
        const auto* left = buffer.getReadPointer (0);

        if (nch == 2)
        {
            const auto* right = buffer.getReadPointer (1);
            ring.push (n, [left, right] (int i) { return (left[i] + right[i]) * 0.5f; });
        }
        else
        {
            ring.push (n, [left] (int i) { return left[i]; });
        }
    }
}

//==============================================================================
SonvaleVoiceProcessor::SonvaleVoiceProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, StateIDs::parameterTreeType, createLayout())
{
    echoParam    = rawValue (apvts, ParamIDs::echo);
    noiseParam   = rawValue (apvts, ParamIDs::noise);
    clarityParam = rawValue (apvts, ParamIDs::clarity);
    deessParam   = rawValue (apvts, ParamIDs::deess);
    punchParam   = rawValue (apvts, ParamIDs::punch);
    levelerParam = rawValue (apvts, ParamIDs::leveler);
    outParam     = rawValue (apvts, ParamIDs::out);
    powerParam   = rawValue (apvts, ParamIDs::power);
}

SonvaleVoiceProcessor::~SonvaleVoiceProcessor() = default;

//==============================================================================
const juce::String SonvaleVoiceProcessor::getName() const  { return "Sonvale Voice"; }

void SonvaleVoiceProcessor::releaseResources() {}

double SonvaleVoiceProcessor::getTailLengthSeconds() const  { return 0.0; }
bool SonvaleVoiceProcessor::acceptsMidi() const             { return false; }
bool SonvaleVoiceProcessor::producesMidi() const            { return false; }

juce::AudioProcessorEditor* SonvaleVoiceProcessor::createEditor()
{
    return new SonvaleVoiceEditor (*this);
}

bool SonvaleVoiceProcessor::hasEditor() const  { return true; }

// One program. VST3 validators reject a program without a name, so it is called "Default".
int SonvaleVoiceProcessor::getNumPrograms()                                  { return 1; }
int SonvaleVoiceProcessor::getCurrentProgram()                               { return 0; }
void SonvaleVoiceProcessor::setCurrentProgram (int)                          {}
const juce::String SonvaleVoiceProcessor::getProgramName (int index)         { return index == 0 ? "Default" : juce::String(); }
void SonvaleVoiceProcessor::changeProgramName (int, const juce::String&)     {}

bool SonvaleVoiceProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in  = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==============================================================================
void SonvaleVoiceProcessor::prepareToPlay (double sampleRate, int)
{
    // A rate no audio runs at (0, negative, NaN, infinite, or too low for the cleaner's hop
    // and the filter designs) would make every time constant and design non-finite; the
    // processor keeps the rate it had instead.
    if (std::isfinite (sampleRate) && sampleRate >= minUsableSampleRate)
        currentSampleRate.store (sampleRate, std::memory_order_relaxed);

    sampleRate = currentSampleRate.load (std::memory_order_relaxed);
    cleaner.prepare (sampleRate, getTotalNumOutputChannels());
    setLatencySamples (latencySamples);
    prepareChain();
    bypassDelay.reset();
    processingWasOff = false;
    samplesFromBypass = 0;
}

void SonvaleVoiceProcessor::reset()
{
    cleaner.clearAudioInFlight();
    clearChainFilters();
    bypassDelay.reset();
    samplesFromBypass = 0;
}

void SonvaleVoiceProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto nch = juce::jmin (buffer.getNumChannels(), maxChannels);

    if (n == 0 || nch == 0)
        return;

    feedScope (inputScope, buffer, n, nch);

    // Power off: the stages freeze, and the input leaves as late as processed audio would.
    if (powerParam->load (std::memory_order_relaxed) < switchThreshold)
    {
        processingWasOff = true;
        bypassDelay.delay (buffer, nch);
        feedScope (outputScope, buffer, n, nch);
        outputRms.store (buffer.getRMSLevel (0, 0, n), std::memory_order_relaxed);
        return;
    }

    processSwitchedOn (buffer, nch);

    feedScope (outputScope, buffer, n, nch);
    outputRms.store (buffer.getRMSLevel (0, 0, n), std::memory_order_relaxed);
    outputPeakLeft.store (buffer.getMagnitude (0, 0, n), std::memory_order_relaxed);
    outputPeakRight.store (nch == 2 ? buffer.getMagnitude (1, 0, n) : 0.0f, std::memory_order_relaxed);
}

void SonvaleVoiceProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto nch = juce::jmin (buffer.getNumChannels(), maxChannels);

    if (buffer.getNumSamples() > 0 && nch > 0)
    {
        processingWasOff = true;
        bypassDelay.delay (buffer, nch);
    }
}

void SonvaleVoiceProcessor::processSwitchedOn (juce::AudioBuffer<float>& buffer, int nch) noexcept
{
    // What the cleaner held when the processing went off has been heard through the bypass
    // delay already; the input from here on goes through the stages, whose learning goes on.
    if (std::exchange (processingWasOff, false))
    {
        cleaner.clearAudioInFlight();
        samplesFromBypass = latencySamples;
    }

    const auto n = buffer.getNumSamples();
    const auto fromBypass = juce::jmin (n, samplesFromBypass);
    samplesFromBypass -= fromBypass;

    // The samples due first went in while the processing was off: they leave the bypass delay
    // as they would have with the processing still off. The cleaner has nothing for them.
    float* takeoverChannels[maxChannels] { bypassTakeover[0], bypassTakeover[1] };
    juce::AudioBuffer<float> takeover (takeoverChannels, nch, fromBypass);
    juce::AudioBuffer<float> head (buffer.getArrayOfWritePointers(), nch, 0, fromBypass);
    const auto putTakeoverInHead = [&]
    {
        for (int c = 0; c < nch; ++c)
            std::copy (takeover.getReadPointer (c), takeover.getReadPointer (c) + fromBypass, head.getWritePointer (c));
    };

    if (fromBypass > 0)
    {
        for (int c = 0; c < nch; ++c)
            std::copy (head.getReadPointer (c), head.getReadPointer (c) + fromBypass, takeover.getWritePointer (c));

        bypassDelay.delay (takeover, nch);
    }

    bypassDelay.write (buffer, nch, fromBypass);
    silenceUnusableSamples (buffer, nch);
    cleaner.process (buffer,
                     echoParam->load (std::memory_order_relaxed) * percentToFraction,
                     noiseParam->load (std::memory_order_relaxed) * percentToFraction);

    if (fromBypass == 0)
    {
        processChain (buffer, nch);
        return;
    }

    // The chain hears one signal through the switch, the bypassed samples and then the
    // cleaned ones, so its filters and levels carry on from the audio just before; what it
    // makes of the bypassed samples is not used.
    putTakeoverInHead();
    silenceUnusableSamples (head, nch);
    processChain (buffer, nch);
    putTakeoverInHead();
}

void SonvaleVoiceProcessor::silenceUnusableSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto n = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        // A NaN fails the comparison too.
        for (int i = 0; i < n; ++i)
            if (! (std::abs (samples[i]) <= maxUsableSample))
                samples[i] = 0.0f;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SonvaleVoiceProcessor();
}
