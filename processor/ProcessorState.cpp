#include "processor/SonvaleVoiceProcessor.h"

// Placeholder until saved state and A/B land.
void SonvaleVoiceProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void SonvaleVoiceProcessor::setStateInformation (const void*, int)
{
}

void SonvaleVoiceProcessor::toggleAB()
{
}

void SonvaleVoiceProcessor::copyToOtherSlot()
{
}

void SonvaleVoiceProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty (name, value, nullptr);
}
