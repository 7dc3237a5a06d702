#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours: a dark scheme with a red accent. Every colour the editor draws comes
    from here (or is the framework's white or transparent black), changed only with
    withAlpha and brighter. */
namespace Palette
{
    inline const juce::Colour background  { 0xff0a0708 };
    inline const juce::Colour panel       { 0xff0e0a0b };
    inline const juce::Colour panelRaised { 0xff181012 };
    inline const juce::Colour gridLine    { 0x0dffffff };
    inline const juce::Colour divider     { 0x1affffff };
    inline const juce::Colour text        { 0xfff2eaea };
    inline const juce::Colour textDim     { 0xff8a7a7c };
    inline const juce::Colour accent      { 0xffff3b30 };
    inline const juce::Colour accentDeep  { 0xffd6152e };
    inline const juce::Colour accentDark  { 0xff8c0f26 };
    inline const juce::Colour warm        { 0xffff6a45 };
}
