/*
 * Checks what arbitrary saved-state bytes do to a processor. The constructor saves the state of an
 * untouched processor once. Every check restores that state and re-prepares the processor, then
 * loads the given bytes and processes two blocks of seeded noise. It then inspects the output
 * samples and the parameter values. A check also requires the restored parameters to survive a
 * save into a second processor unchanged. seedStates builds real saved states from throwaway
 * processors in a range of settings and A/B slot situations.
 */
#include "StateCheck.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 640;
    constexpr int numBlocks = 2;   // the cleaner's delayed output arrives in the second
    constexpr float noiseLevel = 0.9f;
    // A fixed seed makes the noise identical in every check, so a failure depends on the input
    // bytes alone.
    constexpr juce::int64 noiseSeed = 7;

    // Takes the value in the parameter's real units and converts it to the normalised 0..1 form
    // that setValueNotifyingHost expects.
    void setParameter (SonvaleVoiceProcessor& processor, const char* id, float realValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    juce::MemoryBlock save (SonvaleVoiceProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** Every parameter's normalised value, or an error when one is non-finite or out of range. */
    juce::String readParameters (SonvaleVoiceProcessor& processor, juce::Array<float>& values)
    {
        // Stops at the first bad parameter. By then, values holds only the parameters before it.
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto value = parameter->getValue();
            const auto raw = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();

            // The negated comparisons also catch NaN, which fails every comparison. A NaN value
            // makes value >= 0.0f false, so the parameter is reported.
            if (! (value >= 0.0f && value <= 1.0f) || ! (raw >= range.start && raw <= range.end))
                return "parameter " + ranged->getParameterID() + " is " + juce::String (raw) + " (normalised "
                       + juce::String (value) + ")";

            values.add (value);
        }

        return {};
    }
}


//==============================================================================
StateCheck::StateCheck()
    : buffer (SonvaleVoiceProcessor::maxChannels, blockSize)
{
    // Captured once, so startFresh can undo whatever an earlier check restored without
    // constructing a new processor.
    processor.getStateInformation (freshState);
}

void StateCheck::startFresh (SonvaleVoiceProcessor& p)
{
    // The fresh state is restored first and preparation follows, so each check starts from the
    // same settings and a new preparation.
    p.setStateInformation (freshState.getData(), (int) freshState.getSize());
    p.prepareToPlay (sampleRate, blockSize);
}

juce::String StateCheck::restoreAndProcess (const void* data, size_t size)
{
    startFresh (processor);
    // setStateInformation takes an int size, so larger sizes are clamped to the int maximum
    // instead of wrapping negative.
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    juce::MidiBuffer midi;
    juce::Random random (noiseSeed);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, noiseLevel * (random.nextFloat() * 2.0f - 1.0f));

        processor.processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! (std::abs (buffer.getSample (c, i)) <= 1.0f))
                    return "output sample " + juce::String (i) + " of block " + juce::String (block) + " is "
                           + juce::String (buffer.getSample (c, i));
    }

    juce::Array<float> restored, again;

    if (const auto problem = readParameters (processor, restored); problem.isNotEmpty())
        return problem;

    // A saved state names every setting, so the second processor needs no fresh start.
    const auto saved = save (processor);
    second.setStateInformation (saved.getData(), (int) saved.getSize());

    if (const auto problem = readParameters (second, again); problem.isNotEmpty())
        return "after saving and restoring again, " + problem;

    // The normalised values are compared element by element, in parameter order.
    if (restored != again)
        return "saving and restoring the restored settings changed them";

    return {};
}

std::vector<std::pair<juce::String, juce::MemoryBlock>> StateCheck::seedStates()
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> seeds;

    {
        SonvaleVoiceProcessor processor;
        seeds.emplace_back ("default.state", save (processor));

        // The parameter tree written straight to a stream, bypassing getStateInformation, to seed
        // inputs of that shape.
        juce::MemoryOutputStream bare;
        processor.apvts.copyState().writeToStream (bare);
        seeds.emplace_back ("bare-parameter-tree.state", bare.getMemoryBlock());
    }

    {
        SonvaleVoiceProcessor processor;
        // Values in each parameter's real units, with power set to 0.
        for (const auto& [id, value] : { std::pair { ParamIDs::echo, 25.0f }, { ParamIDs::noise, 50.5f },
                                         { ParamIDs::clarity, 75.0f }, { ParamIDs::deess, 10.0f },
                                         { ParamIDs::punch, 90.0f }, { ParamIDs::leveler, 1.0f },
                                         { ParamIDs::out, -6.5f }, { ParamIDs::power, 0.0f } })
            setParameter (processor, id, value);

        processor.setStateProperty (StateIDs::presetIdx, 3);
        processor.setStateProperty (StateIDs::presetName, "Podcast");
        processor.setStateProperty (StateIDs::uiW, 1280);
        processor.setStateProperty (StateIDs::uiH, 720);
        seeds.emplace_back ("every-setting.state", save (processor));

        // Saves again after copying the settings into the other A/B slot.
        processor.copyToOtherSlot();
        seeds.emplace_back ("copied-to-other-slot.state", save (processor));

        // After toggling, two settings are moved so the live slot differs from the copy.
        processor.toggleAB();
        setParameter (processor, ParamIDs::echo, 100.0f);
        setParameter (processor, ParamIDs::out, 24.0f);
        seeds.emplace_back ("slot-b-live.state", save (processor));
    }

    {
        SonvaleVoiceProcessor processor;
        processor.toggleAB();
        // Every parameter goes to its range start, the low edge that readParameters checks, after
        // one A/B toggle.
        for (const auto* id : ParamIDs::all)
            setParameter (processor, id, processor.apvts.getParameter (id)->getNormalisableRange().start);

        seeds.emplace_back ("range-starts-after-first-ab.state", save (processor));
    }

    return seeds;
}
