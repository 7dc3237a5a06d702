#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The audio every benchmark runs on: a voice-like signal at 48 kHz, the same every time.
    Syllables of a gliding harmonic tone with pauses between them, over a low noise floor;
    the second channel is a quieter copy a few milliseconds later with its own noise. */
namespace BenchSignal
{
    inline constexpr double sampleRate = 48000.0;

    /** 2.56 s: a whole number of every block size and of the peers' 10 ms frames. */
    inline constexpr int length = 122880;

    juce::AudioBuffer<float> make (int numChannels);
}
