#include <gtest/gtest.h>

#include "fuzz/StateCheck.h"

namespace
{
    juce::Array<juce::File> corpusFiles()
    {
        return juce::File (SONVALE_STATE_CORPUS).findChildFiles (juce::File::findFiles, false);
    }

    /** The fuzzer's corpus, replayed: real saved states and whatever inputs the fuzzer kept. */
    TEST (StateCorpus, EveryCorpusInputRestoresIntoAFiniteInRangeProcessor)
    {
        const auto files = corpusFiles();
        ASSERT_FALSE (files.isEmpty()) << SONVALE_STATE_CORPUS;
        StateCheck check;

        for (const auto& file : files)
        {
            juce::MemoryBlock data;
            ASSERT_TRUE (file.loadFileAsData (data)) << file.getFileName();
            EXPECT_EQ (check.restoreAndProcess (data.getData(), data.getSize()), juce::String()) << file.getFileName();
        }
    }

    /** The corpus starts from what the processor saves today; a change of format shows here
        until state-seeds writes the corpus anew. */
    TEST (StateCorpus, HoldsTheSavedStatesTheProcessorWritesNow)
    {
        for (const auto& [name, state] : StateCheck::seedStates())
        {
            juce::MemoryBlock stored;
            EXPECT_TRUE (juce::File (SONVALE_STATE_CORPUS).getChildFile (name).loadFileAsData (stored)) << name;
            EXPECT_EQ (stored, state) << name;
        }
    }
}
