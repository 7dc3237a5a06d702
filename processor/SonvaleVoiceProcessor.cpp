#include "processor/SonvaleVoiceProcessor.h"
#include "editor/SonvaleVoiceEditor.h"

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
        bypassDelay.delay (buffer, nch);
        feedScope (outputScope, buffer, n, nch);
        outputRms.store (buffer.getRMSLevel (0, 0, n), std::memory_order_relaxed);
        return;
    }

    bypassDelay.write (buffer, nch);
    silenceUnusableSamples (buffer, nch);
    cleaner.process (buffer,
                     echoParam->load (std::memory_order_relaxed) * percentToFraction,
                     noiseParam->load (std::memory_order_relaxed) * percentToFraction);
    processChain (buffer, nch);

    feedScope (outputScope, buffer, n, nch);
    outputRms.store (buffer.getRMSLevel (0, 0, n), std::memory_order_relaxed);
    outputPeakLeft.store (buffer.getMagnitude (0, 0, n), std::memory_order_relaxed);
    outputPeakRight.store (nch == 2 ? buffer.getMagnitude (1, 0, n) : 0.0f, std::memory_order_relaxed);
}

void SonvaleVoiceProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto nch = juce::jmin (buffer.getNumChannels(), maxChannels);

    if (buffer.getNumSamples() > 0 && nch > 0)
        bypassDelay.delay (buffer, nch);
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
