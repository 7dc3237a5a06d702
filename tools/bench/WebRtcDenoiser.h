#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <memory>

/** WebRTC audio processing with only its noise suppression on (default level), one
    instance for the stream, fed 10 ms frames of float audio. */
class WebRtcDenoiser final
{
public:
    WebRtcDenoiser (int numChannels, int sampleRate);

    /** Cleans one 10 ms frame of every channel in place. */
    void process (juce::AudioBuffer<float>& frame) noexcept;

private:
    std::unique_ptr<webrtc::AudioProcessing> processing;
    webrtc::StreamConfig stream;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebRtcDenoiser)
};
