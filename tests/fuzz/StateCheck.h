#pragma once

#include "processor/SonvaleVoiceProcessor.h"

#include <utility>
#include <vector>

/** What a saved state from anywhere (a project file, a fuzzer) may do to a processor: the
    fuzz target, the corpus replay test and the seed writer share it.

    It keeps two processors and returns them to the same settings and a fresh preparation
    before every check, so that a check depends on its bytes alone and costs no construction.
*/
class StateCheck final
{
public:
    StateCheck();

    /** Restores the bytes into the prepared processor, processes a few blocks and checks that
        the output is finite and within full scale, that every parameter is finite and in its
        range, and that the restored settings save and restore again unchanged. Returns an
        empty string when all is well, otherwise what went wrong. */
    juce::String restoreAndProcess (const void* data, size_t size);

    /** Real saved states of a processor in a range of situations, each with a file name. */
    static std::vector<std::pair<juce::String, juce::MemoryBlock>> seedStates();

private:
    void startFresh (SonvaleVoiceProcessor&);

    SonvaleVoiceProcessor processor, second;
    juce::MemoryBlock freshState;
    juce::AudioBuffer<float> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateCheck)
};
