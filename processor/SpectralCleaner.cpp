#include "processor/SpectralCleaner.h"

void SpectralCleaner::prepare (double newSampleRate, int numOutputChannels)
{
    sampleRate = newSampleRate;
    numChannels = juce::jlimit (1, 2, numOutputChannels);
}

void SpectralCleaner::process (juce::AudioBuffer<float>&, float, float) noexcept
{
}
