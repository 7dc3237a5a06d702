#include "StateCheck.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>

// libFuzzer target: arbitrary bytes as a saved state, then a few processed blocks.

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace
{
    StateCheck* check = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter store runs a timer, so the framework's message manager must exist. Both
    // live until the process ends: the fuzzer leaves through exit(), where tearing the
    // framework down would race its own static objects.
    juce::initialiseJuce_GUI();
    check = new StateCheck();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (const auto problem = check->restoreAndProcess (data, size); problem.isNotEmpty())
    {
        // Standard output: the fuzz script closes standard error, where the framework's debug
        // checks complain about every malformed stream.
        std::cout << "state check failed: " << problem << std::endl;
        std::abort();
    }

    return 0;
}
