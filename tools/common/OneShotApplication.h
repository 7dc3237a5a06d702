#pragma once

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>
#include <optional>

/** A JUCE application that runs one job on the message thread once the framework is up, then
    quits with the job's result as the exit code. The test runner and the tools use it: being an
    application rather than a plain main gives components, windows and hosted plug-ins the
    running message loop they expect. */
class OneShotApplication : public juce::JUCEApplicationBase
{
public:
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override                                  {}
    void resumed() override                                    {}
    void systemRequestedQuit() override                        { quit(); }
    void shutdown() override                                   {}

    void unhandledException (const std::exception* e, const juce::String&, int) override
    {
        std::cerr << getApplicationName() << ": unhandled exception"
                  << (e != nullptr ? juce::String (": ") + e->what() : juce::String()) << std::endl;
        finish (1);
    }

    void initialise (const juce::String&) override
    {
        juce::MessageManager::callAsync ([this]
        {
            if (const auto result = run())
                finish (*result);
        });
    }

protected:
    /** The job; its result becomes the process's exit code. A job that goes on after it
        returns (nothing) calls finish() itself. */
    virtual std::optional<int> run() = 0;

    /** Quits with this exit code. */
    void finish (int result)
    {
        std::cout.flush();
        setApplicationReturnValue (result);
        quit();
    }
};
