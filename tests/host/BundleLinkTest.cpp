#include "PluginIdentity.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

namespace
{
    constexpr const char* neededMarker = "Shared library: [";

    /** The bundle's one shared object, Contents/<architecture>-linux/<name>.so; none when the
        bundle holds none or several. */
    juce::File bundleModule()
    {
        const auto found = juce::File (PluginIdentity::bundle).getChildFile ("Contents")
                               .findChildFiles (juce::File::findFiles, true, "*.so");
        return found.size() == 1 ? found.getFirst() : juce::File();
    }

    /** The last word of every line: the symbol's name in nm's listing. */
    juce::StringArray lastWords (const juce::String& text)
    {
        juce::StringArray words;

        for (const auto& line : juce::StringArray::fromLines (text))
            if (const auto tokens = juce::StringArray::fromTokens (line, false); ! tokens.isEmpty())
                words.add (tokens[tokens.size() - 1]);

        return words;
    }

    /** The libraries named by the "needed" entries of readelf's listing. */
    juce::StringArray neededLibraries (const juce::String& text)
    {
        juce::StringArray names;

        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.contains (neededMarker))
                names.add (line.fromFirstOccurrenceOf (neededMarker, false, false).upToFirstOccurrenceOf ("]", false, false));

        return names;
    }

    //==============================================================================
    /** The module's dynamic symbols (what it imports and exports) and the libraries it needs
        name no FFTW: its copy is linked in and kept inside. Each listing must also name what
        every build of the module has, so that an empty or wrong listing cannot pass. */
    TEST (BundleLinkTest, DynamicLinkNeitherImportsExportsNorNeedsFftw)
    {
        struct Listing
        {
            const char* tool;
            juce::StringArray (*names) (const juce::String&);
            const char* alwaysThere;
            const char* fftwPrefix;
        };

        const Listing listings[] = {
            { SONVALE_NM,      lastWords,       "GetPluginFactory", "fftw" },      // fftw_, fftwf_, fftwl_
            { SONVALE_READELF, neededLibraries, "libc.so.6",        "libfftw" },
        };

        const auto module = bundleModule();
        ASSERT_TRUE (module.existsAsFile()) << "no single shared object in " << PluginIdentity::bundle;

        for (const auto& listing : listings)
        {
            const auto run = ToolRun::run ({ listing.tool, "--dynamic", module.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.output;

            const auto names = listing.names (run.output);
            EXPECT_TRUE (names.contains (listing.alwaysThere)) << run.output;

            juce::StringArray fftw;

            for (const auto& name : names)
                if (name.startsWith (listing.fftwPrefix))
                    fftw.add (name);

            EXPECT_TRUE (fftw.isEmpty()) << listing.tool << ": " << fftw.joinIntoString (" ");
        }
    }

    /** A host on the system's shared FFTW plans before it loads the bundle, and executes and
        destroys that plan at exit, after the bundle's own clean-up has run. Under the memory
        checker none of it may touch freed memory. Only invalid accesses count; uninitialised
        bytes, which the windowing libraries report and which say nothing of this, are not checked. */
    TEST (BundleLinkTest, AHostsOwnPlanOnTheSharedFftwOutlivesTheBundleUntouched)
    {
        const auto run = ToolRun::run ({ SONVALE_VALGRIND, "--tool=memcheck", "--undef-value-errors=no",
                                         "--leak-check=no", PluginIdentity::fftNeighbour, PluginIdentity::bundle });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.value ("processed"), "512");
        EXPECT_EQ (run.value ("neighbour-dc"), "1024");   // the plan still computes at exit

        for (const auto* kind : { "Invalid read", "Invalid write", "Invalid free" })
            EXPECT_FALSE (run.output.contains (kind)) << run.output;
    }
}
