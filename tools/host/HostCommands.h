#pragma once

#include <juce_core/juce_core.h>

/** The host tool's subcommands.

    Each writes its results on standard output as records, one a line, fields separated by
    tabs, the first field naming the record; errors go to standard error. Run on the message
    thread.
*/
namespace HostCommands
{
    /** Exit codes. */
    enum ExitCode
    {
        succeeded = 0,
        failed = 1,       // the plug-in, a file or a check failed
        misused = 2       // the command line was wrong
    };

    /** Runs the command that the first argument names; returns the process's exit code. */
    int run (const juce::StringArray& arguments);
}
