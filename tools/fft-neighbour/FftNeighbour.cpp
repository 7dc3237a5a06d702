// A host that uses the system's shared FFTW itself, as many DAWs do: it makes a plan before
// main, loads a VST3 bundle, runs one instance for a block, lets the bundle go, and exits.
// Its plan is used last, by a global object's destructor at exit, after everything the bundle
// ran at its unload. Under a memory checker this shows whether the bundle reached into the
// process's FFTW. Output: one tab-separated record a line; exit code 1 when the bundle cannot
// be loaded or run.
//
//     fft-neighbour BUNDLE

#include "tools/common/OneShotApplication.h"
#include "tools/host/PluginHost.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace
{
    constexpr int transformSize = 1024;
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    /** The host's own transform, planned before main and executed and destroyed at exit. */
    class NeighbourPlan final
    {
    public:
        NeighbourPlan()
            : input (fftwf_alloc_real (transformSize)),
              output (fftwf_alloc_complex (transformSize / 2 + 1)),
              plan (fftwf_plan_dft_r2c_1d (transformSize, input, output, FFTW_ESTIMATE))
        {
        }

        /** Prints the transform's DC bin of a constant 1, which is the transform's size. */
        ~NeighbourPlan()
        {
            std::fill (input, input + transformSize, 1.0f);
            fftwf_execute (plan);
            std::printf ("neighbour-dc\t%g\n", (double) output[0][0]);

            fftwf_destroy_plan (plan);
            fftwf_free (output);
            fftwf_free (input);
        }

    private:
        float* input;
        fftwf_complex* output;
        fftwf_plan plan;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeighbourPlan)
    };

    NeighbourPlan neighbourPlan;

    int fail (const juce::String& message)
    {
        std::cout.flush();
        std::cerr << "fft-neighbour: " << message << std::endl;
        return 1;
    }

    /** Loads the bundle, runs one stereo block of silence through a new instance, and lets
        both go. */
    class NeighbourApplication final : public OneShotApplication
    {
    public:
        const juce::String getApplicationName() override     { return "fft-neighbour"; }
        const juce::String getApplicationVersion() override  { return SONVALE_VERSION_STRING; }

    private:
        std::optional<int> run() override
        {
            const auto arguments = getCommandLineParameterArray();

            if (arguments.size() != 1)
                return fail ("usage: fft-neighbour BUNDLE");

            PluginHost host { juce::File (arguments[0]) };

            if (! host.isLoaded())
                return fail (host.getError());

            juce::String error;
            auto instance = host.createInstance (error);

            if (instance == nullptr)
                return fail (error);

            if (! PluginHost::prepare (*instance, juce::AudioChannelSet::stereo(), sampleRate, blockSize))
                return fail ("the plug-in refused a stereo layout");

            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.clear();
            PluginHost::process (*instance, buffer);
            std::cout << "processed\t" << buffer.getNumSamples() << std::endl;
            return 0;
        }
    };
}

START_JUCE_APPLICATION (NeighbourApplication)
