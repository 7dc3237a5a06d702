#include "tools/host/HostCommands.h"
#include "tools/common/OneShotApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>


namespace
{
    /** Runs one command on the message thread once the framework is up, then quits with its
        exit code. Being an application (rather than a plain main) gives hosted plug-ins the
        running message loop and windowing they expect. */
    class HostApplication final : public OneShotApplication
    {
    public:
        const juce::String getApplicationName() override     { return "sonvale-host"; }
        const juce::String getApplicationVersion() override  { return SONVALE_VERSION_STRING; }

    private:
        std::optional<int> run() override  { return HostCommands::run (getCommandLineParameterArray()); }
    };
}

START_JUCE_APPLICATION (HostApplication)
