/*
 * Drives one WebRTC audio processing instance with only noise suppression enabled. The one stream
 * config describes all four of its streams, and each frame is processed in place by passing the
 * same channel pointers as input and output.
 */
#include "tools/bench/WebRtcDenoiser.h"

WebRtcDenoiser::WebRtcDenoiser (int numChannels, int sampleRate)
    : processing (webrtc::AudioProcessing::Create()),
      stream (sampleRate, numChannels)
{
    processing->Initialize ({ { stream, stream, stream, stream } });
    processing->noise_suppression()->Enable (true);
}

void WebRtcDenoiser::process (juce::AudioBuffer<float>& frame) noexcept
{
    auto* const* channels = frame.getArrayOfWritePointers();
    processing->ProcessStream (channels, stream, stream, channels);
}
