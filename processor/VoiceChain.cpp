#include "processor/FilterDesign.h"
#include "processor/SoftClip.h"
#include "processor/SonvaleVoiceProcessor.h"
#include "processor/StereoBiquad.h"

#include <cmath>
#include <iterator>

// The voice chain: clarity EQ, de-esser, compressor, leveler, output gain and tanh soft clip.
// The three dynamics laws measure the mono mix as it arrives (before the EQ and the gain, so
// they never react to themselves) and are re-evaluated once per control block, which keeps
// logs, exps and the shelf design off the per-sample path.

namespace
{
    using namespace ChainLevels;


    /** Knob fractions at or below this count as off. */
    constexpr float knobOffFraction = 0.001f;

    /** The clarity EQ is redesigned only after a move of at least this much. */
    constexpr float clarityRedesignStep = 0.002f;

    /** Keeps the RMS levels strictly positive for the dB laws. */
    constexpr double rmsOffset = 1e-9;

    // Starting values of the envelopes (linear RMS).
    constexpr double bandEnvStart = 1e-5;
    constexpr double fullEnvStart = 1e-4;
    constexpr double punchEnvStart = 1e-5;
    constexpr double levelerEnvStart = 1e-4;

    /** Attack and release of one envelope, in seconds. */
    struct Ballistics
    {
        double attack, release;
    };

    constexpr Ballistics fullBallistics    { 0.05, 0.4 };
    constexpr Ballistics bandBallistics    { 0.002, 0.06 };
    constexpr Ballistics punchBallistics   { 0.008, 0.15 };
    constexpr Ballistics levelerBallistics { 0.4, 1.2 };


    // Clarity EQ: low cut, mud cut, presence and air, each scaled by the clarity fraction.
    constexpr double lowCutBaseHz = 60.0;
    constexpr double lowCutSweepHz = 45.0;
    constexpr double lowCutQ = 0.71;
    constexpr double mudHz = 300.0;
    constexpr double mudQ = 1.1;
    constexpr double mudCutDb = -6.0;
    constexpr double presenceHz = 3500.0;
    constexpr double presenceQ = 0.9;
    constexpr double presenceBoostDb = 4.5;
    constexpr double airHz = 11000.0;
    constexpr double airQ = 0.71;
    constexpr double airBoostDb = 3.5;

    // De-esser: a band-pass detector against the full-band level, cutting a high shelf.
    constexpr double deEssDetectorHz = 6500.0;
    constexpr double deEssShelfHz = 5500.0;
    constexpr double deEssQ = 0.8;
    constexpr float deEssMarginDb = 2.0f;       // the band may sit this far below full band
    constexpr float deEssSlope = 1.6f;
    constexpr float deEssMaxCutDb = 14.0f;
    constexpr double deEssSmoothing = 0.5;      // fixed fraction per control block

    // Compressor: -26 dB threshold, ratio 1:1 to 4:1, no knee, make-up up to +5 dB.
    constexpr float punchThresholdDb = -26.0f;
    constexpr float punchRatioRange = 3.0f;
    constexpr float punchMakeUpDb = 5.0f;
    constexpr double punchSmoothing = 0.35;     // fixed fraction per control block

    // Leveler: towards -20 dBFS RMS within +-10 dB; holds below the gate.
    constexpr float levelerTargetDb = -20.0f;
    constexpr float levelerRangeDb = 10.0f;
    constexpr float levelerGateDb = -45.0f;
    constexpr double levelerTau = 1.5;
    constexpr double levelerReleaseTau = 0.3;   // decay to 0 dB when switched off

    /** Output gain ramp length. */
    constexpr double outputRampSeconds = 0.03;

   #if JUCE_USE_SSE_INTRINSICS
    /** The per-sample sections of a stereo control block, both channels at once: the clarity
        stages (unless null, when they are skipped and keep their state), the de-ess shelf and
        the gain. Each channel gets exactly the arithmetic of the one-channel path. */
    void runSectionsInStereo (Biquad (*clarity)[SonvaleVoiceProcessor::maxChannels],
                              Biquad (&shelf)[SonvaleVoiceProcessor::maxChannels],
                              float* left, float* right, const float* gains, int n) noexcept
    {
        constexpr int numStages = 4;
        StereoBiquad shelfPair (shelf[0], shelf[1]);

        if (clarity != nullptr)
        {
            StereoBiquad stages[numStages] { { clarity[0][0], clarity[0][1] }, { clarity[1][0], clarity[1][1] },
                                             { clarity[2][0], clarity[2][1] }, { clarity[3][0], clarity[3][1] } };

            for (int i = 0; i < n; ++i)
            {
                auto v = StereoBiquad::load (left[i], right[i]);

                for (auto& stage : stages)
                    v = stage.process (v);

                StereoBiquad::store (shelfPair.process (v), left[i], right[i]);
                left[i] *= gains[i];
                right[i] *= gains[i];
            }

            for (auto& stage : stages)
                stage.store();
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                StereoBiquad::store (shelfPair.process (StereoBiquad::load (left[i], right[i])), left[i], right[i]);
                left[i] *= gains[i];
                right[i] *= gains[i];
            }
        }

        shelfPair.store();
    }
   #endif

    /** An envelope step: the attack share while the input rises above the envelope, the release
        share otherwise. */
    template <typename EnvelopeShares>
    double step (double envelope, double x, const EnvelopeShares& shares) noexcept
    {
        return stepBy (envelope, x, x > envelope ? shares.attack : shares.release);
    }
}

//==============================================================================
SonvaleVoiceProcessor::ControlBlockShares SonvaleVoiceProcessor::sharesFor (double dt) noexcept
{
    const auto envelope = [dt] (Ballistics b) -> ControlBlockShares::Envelope
    {
        return { smoothingShare (dt, b.attack), smoothingShare (dt, b.release) };
    };

    return { envelope (fullBallistics), envelope (bandBallistics), envelope (punchBallistics),
             envelope (levelerBallistics), smoothingShare (dt, levelerTau), smoothingShare (dt, levelerReleaseTau) };
}

//==============================================================================
void SonvaleVoiceProcessor::prepareChain()
{
    const auto fs = currentSampleRate.load (std::memory_order_relaxed);

    lastClarity = -1.0f;
    clearChainFilters();

    deEssDetector.setCoefficients (makeBandPass (fs, deEssDetectorHz, deEssQ));
    deEssAngle = FilterDesign::makeAngle (fs, deEssShelfHz, deEssQ);
    fullBlockShares = sharesFor (controlBlockSize / fs);

    bandEnv = bandEnvStart;
    fullEnv = fullEnvStart;
    deEssDb = 0.0;
    punchEnv = punchEnvStart;
    punchGrDb = 0.0;
    levelerDb = 0.0;
    levelerEnv = levelerEnvStart;

    outputGain.reset (static_cast<int> (std::floor (outputRampSeconds * fs)));
    outputGain.setCurrentAndTargetValue (gainFromDb (outParam->load (std::memory_order_relaxed)));
}

void SonvaleVoiceProcessor::clearChainFilters() noexcept
{
    for (auto& stage : clarityEq)
        for (auto& section : stage)
            section.clearState();

    deEssDetector.clearState();

    for (auto& section : deEssShelf)
        section.clearState();
}

void SonvaleVoiceProcessor::processChain (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto h = clarityParam->load (std::memory_order_relaxed) * percentToFraction;
    const auto d = deessParam->load (std::memory_order_relaxed) * percentToFraction;
    const auto p = punchParam->load (std::memory_order_relaxed) * percentToFraction;
    const auto levelerOn = levelerParam->load (std::memory_order_relaxed) > switchThreshold;
    const auto fs = currentSampleRate.load (std::memory_order_relaxed);

    if (std::abs (h - lastClarity) >= clarityRedesignStep)
    {
        lastClarity = h;
        const double amount = h;
        const BiquadCoefficients designs[] {
            makeHighPass (fs, lowCutBaseHz + lowCutSweepHz * amount, lowCutQ),
            makePeakFilter (fs, mudHz, mudQ, mudCutDb * amount),
            makePeakFilter (fs, presenceHz, presenceQ, presenceBoostDb * amount),
            makeHighShelf (fs, airHz, airQ, airBoostDb * amount)
        };

        for (size_t stage = 0; stage < std::size (designs); ++stage)
            for (auto& section : clarityEq[stage])
                section.setCoefficients (designs[stage]);
    }

    const auto clarityOn = h > knobOffFraction;

    outputGain.setTargetValue (gainFromDb (outParam->load (std::memory_order_relaxed)));

    const auto makeUpGain = gainFromDb (punchMakeUpDb * p);

    const auto numSamples = buffer.getNumSamples();
    float* channels[maxChannels] { buffer.getWritePointer (0),
                                   numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int offset = 0; offset < numSamples; offset += controlBlockSize)
    {
        const auto n = juce::jmin (controlBlockSize, numSamples - offset);

        // Detector pass, on the samples as they arrived.
        double sumFull = 0.0, sumBand = 0.0;

        for (int i = offset; i < offset + n; ++i)
        {
            const auto x = numChannels > 1 ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];
            const auto y = deEssDetector.process (x);
            sumFull += static_cast<double> (x) * x;
            sumBand += static_cast<double> (y) * y;
        }

        const auto rmsFull = std::sqrt (sumFull / n) + rmsOffset;
        const auto rmsBand = std::sqrt (sumBand / n) + rmsOffset;
        const auto shares = n == controlBlockSize ? fullBlockShares : sharesFor (n / fs);

        fullEnv    = step (fullEnv, rmsFull, shares.full);
        bandEnv    = step (bandEnv, rmsBand, shares.band);
        punchEnv   = step (punchEnv, rmsFull, shares.punch);
        levelerEnv = step (levelerEnv, rmsFull, shares.leveler);

        // De-esser: cut the shelf by how far the band rises above the full-band level.
        double deEssTarget = 0.0;

        if (d > knobOffFraction)
        {
            const auto u = (levelDb (bandEnv) - (levelDb (fullEnv) - deEssMarginDb)) * deEssSlope * d;
            deEssTarget = u < 0.0f ? 0.0 : juce::jmin (u, deEssMaxCutDb * d);
        }

        deEssDb += (deEssTarget - deEssDb) * deEssSmoothing;
        deEssReductionDb.store (static_cast<float> (deEssDb), std::memory_order_relaxed);

        const auto shelf = FilterDesign::highShelfFor (deEssAngle, -deEssDb);

        for (auto& section : deEssShelf)
            section.setCoefficients (shelf);

        // Compressor.
        double punchTarget = 0.0;

        if (p > knobOffFraction)
        {
            const auto e = levelDb (punchEnv);

            if (e > punchThresholdDb)
                punchTarget = (1.0f - 1.0f / (punchRatioRange * p + 1.0f)) * (e - punchThresholdDb);
        }

        punchGrDb += (punchTarget - punchGrDb) * punchSmoothing;
        punchReductionDb.store (static_cast<float> (punchGrDb), std::memory_order_relaxed);

        // Leveler.
        if (levelerOn)
        {
            const auto level = levelDb (levelerEnv);

            if (level > levelerGateDb)
                levelerDb = stepBy (levelerDb, juce::jlimit (-levelerRangeDb, levelerRangeDb, levelerTargetDb - level),
                                    shares.levelerOn);
        }
        else
        {
            levelerDb = stepBy (levelerDb, 0.0, shares.levelerOff);
        }

        levelerGainDb.store (static_cast<float> (levelerDb), std::memory_order_relaxed);

        const auto blockGain = gainFromDb (static_cast<float> (levelerDb))
                             * (gainFromDb (static_cast<float> (-punchGrDb)) * makeUpGain);

        // One step of the output ramp per sample, shared by the channels.
        float gains[controlBlockSize];

        for (int i = 0; i < n; ++i)
            gains[i] = blockGain * outputGain.getNextValue();

       #if JUCE_USE_SSE_INTRINSICS
        if (numChannels == 2)
        {
            runSectionsInStereo (clarityOn ? clarityEq : nullptr, deEssShelf,
                                 channels[0] + offset, channels[1] + offset, gains, n);
            continue;
        }
       #endif

        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < numChannels; ++k)
            {
                auto v = channels[k][offset + i];

                if (clarityOn)
                    for (auto& stage : clarityEq)
                        v = stage[k].process (v);

                v = deEssShelf[k].process (v);
                channels[k][offset + i] = v * gains[i];
            }
        }
    }

    // The soft clip is each sample's last step, and no later control block reads a sample
    // before it, so it runs once over the whole block.
    for (int k = 0; k < numChannels; ++k)
        SoftClip::apply (channels[k], numSamples);
}
