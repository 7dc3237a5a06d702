#include <gtest/gtest.h>

#include "EditorTestAccess.h"
#include "editor/FactoryPresets.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int messageRounds = 240;
    constexpr int minimumWorkerRounds = 40;   // each other thread overlaps this much at least
    constexpr float noiseLevel = 0.9f;

    /** One processor and its editor shared by four threads, as a host runs them: the audio
        thread processes, a host thread saves and restores the state, another automates every
        parameter, and the message thread (this one) switches A/B, copies, applies presets,
        resizes the window and runs the editor's display timer. The sanitizer build runs this
        with ThreadSanitizer; here it checks the audio stays clean and the state consistent. */
    TEST (Concurrency, AudioHostAutomationAndEditorThreadsShareOneProcessor)
    {
        SonvaleVoiceProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        auto editor = std::make_unique<SonvaleVoiceEditor> (processor);
        EditorTestAccess access (*editor);

        std::atomic<bool> stop { false };
        std::atomic<int> audioBlocks { 0 }, hostRounds { 0 }, automationRounds { 0 };
        std::atomic<juce::int64> badSamples { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (1);

            while (! stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, noiseLevel * (random.nextFloat() * 2.0f - 1.0f));

                processor.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        if (! (std::abs (buffer.getSample (c, i)) <= 1.0f))
                            ++badSamples;

                ++audioBlocks;
            }
        });

        std::thread host ([&]
        {
            juce::MemoryBlock first;
            processor.getStateInformation (first);

            while (! stop.load())
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);

                // Restores what it just saved, and now and then the first state it saw.
                const auto& restore = hostRounds.load() % 3 == 0 ? first : saved;
                processor.setStateInformation (restore.getData(), (int) restore.getSize());
                ++hostRounds;
            }
        });

        std::thread automation ([&]
        {
            juce::Random random (2);
            const auto parameters = processor.getParameters();

            while (! stop.load())
            {
                for (auto* parameter : parameters)
                    parameter->setValueNotifyingHost (random.nextFloat());

                ++automationRounds;
            }
        });

        const auto numPresets = (int) getFactoryPresets().size();
        juce::Random random (3);

        const auto workersBehind = [&]
        {
            return audioBlocks.load() < minimumWorkerRounds || hostRounds.load() < minimumWorkerRounds
                || automationRounds.load() < minimumWorkerRounds;
        };

        for (int round = 0; round < messageRounds || workersBehind(); ++round)
        {
            switch (round % 4)
            {
                case 0:  access.clickAB(); break;
                case 1:  access.clickCopy(); break;
                case 2:  editor->applyPreset (round % numPresets); break;
                default: editor->setSize (SonvaleVoiceEditor::minWidth + random.nextInt (SonvaleVoiceEditor::maxWidth - SonvaleVoiceEditor::minWidth + 1),
                                          SonvaleVoiceEditor::minHeight + random.nextInt (SonvaleVoiceEditor::maxHeight - SonvaleVoiceEditor::minHeight + 1));
                         break;
            }

            access.tick();
        }

        stop = true;
        audio.join();
        host.join();
        automation.join();

        EXPECT_EQ (badSamples.load(), 0);

        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (32) << ": " << value;
        }

        // The state still round-trips after all that.
        juce::MemoryBlock saved, again;
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        processor.getStateInformation (again);
        EXPECT_EQ (saved, again);
    }
}
