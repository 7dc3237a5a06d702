#pragma once

#include <juce_graphics/juce_graphics.h>

/** The proportional face, plain ("Regular") or bold ("Demi Bold"). Where the typeface is
    missing the framework substitutes another. */
juce::Font makeUIFont (float height, bool bold = false);

/** The monospaced face. */
juce::Font makeMonoFont (float height);
