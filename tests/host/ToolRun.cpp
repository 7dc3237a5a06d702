/*
 * Runs a command line as a child process with its standard output and error read into one string,
 * then picks out the tab-separated lines whose first field names a record kind. A start that fails
 * leaves exitCode at -1 and output empty.
 */
#include "ToolRun.h"

namespace
{
    constexpr int timeoutMs = 300000;
}

ToolRun ToolRun::run (const juce::StringArray& command)
{
    ToolRun result;
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.output = process.readAllProcessOutput();

    // A tool still running after five minutes is killed and exitCode stays -1, so a hung tool
    // reads as a failed run.
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();
    else
        process.kill();

    return result;
}

std::vector<juce::StringArray> ToolRun::records (const juce::String& kind) const
{
    std::vector<juce::StringArray> found;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields[0] == kind)
        {
            fields.remove (0);
            found.push_back (fields);
        }
    }

    return found;
}

juce::String ToolRun::value (const juce::String& kind) const
{
    const auto found = records (kind);
    return found.empty() ? juce::String() : found.front()[0];
}
