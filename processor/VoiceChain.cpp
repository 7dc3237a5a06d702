#include "processor/FilterDesign.h"
#include "processor/SonvaleVoiceProcessor.h"

#include <cmath>
#include <iterator>

// The voice chain: clarity EQ, de-esser, compressor, leveler, output gain and tanh soft clip.
// The three dynamics laws measure the mono mix as it arrives (before the EQ and the gain, so
// they never react to themselves) and are re-evaluated once per control block, which keeps
// logs, exps and the shelf design off the per-sample path.

namespace
{
    using namespace ChainLevels;

    constexpr float percentToFraction = 0.01f;
    constexpr float switchThreshold = 0.5f;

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

    double step (double envelope, double x, double dt, Ballistics b) noexcept
    {
        return envelopeStep (envelope, x, dt, b.attack, b.release);
    }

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
}

//==============================================================================
void SonvaleVoiceProcessor::prepareChain()
{
    const auto fs = currentSampleRate.load (std::memory_order_relaxed);

    lastClarity = -1.0f;

    for (auto& stage : clarityEq)
        for (auto& section : stage)
            section.clearState();

    deEssDetector.clearState();
    deEssDetector.setCoefficients (makeBandPass (fs, deEssDetectorHz, deEssQ));

    for (auto& section : deEssShelf)
        section.clearState();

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

    // Only the shelf's gain changes from block to block.
    const auto deEssAngle = FilterDesign::makeAngle (fs, deEssShelfHz, deEssQ);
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
        const auto dt = n / fs;

        fullEnv    = step (fullEnv, rmsFull, dt, fullBallistics);
        bandEnv    = step (bandEnv, rmsBand, dt, bandBallistics);
        punchEnv   = step (punchEnv, rmsFull, dt, punchBallistics);
        levelerEnv = step (levelerEnv, rmsFull, dt, levelerBallistics);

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
                levelerDb = smoothTowards (levelerDb,
                                           juce::jlimit (-levelerRangeDb, levelerRangeDb, levelerTargetDb - level),
                                           dt, levelerTau);
        }
        else
        {
            levelerDb = smoothTowards (levelerDb, 0.0, dt, levelerReleaseTau);
        }

        levelerGainDb.store (static_cast<float> (levelerDb), std::memory_order_relaxed);

        const auto blockGain = gainFromDb (static_cast<float> (levelerDb))
                             * (gainFromDb (static_cast<float> (-punchGrDb)) * makeUpGain);

        for (int i = offset; i < offset + n; ++i)
        {
            const auto gain = blockGain * outputGain.getNextValue();

            for (int k = 0; k < numChannels; ++k)
            {
                auto v = channels[k][i];

                if (clarityOn)
                    for (auto& stage : clarityEq)
                        v = stage[k].process (v);

                v = deEssShelf[k].process (v);
                channels[k][i] = std::tanh (v * gain);
            }
        }
    }
}
