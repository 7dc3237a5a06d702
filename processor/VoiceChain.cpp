#include "processor/SonvaleVoiceProcessor.h"

// Placeholder until the voice chain lands: the chain leaves the audio as it is.
void SonvaleVoiceProcessor::prepareChain()
{
}

void SonvaleVoiceProcessor::processChain (juce::AudioBuffer<float>&, int) noexcept
{
}
