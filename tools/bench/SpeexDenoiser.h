#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <speex/speex_preprocess.h>

#include <vector>

/** speexdsp's preprocessor with denoising on (its defaults otherwise), one state per
    channel, fed 16-bit frames as its interface takes them; the conversion counts as part of
    its cost, as it would for anyone using it on float audio. */
class SpeexDenoiser final
{
public:
    SpeexDenoiser (int numChannels, int frameSize, int sampleRate);
    ~SpeexDenoiser();

    /** Cleans one frame of every channel in place; the buffer holds exactly one frame. */
    void process (juce::AudioBuffer<float>& frame) noexcept;

private:
    std::vector<SpeexPreprocessState*> states;
    std::vector<spx_int16_t> samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeexDenoiser)
};
