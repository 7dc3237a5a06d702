// Renders the editor to PNG at its default and minimum sizes while a generated voice-like
// signal plays through the processor in real time, so the analyser, meter and animation
// show what a user sees. Usage: sonvale-screenshot OUTPUT_DIR

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/FactoryPresets.h"
#include "editor/SonvaleVoiceEditor.h"
#include "processor/SonvaleVoiceProcessor.h"
#include "tools/common/OneShotApplication.h"
#include "tools/common/RealTimePlayer.h"
#include "tools/common/ToneGenerator.h"

namespace
{
    // The tone generator's rate is reused so the processor is prepared at the rate the generated
    // signal was made for.
    constexpr double sampleRate = ToneGenerator::sampleRate;
    constexpr int blockSize = 512;
    constexpr int podcastPresetIndex = 1;

    class ScreenshotApplication final : public OneShotApplication
    {
    public:
        const juce::String getApplicationName() override     { return "sonvale-screenshot"; }
        const juce::String getApplicationVersion() override  { return SONVALE_VERSION_STRING; }

    private:
        std::optional<int> run() override
        {
            // The whole command line is one directory path, unquoted and trimmed, resolved against
            // the current working directory.
            const auto argument = getCommandLineParameters().unquoted().trim();
            outputDir = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

            // An empty argument or a directory that cannot be created exits with code 2 before any
            // processing or window is set up.
            if (argument.isEmpty() || ! outputDir.createDirectory())
            {
                std::fputs ("usage: sonvale-screenshot OUTPUT_DIR\n", stderr);
                return 2;
            }

            // The processor is prepared before the editor exists and before the feeder thread
            // starts calling processBlock.
            processor.prepareToPlay (sampleRate, blockSize);
            editor = std::make_unique<SonvaleVoiceEditor> (processor);
            editor->applyPreset (podcastPresetIndex);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            feeder.startThread (juce::Thread::Priority::highest);

            // Three seconds of playback fill the analyser and meter before the first capture; one
            // second after resizing to the minimum the second is taken, and the exit code is 1 if
            // either write failed.
            juce::Timer::callAfterDelay (3000, [this]
            {
                save ("editor-default.png");
                editor->setSize (SonvaleVoiceEditor::minWidth, SonvaleVoiceEditor::minHeight);

                juce::Timer::callAfterDelay (1000, [this]
                {
                    save ("editor-minimum.png");
                    finish (failedToWrite ? 1 : 0);
                });
            });

            // No exit code yet; finish in the second timer supplies it.
            return {};
        }

        void shutdown() override
        {
            // The feeder is stopped first so processBlock is no longer called while the editor is
            // torn down.
            feeder.stopThread (2000);
            editor = nullptr;
        }

        void save (const juce::String& name)
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = outputDir.getChildFile (name);
            // FileOutputStream appends to an existing file, so an old PNG is removed first.
            file.deleteFile();

            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;

            if (stream.openedOk() && png.writeImageToStream (image, stream))
            {
                std::printf ("wrote %s (%d x %d)\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
            }
            else
            {
                std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
                failedToWrite = true;
            }
        }

        juce::File outputDir;
        bool failedToWrite = false;
        // Declared before the feeder, so the processor and the empty MIDI buffer exist before its
        // callback can reach them.
        SonvaleVoiceProcessor processor;
        juce::MidiBuffer midi;

        // The processor hears the signal in real time, so the display moves as a user sees it.
        RealTimePlayer feeder { ToneGenerator::generate(), sampleRate, blockSize,
                                [this] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); } };
        // Declared last, so the editor is destroyed before the feeder and processor.
        std::unique_ptr<SonvaleVoiceEditor> editor;
    };
}

START_JUCE_APPLICATION (ScreenshotApplication)
