#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/common/OneShotApplication.h"

#include <vector>

namespace juce
{
    extern int juce_argc;
    extern const char* const* juce_argv;
}

namespace
{
    /** Runs the tests on the message thread once the application is up, then quits with their
        result, so components and windows behave as they do in a host. */
    class EditorTestApplication final : public OneShotApplication
    {
    public:
        const juce::String getApplicationName() override     { return "Sonvale Voice editor tests"; }
        const juce::String getApplicationVersion() override  { return SONVALE_VERSION_STRING; }

    private:
        std::optional<int> run() override
        {
            std::vector<char*> args;

            for (int i = 0; i < juce::juce_argc; ++i)
                args.push_back (const_cast<char*> (juce::juce_argv[i]));

            // The flag parser moves the list's terminating null down as it removes flags.
            auto argc = (int) args.size();
            args.push_back (nullptr);
            ::testing::InitGoogleTest (&argc, args.data());
            return RUN_ALL_TESTS();
        }
    };
}

START_JUCE_APPLICATION (EditorTestApplication)
