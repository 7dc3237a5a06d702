#pragma once

#include "editor/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** Paints a component, children included, with the software renderer onto an opaque window
    background, so every pixel read back is a plain opaque colour. */
inline juce::Image renderOnBackground (juce::Component& component, int width, int height)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (Palette::background);
    component.setBounds (0, 0, width, height);
    component.paintEntireComponent (g, false);
    return image;
}

inline int channelSum (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

inline int brightestChannel (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
}

inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}
