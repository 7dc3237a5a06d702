#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

/** One run of a command-line tool and the tab-separated records it printed: each line's
    first field names the record, the rest are its fields. */
struct ToolRun
{
    /** Runs the command to the end (or kills it after the timeout). Its error messages are
        kept in the output too, so that failures show them; they are no records. */
    static ToolRun run (const juce::StringArray& command);

    /** The fields after the name of every record of this kind, in the order printed. */
    std::vector<juce::StringArray> records (const juce::String& kind) const;

    /** The first field of the first record of this kind; empty when there is none. */
    juce::String value (const juce::String& kind) const;

    int exitCode = -1;
    juce::String output;
};

namespace juce
{
    /** Lets test failures show a record's fields instead of its bytes. */
    inline void PrintTo (const StringArray& fields, std::ostream* stream)
    {
        *stream << '[' << fields.joinIntoString (" | ") << ']';
    }
}
