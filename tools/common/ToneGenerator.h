#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A short stereo test signal that behaves like a voice recorded in a room: voiced syllables
    (a band-limited glottal pulse train through moving vowel formants) with sibilant onsets,
    a room's decaying echo, and a steady noise floor. The same every time. */
class ToneGenerator final
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int numChannels = 2;
    static constexpr double lengthSeconds = 3.0;

    static juce::AudioBuffer<float> generate();

private:
    ToneGenerator() = delete;
};
