#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/FrameTransform.h"

#include <array>
#include <atomic>
#include <cstdint>

/** Short-time Fourier stage that removes room echo and steady noise from a voice.

    Frames of 1024 samples every 256 samples (75 % overlap), periodic Hann window for analysis
    and synthesis. One set of 513 bin gains is computed per frame from the mono mix of the
    channels and applied to every channel; overlap-add rebuilds the signal. Every input sample
    leaves the stage exactly latencySamples later.

    Transforms per hop: two channels travel together as one complex signal (left as the real
    part, right as the imaginary part), so a frame costs one complex transform there and one
    back, and the mix's spectrum is derived from the two channel spectra. One channel costs one
    real transform there and one back, its spectrum serving as the analysis spectrum.

    Threads: prepare and reset run while no block is processed; process runs on the audio
    thread and never allocates, locks or waits. reductionDb is written once per frame and read
    by the editor for display only.
*/
class SpectralCleaner final
{
public:
    static constexpr int frameSize = FrameTransform::size;
    static constexpr int hopSize = frameSize / 4;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int ringSize = 4096;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int numBands = 64;
    static constexpr int maxChannels = 2;
    static constexpr int hopsPerFrame = frameSize / hopSize;

    /** A hop in which no sample of any cleaned channel reaches this magnitude is digital
        silence (-120 dBFS, below the noise of any recording chain). */
    static constexpr float silenceThreshold = 1.0e-6f;

    /** Delay from input to output. The first frame's output starts one hop ahead of the read
        position, so a sample is written one frame length after it arrived. */
    static constexpr int latencySamples = frameSize;

    //==============================================================================
    /** The per-hop time constants that depend on the sample rate. */
    struct Coefficients
    {
        float floorRise = 1.001f;     // noise floor growth per hop
        float envDecay = 0.94f;       // peak envelope decay per hop
        float gainRise = 0.4f;        // gain smoothing while a gain rises
        float gainFall = 0.1f;        // gain smoothing while a gain falls or holds
        float levelAttack = 0.4f;     // level tracker while the frame is louder
        float levelRelease = 0.05f;   // level tracker otherwise

        /** The coefficients for one hop at the given rate. */
        static Coefficients forSampleRate (double sampleRate) noexcept;
    };

    /** The echo and noise laws of one frame: its amounts and its gap, resolved to gains. */
    struct FrameLaws
    {
        static FrameLaws make (float echoAmount, float noiseAmount, float gap) noexcept;

        /** Gain of a bin at the given magnitude above (or at) its noise floor. */
        float noiseGain (float magnitude, float floor) const noexcept;

        /** Gain of a bin at the given magnitude below (or at) its peak envelope. */
        float echoGain (float magnitude, float peak) const noexcept;

        /** The echo gain from the bin's magnitude over its peak envelope, limited to 0..1. */
        float echoGainOfRatio (float ratio) const noexcept;

        /** Whether that gain takes a power. The others are the floor (a ratio so low that the
            power would land below it) or the gap gain (a bin at its peak): the same results
            without the costly step. */
        bool needsPower (float ratio) const noexcept;

        /** The echo gain of a ratio that needsPower, and of a ratio that does not. */
        float poweredEchoGain (float ratio) const noexcept;
        float echoGainWithoutPower (float ratio) const noexcept;

        // With the noise law off the slope is 0 and the minimum 1, so its gain is exactly 1
        // without a branch.
        float noiseSlope = 0.0f;      // how many floors above the floor a bin must be to pass
        float noiseMinimum = 1.0f;
        bool echoOn = false;
        float echoExponent = 0.0f;
        float echoFloor = 1.0f;
        float gapGain = 1.0f;
        float floorRatio = 0.0f;      // at or below this magnitude ratio the echo gain is its floor
    };

    /** Inclusive range of bins one display band covers. */
    struct BandRange
    {
        int lo, hi;
    };

    //==============================================================================
    static float dbToGain (float db) noexcept;
    static float hannWindow (int index) noexcept;

    static float trackLevel (float level, float frameSum, const Coefficients&) noexcept;
    static float gapFor (float frameSum, float level) noexcept;
    static float trackNoiseFloor (float floor, float magnitude, float rise) noexcept;
    static float trackPeak (float peak, float magnitude, float decay) noexcept;

    /** The frequency step of the gain smoothing: bin k weighted twice, its neighbours once,
        with an edge bin standing in for its missing neighbour. Reads raw gains only. */
    static float smoothOverFrequency (const float* rawGains, int bin) noexcept;
    static float smoothOverFrequency (float below, float centre, float above) noexcept;
    static float smoothOverTime (float gain, float target, const Coefficients&) noexcept;

    static BandRange bandRange (int band) noexcept;
    static float bandReductionDb (float smallestGain) noexcept;
    static float smoothBand (float state, float reductionDb) noexcept;

    //==============================================================================
    SpectralCleaner();

    /** Outside the audio thread: sets the rate and channel count (clamped to 1..2), resets
        and derives the per-hop coefficients. */
    void prepare (double newSampleRate, int numOutputChannels);

    /** Clears every buffer and estimator; keeps the rate, channel count and coefficients. */
    void reset() noexcept;

    /** Drops the audio in flight: the frame history, the hop being filled and the output ring.
        What the stage has learned of the audio stays (noise floors, peak envelopes, gains, the
        level and the band display), and so do the rate, channel count and coefficients. The
        next latencySamples samples of output are silence; the input from here on comes out
        as usual. */
    void clearAudioInFlight() noexcept;

    /** Audio thread: cleans the block in place. Works on the smaller of the block's channel
        count and the prepared one; further channels pass untouched. */
    void process (juce::AudioBuffer<float>& buffer, float echoAmount, float noiseAmount) noexcept;

    int getNumChannels() const noexcept  { return numChannels; }

    /** Removal per band in dB, published once per frame for display. */
    std::array<std::atomic<float>, numBands> reductionDb {};

private:
    using Complex = FrameTransform::Complex;

    void processFrame (int channels, float echoAmount, float noiseAmount) noexcept;
    bool newHopIsSilent (int channels) const noexcept;
    void slideFrames (int channels) noexcept;
    void analyseStereo() noexcept;
    void analyseMono() noexcept;
    void computeGains (float echoAmount, float noiseAmount, bool holdNoiseFloors) noexcept;
    void publishBands() noexcept;
    void resynthesiseStereo() noexcept;
    void resynthesiseMono() noexcept;
    void overlapAdd (int channel, const float* samples, int stride) noexcept;

    /** `packed` seen as 1024 real samples, the real transforms' time-domain buffer. */
    float* realFrame() noexcept  { return reinterpret_cast<float*> (packed); }

    FrameTransform transform;
    std::array<float, frameSize> window {};
    std::array<float, frameSize> synthesisWindow {};   // window and overlap normalisation

    double sampleRate = 48000.0;
    int numChannels = 2;

    float frame[maxChannels][frameSize] {};
    float fifo[maxChannels][hopSize] {};
    float outAccum[maxChannels][ringSize] {};
    std::int64_t readPos = 0;
    std::int64_t writePos = 0;
    int fifoPos = 0;
    // Transform buffers, aligned for the transform's vector code. Two channels: `packed` holds
    // both windowed frames as one complex signal, then both outputs; one channel: its first
    // half holds the real frame and the real output. `spectrum` holds the transform.
    alignas (FrameTransform::alignment) Complex packed[frameSize] {};
    alignas (FrameTransform::alignment) Complex spectrum[frameSize] {};
    float mag[numBins] {};
    float noiseFloor[numBins] {};
    float peakEnv[numBins] {};
    float rawGain[numBins] {};
    float peakRatio[numBins] {};       // magnitude over peak envelope, for the echo law
    float echoGain[numBins] {};
    int poweredBins[numBins] {};       // the bins whose echo gain takes a power, this frame
    float smallestOfTwo[numBins] {};   // smallest gain of bins k..k+1, k..k+3, k..k+7, for the bands
    float smallestOfFour[numBins] {};
    float smallestOfEight[numBins] {};
    float smoothGain[numBins] {};
    float bandState[numBands] {};
    float levelTracker = 0.0001f;
    int framesHoldingSilence = 0;      // how many frames to come still hold a silent hop
    Coefficients coefficients;

    friend struct SpectralCleanerTestAccess;   // lets tests read the applied gains

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralCleaner)
};
