#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

/** A deterministic, voice-like test signal: a glottal pulse train with a wandering pitch,
    shaped by three formant resonators and a syllable envelope, over steady room noise, with a
    decaying echo. It exercises every stage of the clean-up (tonal voice, sibilant bursts,
    pauses, noise floor, reverberant tails) without any recorded material.
*/
namespace VoiceSignal
{
    struct Options
    {
        double sampleRate = 48000.0;
        double seconds = 3.0;
        float voiceLevel = 0.3f;
        float noiseLevel = 0.01f;
        float echoGain = 0.35f;
        double echoDelaySeconds = 0.09;
    };

    /** A two-pole resonator at a centre frequency with a given bandwidth. */
    struct Resonator
    {
        Resonator (double centreHz, double bandwidthHz, double sampleRate)
        {
            constexpr double pi = 3.14159265358979323846;
            const auto r = std::exp (-pi * bandwidthHz / sampleRate);
            a1 = 2.0 * r * std::cos (2.0 * pi * centreHz / sampleRate);
            a2 = -r * r;
            gain = 1.0 - r;
        }

        double process (double x)
        {
            const auto y = gain * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }

        double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    };

    /** Mono samples of the test signal. */
    inline std::vector<float> generate (const Options& options = {})
    {
        constexpr double twoPi = 6.283185307179586;
        const auto fs = options.sampleRate;
        const auto length = (size_t) (options.seconds * fs);

        std::vector<float> out (length, 0.0f);
        Resonator f1 (700.0, 90.0, fs), f2 (1200.0, 110.0, fs), f3 (2600.0, 160.0, fs);
        std::uint32_t noiseState = 0x12345678u;

        const auto noise = [&noiseState]
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            return (double) (noiseState >> 8) / (double) (1u << 24) * 2.0 - 1.0;
        };

        double phase = 0.0;
        const auto echoDelay = (size_t) (options.echoDelaySeconds * fs);
        std::vector<double> dry (length, 0.0);

        for (size_t i = 0; i < length; ++i)
        {
            const auto t = (double) i / fs;

            // Syllables of about 0.25 s with short pauses; every fourth one ends in a hiss.
            const auto syllable = std::fmod (t, 0.32);
            const auto syllableIndex = (int) (t / 0.32);
            const auto voiced = syllable < 0.25 ? std::sin (twoPi * 0.5 * syllable / 0.25) : 0.0;
            const auto hiss = (syllableIndex % 4 == 3 && syllable > 0.18 && syllable < 0.28) ? 0.25 : 0.0;

            const auto pitch = 125.0 + 25.0 * std::sin (twoPi * 0.7 * t) + 10.0 * std::sin (twoPi * 3.1 * t);
            phase += pitch / fs;
            double pulse = 0.0;
            if (phase >= 1.0)
            {
                phase -= 1.0;
                pulse = 1.0;
            }

            const auto excitation = pulse * voiced;
            const auto formants = f1.process (excitation) * 6.0 + f2.process (excitation) * 4.0 + f3.process (excitation) * 2.5;
            const auto sibilant = hiss * noise() * (0.5 + 0.5 * std::sin (twoPi * 5500.0 * t));

            dry[i] = formants + sibilant;
        }

        for (size_t i = 0; i < length; ++i)
        {
            auto wet = dry[i];

            // A few decaying reflections stand in for a room.
            auto gain = (double) options.echoGain;
            for (size_t k = 1; k <= 4 && k * echoDelay <= i; ++k, gain *= 0.55)
                wet += gain * dry[i - k * echoDelay];

            out[i] = (float) (wet * options.voiceLevel + noise() * options.noiseLevel);
        }

        return out;
    }
}
