/*
 * Builds the factory preset table once, in a function-local static, and hands out a reference to
 * it. Each preset pairs parameter IDs with values; "Init" lists none.
 */
#include "editor/FactoryPresets.h"
#include "processor/Parameters.h"

namespace
{
    /** The five percent settings and the leveler switch, in that order. */
    FactoryPreset preset (const char* name, float echo, float noise, float clarity, float deess, float punch, bool leveler)
    {
        // The five percent values always appear; the leveler is appended as 1.0 only when it is
        // on, and is otherwise left out of the preset entirely.
        FactoryPreset p { name, { { ParamIDs::echo, echo }, { ParamIDs::noise, noise }, { ParamIDs::clarity, clarity },
                                  { ParamIDs::deess, deess }, { ParamIDs::punch, punch } } };

        if (leveler)
            p.values.emplace_back (ParamIDs::leveler, 1.0f);

        return p;
    }
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // The function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static const std::vector<FactoryPreset> presets {
        FactoryPreset { "Init", {} },
        preset ("Podcast Standard", 35.0f, 40.0f, 45.0f, 30.0f, 40.0f, true),
        preset ("Echoey Room",      75.0f, 30.0f, 40.0f, 25.0f, 35.0f, true),
        preset ("Call Rescue",      55.0f, 70.0f, 55.0f, 20.0f, 45.0f, true),
        preset ("Radio Punch",      20.0f, 30.0f, 60.0f, 35.0f, 70.0f, true),
        preset ("Gentle Touch",     20.0f, 25.0f, 25.0f, 15.0f, 20.0f, false),
        preset ("Max Cleanup",      85.0f, 85.0f, 50.0f, 30.0f, 50.0f, true),
        preset ("Warm Voice",       25.0f, 35.0f, 15.0f, 20.0f, 45.0f, true),
    };

    return presets;
}
