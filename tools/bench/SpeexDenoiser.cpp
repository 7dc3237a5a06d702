/*
 * Wraps speexdsp's preprocessor as one state per channel, with denoising switched on. process()
 * converts each channel into one shared 16-bit scratch frame, runs that channel's state on it in
 * place, and converts the result back. The frame must hold at least as many channels as there are
 * states and frameSize samples.
 */
#include "tools/bench/SpeexDenoiser.h"

#include <cmath>

namespace
{
    constexpr float int16Scale = 32767.0f;
}

SpeexDenoiser::SpeexDenoiser (int numChannels, int frameSize, int sampleRate)
    : samples ((size_t) frameSize)
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* state = speex_preprocess_state_init (frameSize, sampleRate);
        int on = 1;
        speex_preprocess_ctl (state, SPEEX_PREPROCESS_SET_DENOISE, &on);
        states.push_back (state);
    }
}

SpeexDenoiser::~SpeexDenoiser()
{
    for (auto* state : states)
        speex_preprocess_state_destroy (state);
}

void SpeexDenoiser::process (juce::AudioBuffer<float>& frame) noexcept
{
    for (size_t c = 0; c < states.size(); ++c)
    {
        auto* data = frame.getWritePointer ((int) c);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (spx_int16_t) std::lrint (juce::jlimit (-1.0f, 1.0f, data[i]) * int16Scale);

        speex_preprocess_run (states[c], samples.data());

        for (size_t i = 0; i < samples.size(); ++i)
            data[i] = (float) samples[i] * (1.0f / int16Scale);
    }
}
