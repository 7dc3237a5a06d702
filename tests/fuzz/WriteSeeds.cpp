#include "StateCheck.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Writes the real saved states that start the fuzzer's corpus into the folder given.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: state-seeds FOLDER" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    for (const auto& [name, state] : StateCheck::seedStates())
    {
        if (! folder.getChildFile (name).replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "state-seeds: cannot write " << name << std::endl;
            return 1;
        }
    }

    return 0;
}
