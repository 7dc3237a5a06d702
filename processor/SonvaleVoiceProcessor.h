#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Biquad.h"
#include "processor/BypassDelay.h"
#include "processor/FilterDesign.h"
#include "processor/Parameters.h"
#include "processor/ScopeRing.h"
#include "processor/SpectralCleaner.h"

#include <atomic>

/** The plug-in's audio processor: the parameter store, the spectral cleaner, the voice chain,
    the display feeds the editor polls, and the A/B slots.

    Threads: processBlock runs on the host's audio thread and never allocates, locks or waits;
    the display values it writes are relaxed atomics with a single writer. Everything that
    touches the saved state or the A/B slots (host state calls, the editor's A/B, COPY and
    property writes) holds stateLock, which the audio thread never takes.
*/
class SonvaleVoiceProcessor final : public juce::AudioProcessor
{
public:
    SonvaleVoiceProcessor();
    ~SonvaleVoiceProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** The host stopped processing: drops the audio in flight (the cleaner's, the chain's
        filters', the bypass delay's), so nothing from before the stop comes out after it. What
        the stages have learned of the audio stays. Never allocates, locks or waits. */
    void reset() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    /** The host's own bypass: the block leaves delayed by the reported latency, untouched
        otherwise; the stages and the display feeds are left as they are. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    /** Swaps the live settings with the stored snapshot (message thread). */
    void toggleAB();

    /** Stores the live settings as the other snapshot (message thread). */
    void copyToOtherSlot();

    /** Writes an editor property onto the live parameter tree under the state lock, so it
        never races a host save or restore. */
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    /** Reads an editor property of the live parameter tree under the same lock; a void var
        when the tree does not hold it. */
    juce::var getStateProperty (const juce::Identifier& name) const;

    /** Replaces every sample of the first numChannels channels that is not finite, or beyond
        maxUsableSample in magnitude, by 0. Such a sample would leave the stages' filters,
        envelopes and estimators non-finite for good; every other sample is left as it is. */
    static void silenceUnusableSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    /** +160 dBFS: far above any real signal, far below what the stages' single-precision
        analysis can square and sum without overflow. */
    static constexpr float maxUsableSample = 1.0e8f;

    /** prepareToPlay ignores a rate below this (or one that is not a number). */
    static constexpr double minUsableSampleRate = 1000.0;

    /** The spectral cleaner's delay; the voice chain adds none, and bypassed audio takes the same. */
    static constexpr int latencySamples = SpectralCleaner::latencySamples;
    static constexpr int maxChannels = 2;
    static constexpr int controlBlockSize = 32;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    SpectralCleaner cleaner;

    ScopeRing inputScope;
    ScopeRing outputScope;

    std::atomic<float> outputRms { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    std::atomic<float> deEssReductionDb { 0.0f };
    std::atomic<float> punchReductionDb { 0.0f };
    std::atomic<float> levelerGainDb { 0.0f };

private:
    /** The shares 1 - exp (-dt / tau) that one control block of the chain moves its envelopes
        (attack and release) and its leveler (on and off) by. */
    struct ControlBlockShares
    {
        struct Envelope
        {
            double attack, release;
        };

        Envelope full, band, punch, leveler;
        double levelerOn, levelerOff;
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Percent parameters enter the signal code as fractions; switches compare their raw value with 0.5. */
    static constexpr float percentToFraction = 0.01f;
    static constexpr float switchThreshold = 0.5f;
    static ControlBlockShares sharesFor (double dt) noexcept;

    void prepareChain();
    void clearChainFilters() noexcept;
    void processChain (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void processSwitchedOn (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    std::atomic<float>* echoParam = nullptr;
    std::atomic<float>* noiseParam = nullptr;
    std::atomic<float>* clarityParam = nullptr;
    std::atomic<float>* deessParam = nullptr;
    std::atomic<float>* punchParam = nullptr;
    std::atomic<float>* levelerParam = nullptr;
    std::atomic<float>* outParam = nullptr;
    std::atomic<float>* powerParam = nullptr;

    // Voice chain state: clarity EQ (stage, channel), de-esser, compressor, leveler, output gain.
    Biquad clarityEq[4][maxChannels];
    float lastClarity = -1.0f;
    Biquad deEssDetector;
    Biquad deEssShelf[maxChannels];
    double bandEnv = 1e-5;
    double fullEnv = 1e-4;
    double deEssDb = 0.0;
    double punchEnv = 1e-5;
    double punchGrDb = 0.0;
    double levelerDb = 0.0;
    double levelerEnv = 1e-4;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;

    // Fixed for a sample rate, so worked out by prepareChain rather than per block.
    FilterDesign::Angle deEssAngle;
    ControlBlockShares fullBlockShares {};

    // Fed with every block, so that audio with the processing off keeps the latency.
    BypassDelay bypassDelay;

    // Switching the processing on drops what the cleaner holds, whose output the listener has
    // already heard through the bypass delay. Until the cleaner's first new sample is due, the
    // output keeps coming from the bypass delay, which holds exactly the input it needs.
    bool processingWasOff = false;
    int samplesFromBypass = 0;
    float bypassTakeover[maxChannels][latencySamples] {};

    // A/B: the snapshot that is not live. Guarded by stateLock.
    juce::ValueTree otherSlot;
    mutable juce::CriticalSection stateLock;

public:
    /** True while slot B is live; the editor reads it without the lock. */
    std::atomic<bool> isB { false };

    /** The host's sample rate, written by prepareToPlay, read by the editor for display. */
    std::atomic<double> currentSampleRate { 44100.0 };

private:
    friend struct ProcessorTestAccess;   // lets tests drive the chain without the cleaner in front

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonvaleVoiceProcessor)
};
