/*
 * Synthesises a speech-like stereo test clip. voicedSignal renders a mono pulse train whose pitch
 * follows the syllable table, shaped by three formant band-passes that glide between vowels.
 * addSibilants then mixes high-passed noise bursts into that dry voice. Each channel adds its own
 * room echo from parallel damped combs and series all-passes, after which the result is normalised
 * to a fixed peak and a low-passed hiss is added. One seeded Random feeds the sibilants first and
 * then the hiss, channel by channel, so the output is identical on every call.
 */
#include "tools/common/ToneGenerator.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    struct Vowel
    {
        // First three formant centre frequencies, lowest first.
        double formants[3];
    };

    // Formant frequencies (Hz) of five vowels, an adult speaker.
    constexpr Vowel vowels[] = {
        { { 730.0, 1090.0, 2440.0 } },   // a
        { { 530.0, 1840.0, 2480.0 } },   // e
        { { 270.0, 2290.0, 3010.0 } },   // i
        { { 570.0,  840.0, 2410.0 } },   // o
        { { 300.0,  870.0, 2240.0 } },   // u
    };

    constexpr double formantGains[3] = { 1.0, 0.5, 0.25 };
    // Higher formants get a higher Q. The bandwidth, centre divided by Q, stays near 90–140 Hz:
    // for the vowel a that is 730/6 ≈ 122 Hz and 2440/18 ≈ 136 Hz.
    constexpr double formantQ[3] = { 6.0, 12.0, 18.0 };

    struct Syllable
    {
        // Starts must rise through the table, because voicedSignal takes the last entry whose
        // start has passed as the current syllable.
        double start, length;   // seconds
        int vowel;
        double pitchStart, pitchEnd;   // Hz
        // Scales both the voiced envelope and the syllable's sibilant burst.
        float level;
        bool sibilantOnset;
    };

    // A phrase, a pause that leaves only the room and the noise floor, and a second phrase.
    constexpr Syllable syllables[] = {
        { 0.15, 0.20, 0, 125.0, 135.0, 0.9f,  true  },
        { 0.40, 0.16, 2, 135.0, 128.0, 0.7f,  false },
        { 0.60, 0.24, 3, 130.0, 118.0, 1.0f,  false },
        { 0.90, 0.18, 1, 120.0, 126.0, 0.8f,  true  },
        { 1.12, 0.30, 4, 126.0, 105.0, 0.85f, false },
        { 1.95, 0.18, 1, 128.0, 140.0, 0.9f,  true  },
        { 2.17, 0.20, 0, 140.0, 132.0, 1.0f,  false },
        { 2.42, 0.14, 2, 132.0, 125.0, 0.6f,  true  },
        { 2.60, 0.28, 3, 125.0, 100.0, 0.8f,  false },
    };

    constexpr double attackSeconds = 0.025;
    constexpr double releaseSeconds = 0.07;
    constexpr double sibilantSeconds = 0.09;
    constexpr double sibilantCutoffHz = 4500.0;
    constexpr float sibilantLevel = 0.25f;
    constexpr double vibratoHz = 5.0;
    constexpr double vibratoDepth = 0.012;
    constexpr double harmonicsUpToHz = 5000.0;
    constexpr double formantGlideSeconds = 0.03;
    constexpr int formantUpdateInterval = 32;

    constexpr double roomDecaySeconds = 0.6;       // time to fall by 60 dB
    constexpr float roomLevel = 0.35f;
    constexpr double roomDampingHz = 3500.0;
    constexpr double combDelaysMs[ToneGenerator::numChannels][4] = { { 29.7, 37.1, 41.1, 43.7 },
                                                                     { 31.3, 35.9, 42.7, 46.1 } };
    constexpr double diffuserDelaysMs[2] = { 5.0, 1.7 };
    constexpr float diffuserGain = 0.7f;

    constexpr float peakLevel = 0.7f;              // about -3 dBFS
    constexpr float noiseLevel = 0.01f;            // about -49 dBFS RMS after the low-pass
    constexpr double noiseLowpassHz = 6000.0;
    constexpr juce::int64 noiseSeed = 0x5eed;

    /** Raised-cosine fade in and out of one syllable; 0 outside it. */
    float syllableEnvelope (const Syllable& s, double t)
    {
        const auto local = t - s.start;

        if (local < 0.0 || local > s.length)
            return 0.0f;

        // Raised-cosine ramp clamped to 0..1. Attack is 25 ms and release 70 ms, and the two
        // multiply. At 12.5 ms into a 0.20 s syllable the attack gives 0.5 and the release gives
        // 1, so the envelope is 0.5.
        const auto ramp = [] (double x) { return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * juce::jlimit (0.0, 1.0, x)); };
        return (float) (ramp (local / attackSeconds) * ramp ((s.length - local) / releaseSeconds));
    }

    double onePoleCoefficient (double cutoffHz)
    {
        // Pole of a one-pole low-pass. It is used as y = x + a(y − x), so a larger cutoff gives a
        // smaller a and less smoothing.
        return std::exp (-twoPi * cutoffHz / ToneGenerator::sampleRate);
    }

    /** The voiced part: a band-limited pulse train whose pitch glides through each syllable,
        shaped by formants that glide from vowel to vowel. Mono. */
    std::vector<float> voicedSignal (int numSamples)
    {
        std::vector<float> out ((size_t) numSamples, 0.0f);

        std::array<juce::IIRFilter, 3> formantFilters;
        // Formants begin on the first syllable's vowel, so the clip does not open with a glide
        // from elsewhere.
        std::array<double, 3> formants { vowels[syllables[0].vowel].formants[0],
                                         vowels[syllables[0].vowel].formants[1],
                                         vowels[syllables[0].vowel].formants[2] };
        // Per-update step of an exponential approach with a 30 ms time constant. It is computed
        // for one update every 32 samples rather than per sample.
        const auto glide = 1.0 - std::exp (-(double) formantUpdateInterval / (formantGlideSeconds * ToneGenerator::sampleRate));

        double phase = 0.0;
        const Syllable* current = &syllables[0];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / ToneGenerator::sampleRate;

            // The current syllable switches 25 ms before its start, giving the formants time to
            // glide. It stays current through the gap that follows. Before 0.125 s the initial
            // first syllable remains current.
            for (const auto& s : syllables)
                if (t >= s.start - attackSeconds)
                    current = &s;

            // Band-pass coefficients are recomputed only every 32 samples, each formant moving a
            // fraction of the way toward the current vowel's target.
            if (i % formantUpdateInterval == 0)
            {
                for (size_t f = 0; f < formants.size(); ++f)
                {
                    formants[f] += glide * (vowels[current->vowel].formants[f] - formants[f]);
                    formantFilters[f].setCoefficients (juce::IIRCoefficients::makeBandPass (ToneGenerator::sampleRate, formants[f], formantQ[f]));
                }
            }

            // Progress is clamped, so the pitch holds at pitchStart before the syllable and at
            // pitchEnd after it.
            const auto progress = juce::jlimit (0.0, 1.0, (t - current->start) / current->length);
            // Vibrato of ±1.2% at 5 Hz rides on the linear glide.
            const auto pitch = (current->pitchStart + progress * (current->pitchEnd - current->pitchStart))
                               * (1.0 + vibratoDepth * std::sin (twoPi * vibratoHz * t));
            // Wrapping to one cycle keeps the phase small, so sin(k·phase) stays precise late in
            // the clip.
            phase = std::fmod (phase + twoPi * pitch / ToneGenerator::sampleRate, twoPi);

            const auto envelope = syllableEnvelope (*current, t) * current->level;

            // Outside syllables, including the early 25 ms, nothing is output, but the phase above
            // has still advanced.
            if (envelope <= 0.0f)
            {
                // Keep the filters running so their state decays naturally between syllables.
                for (auto& filter : formantFilters)
                    filter.processSingleSampleRaw (0.0f);

                continue;
            }

            // Harmonics falling at 6 dB per octave, up to where speech energy thins out.
            double source = 0.0;
            // Counts the harmonics at or below 5000 Hz. At 125 Hz that is 40.
            const auto numHarmonics = (int) (harmonicsUpToHz / pitch);

            for (int k = 1; k <= numHarmonics; ++k)
                source += std::sin (k * phase) / k;

            float shaped = 0.0f;

            for (size_t f = 0; f < formantFilters.size(); ++f)
                shaped += (float) formantGains[f] * formantFilters[f].processSingleSampleRaw ((float) source);

            out[(size_t) i] = envelope * shaped;
        }

        return out;
    }

    /** Adds a short burst of high-passed noise in front of the syllables that start with a
        sibilant. */
    void addSibilants (std::vector<float>& voice, juce::Random& random)
    {
        // Two cascaded high-passes give a steeper slope. Their state carries over from one burst
        // to the next.
        juce::IIRFilter highPass[2];

        for (auto& filter : highPass)
            filter.setCoefficients (juce::IIRCoefficients::makeHighPass (ToneGenerator::sampleRate, sibilantCutoffHz));

        for (const auto& s : syllables)
        {
            if (! s.sibilantOnset)
                continue;

            // The burst starts 60% of its 90 ms (54 ms) before the syllable, so it overlaps 36 ms
            // of the syllable. For the first syllable it runs from 0.096 s to 0.186 s.
            const auto first = (int) ((s.start - sibilantSeconds * 0.6) * ToneGenerator::sampleRate);
            const auto length = (int) (sibilantSeconds * ToneGenerator::sampleRate);

            for (int n = 0; n < length; ++n)
            {
                // Half-sine fade over the burst, so it starts and ends at zero.
                const auto shape = (float) std::sin (juce::MathConstants<double>::pi * n / length);
                auto sample = random.nextFloat() * 2.0f - 1.0f;

                for (auto& filter : highPass)
                    sample = filter.processSingleSampleRaw (sample);

                voice[(size_t) (first + n)] += sibilantLevel * s.level * shape * sample;
            }
        }
    }

    /** Feedback comb with a damped loop, for the room's late echo. */
    struct Comb
    {
        std::vector<float> line;
        size_t position = 0;
        float feedback = 0.0f;
        float damping = 0.0f;
        float lowpassState = 0.0f;

        explicit Comb (double delayMs)
            : line ((size_t) (delayMs * 0.001 * ToneGenerator::sampleRate)),
              feedback ((float) std::pow (10.0, -3.0 * delayMs * 0.001 / roomDecaySeconds)),
              damping ((float) onePoleCoefficient (roomDampingHz))
        {
        }

        float process (float x)
        {
            const auto delayed = line[position];
            // Low-pass inside the loop, so high frequencies die faster with each repeat.
            lowpassState = delayed + damping * (lowpassState - delayed);
            // The output is the sample written one full delay earlier. The slot is overwritten
            // with input plus damped feedback.
            line[position] = x + feedback * lowpassState;
            position = (position + 1) % line.size();
            return delayed;
        }
    };

    /** Schroeder all-pass, to blur the combs' repeats into a tail. */
    struct Diffuser
    {
        std::vector<float> line;
        size_t position = 0;

        explicit Diffuser (double delayMs) : line ((size_t) (delayMs * 0.001 * ToneGenerator::sampleRate)) {}

        float process (float x)
        {
            const auto delayed = line[position];
            // Standard Schroeder form with gain 0.7: the delayed value minus 0.7 times the fed
            // value keeps the magnitude response flat while smearing the timing.
            const auto fed = x + diffuserGain * delayed;
            line[position] = fed;
            position = (position + 1) % line.size();
            return delayed - diffuserGain * fed;
        }
    };

    std::vector<float> roomEcho (const std::vector<float>& dry, int channel)
    {
        std::vector<Comb> combs;
        std::vector<Diffuser> diffusers;

        // Each channel gets its own set of comb delays, so the two channels' tails differ.
        for (auto delay : combDelaysMs[channel])
            combs.emplace_back (delay);

        for (auto delay : diffuserDelaysMs)
            diffusers.emplace_back (delay);

        std::vector<float> wet (dry.size());

        for (size_t i = 0; i < dry.size(); ++i)
        {
            float sum = 0.0f;

            // The combs run in parallel on the dry signal. Their sum then passes through the
            // diffusers in series.
            for (auto& comb : combs)
                sum += comb.process (dry[i]);

            for (auto& diffuser : diffusers)
                sum = diffuser.process (sum);

            // Divides by the number of combs, so their summed output stays near the level of one
            // comb.
            wet[i] = sum / (float) combs.size();
        }

        return wet;
    }
}

juce::AudioBuffer<float> ToneGenerator::generate()
{
    const auto numSamples = (int) (lengthSeconds * sampleRate);
    juce::Random random (noiseSeed);

    auto dry = voicedSignal (numSamples);
    // Sibilants go into the dry voice before the room, so they get echo too.
    addSibilants (dry, random);

    juce::AudioBuffer<float> result (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto wet = roomEcho (dry, ch);
        auto* out = result.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            out[i] = dry[(size_t) i] + roomLevel * wet[(size_t) i];
    }

    // Loudest absolute sample across all channels. Scaling by 0.7/peak puts it at 0.7, and silence
    // is left unscaled.
    const auto peak = result.getMagnitude (0, numSamples);

    if (peak > 0.0f)
        result.applyGain (peakLevel / peak);

    // A steady, slightly dark hiss, independent in each channel.
    const auto noiseSmoothing = (float) onePoleCoefficient (noiseLowpassHz);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = result.getWritePointer (ch);
        float state = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            // One-pole low-pass at 6 kHz, with its state reset for each channel. The channels take
            // consecutive stretches of the shared random sequence, so their noise is independent.
            state = white + noiseSmoothing * (state - white);
            out[i] += noiseLevel * state;
        }
    }

    return result;
}
