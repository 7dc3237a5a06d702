#include "tools/host/HostCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    /** Runs one command on the message thread once the framework is up, then quits with its
        exit code. Being an application (rather than a plain main) gives hosted plug-ins the
        running message loop and windowing they expect. */
    class HostApplication final : public juce::JUCEApplicationBase
    {
    public:
        const juce::String getApplicationName() override           { return "sonvale-host"; }
        const juce::String getApplicationVersion() override        { return SONVALE_VERSION_STRING; }
        bool moreThanOneInstanceAllowed() override                 { return true; }
        void anotherInstanceStarted (const juce::String&) override {}
        void suspended() override                                  {}
        void resumed() override                                    {}
        void systemRequestedQuit() override                        { quit(); }
        void shutdown() override                                   {}

        void unhandledException (const std::exception* e, const juce::String&, int) override
        {
            std::cerr << "sonvale-host: unhandled exception" << (e != nullptr ? juce::String (": ") + e->what() : juce::String())
                      << std::endl;
            setApplicationReturnValue (HostCommands::failed);
            quit();
        }

        void initialise (const juce::String&) override
        {
            juce::MessageManager::callAsync ([this]
            {
                const auto result = HostCommands::run (getCommandLineParameterArray());
                std::cout.flush();
                setApplicationReturnValue (result);
                quit();
            });
        }
    };
}

START_JUCE_APPLICATION (HostApplication)
