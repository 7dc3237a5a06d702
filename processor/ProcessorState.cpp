#include "processor/SonvaleVoiceProcessor.h"

#include <cmath>
#include <optional>

namespace
{
    // The saved state: an "ECRoot" tree holding the live parameter tree (child 0), the other
    // A/B snapshot when there is one (child 1), and which of the two is live.
    const juce::Identifier rootType { "ECRoot" };
    const juce::Identifier isBProperty { "isB" };

    // The parameter store's child format: one "PARAM" child per parameter, with "id" and "value".
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier paramIdProperty { "id" };
    const juce::Identifier paramValueProperty { "value" };

    //==============================================================================
    /** Walks a value-tree stream exactly as ValueTree::readFromStream will, using the same
        stream reads, but builds nothing. It refuses the data where that reader would allocate
        or loop far beyond the bytes it was given: a count larger than the bytes left, more
        entries in all than any state of ours holds, or nesting deeper than ours ever goes.
        Saved states come from project files, which may hold anything.
    */
    class StreamCheck final
    {
    public:
        StreamCheck (const void* data, size_t size)
            : input (data, size, false)
        {
        }

        bool isSafeToRead()
        {
            auto isTree = false;
            return readTree (0, isTree);
        }

    private:
        static constexpr int maxDepth = 16;
        static constexpr int maxEntries = 4096;

        // The framework's value-stream type markers.
        static constexpr char markerInt = 1;
        static constexpr char markerTrue = 2;
        static constexpr char markerFalse = 3;
        static constexpr char markerDouble = 4;
        static constexpr char markerString = 5;
        static constexpr char markerInt64 = 6;
        static constexpr char markerArray = 7;
        static constexpr char markerBinary = 8;

        bool spend (int count)
        {
            if (count <= 0)
                return true;

            if (count > input.getNumBytesRemaining() || count > entriesLeft)
                return false;

            entriesLeft -= count;
            return true;
        }

        /** isTree is false where the reader would return an invalid tree (an empty type). */
        bool readTree (int depth, bool& isTree)
        {
            isTree = input.readString().isNotEmpty();

            if (! isTree)
                return true;

            if (depth > maxDepth)
                return false;

            const auto numProperties = input.readCompressedInt();

            if (numProperties < 0)
                return true;

            if (! spend (numProperties))
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (input.readString().isNotEmpty() && ! readValue (depth + 1))
                    return false;

            const auto numChildren = input.readCompressedInt();

            if (! spend (numChildren))
                return false;

            for (int i = 0; i < numChildren; ++i)
            {
                auto childIsTree = false;

                if (! readTree (depth + 1, childIsTree))
                    return false;

                if (! childIsTree)
                    break;
            }

            return true;
        }

        bool readValue (int depth)
        {
            const auto numBytes = input.readCompressedInt();

            if (numBytes <= 0)
                return true;

            switch (input.readByte())
            {
                case markerTrue:
                case markerFalse:   break;
                case markerInt:     input.readInt(); break;
                case markerInt64:   input.readInt64(); break;
                case markerDouble:  input.readDouble(); break;
                case markerString:  input.skipNextBytes (numBytes - 1); break;

                case markerBinary:
                    // The reader allocates the stated size before it reads.
                    if (numBytes - 1 > input.getNumBytesRemaining())
                        return false;

                    input.skipNextBytes (numBytes - 1);
                    break;

                case markerArray:
                {
                    if (depth > maxDepth)
                        return false;

                    const auto numElements = input.readCompressedInt();

                    if (! spend (numElements))
                        return false;

                    for (int i = 0; i < numElements; ++i)
                        if (! readValue (depth + 1))
                            return false;

                    break;
                }

                default:
                    // Unknown markers are skipped by their stated size.
                    input.skipNextBytes (numBytes - 1);
                    break;
            }

            return true;
        }

        juce::MemoryInputStream input;
        int entriesLeft = maxEntries;
    };

    //==============================================================================
    /** A stored value as a parameter can take it: a number is clamped into the parameter's range;
        anything else (missing, text, non-finite, a list) keeps the value the parameter has. */
    float usableValue (const juce::var& stored, const juce::RangedAudioParameter& parameter, float current)
    {
        if (! (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool()))
            return current;

        const auto value = static_cast<double> (stored);

        if (! std::isfinite (value))
            return current;

        const auto& range = parameter.getNormalisableRange();
        return static_cast<float> (juce::jlimit (static_cast<double> (range.start),
                                                 static_cast<double> (range.end),
                                                 value));
    }

    /** True for a name of ASCII letters, digits and underscores. The stream writer sizes a name
        by its decoded characters but copies its raw bytes, so a name read from broken UTF-8
        would be written back without its terminator and garble everything after it. */
    bool isPlainName (const juce::Identifier& name)
    {
        const auto* c = name.getCharPointer().getAddress();

        if (*c == 0)
            return false;

        for (; *c != 0; ++c)
        {
            const auto ch = static_cast<unsigned char> (*c);

            if (! ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'))
                return false;
        }

        return true;
    }

    /** A parameter tree in the store's own form, built from a tree of any shape: the source's
        properties (the editor's among them) that have plain names, then one child per parameter,
        in layout order, with a value the parameter can take. As the store reads it, the last
        child naming a parameter counts, whatever its type; a parameter the source does not name
        takes its default. Other children are dropped, and the type is always the store's, so the
        store never holds a tree it cannot save and read back. */
    juce::ValueTree parameterTreeFrom (const juce::ValueTree& source, juce::AudioProcessorValueTreeState& store)
    {
        juce::ValueTree tree (StateIDs::parameterTreeType);

        for (int i = 0; i < source.getNumProperties(); ++i)
        {
            const auto name = source.getPropertyName (i);

            if (isPlainName (name))
                tree.setProperty (name, source.getProperty (name), nullptr);
        }

        for (const auto* id : ParamIDs::all)
        {
            auto& parameter = *store.getParameter (id);
            std::optional<juce::var> stored;

            // Only text names a parameter. (Turning a stored NaN into text is undefined in
            // the framework, so other kinds are not converted to compare them.)
            for (const auto& child : source)
                if (const auto& storedId = child.getProperty (paramIdProperty); storedId.isString() && storedId.toString() == id)
                    stored = child.getProperty (paramValueProperty);

            // Restoring must not depend on what the instance held before: a parameter the tree
            // does not name takes its default, as the store itself would do.
            const auto value = stored.has_value()
                                 ? usableValue (*stored, parameter, store.getRawParameterValue (id)->load())
                                 : parameter.convertFrom0to1 (parameter.getDefaultValue());

            tree.appendChild (juce::ValueTree (paramType, { { paramIdProperty, juce::String (id) },
                                                            { paramValueProperty, value } }),
                              nullptr);
        }

        return tree;
    }

    void restoreParameters (juce::AudioProcessorValueTreeState& store, const juce::ValueTree& source)
    {
        store.replaceState (parameterTreeFrom (source, store));
    }
}

//==============================================================================
void SonvaleVoiceProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    juce::ValueTree root (rootType);
    root.setProperty (isBProperty, isB.load(), nullptr);
    root.appendChild (apvts.copyState(), nullptr);

    if (otherSlot.isValid())
        root.appendChild (otherSlot.createCopy(), nullptr);

    juce::MemoryOutputStream stream (destData, true);
    root.writeToStream (stream);
}

void SonvaleVoiceProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (! StreamCheck (data, static_cast<size_t> (sizeInBytes)).isSafeToRead())
        return;

    const auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    const juce::ScopedLock lock (stateLock);

    if (tree.hasType (StateIDs::parameterTreeType))
    {
        restoreParameters (apvts, tree);
    }
    else if (tree.hasType (rootType))
    {
        if (tree.getNumChildren() > 0)
            restoreParameters (apvts, tree.getChild (0));

        otherSlot = tree.getNumChildren() > 1 ? parameterTreeFrom (tree.getChild (1), apvts)
                                              : juce::ValueTree();
        isB = static_cast<bool> (tree.getProperty (isBProperty, false));
    }
}

void SonvaleVoiceProcessor::toggleAB()
{
    const juce::ScopedLock lock (stateLock);

    auto live = apvts.copyState();

    if (otherSlot.isValid())
        restoreParameters (apvts, otherSlot);

    otherSlot = live;
    isB = ! isB.load();
}

void SonvaleVoiceProcessor::copyToOtherSlot()
{
    const juce::ScopedLock lock (stateLock);
    otherSlot = apvts.copyState();
}

void SonvaleVoiceProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty (name, value, nullptr);
}

juce::var SonvaleVoiceProcessor::getStateProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock lock (stateLock);
    return apvts.state.getProperty (name);
}
