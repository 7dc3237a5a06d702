/*
 * Makes fonts from fixed typeface names through juce::FontOptions; each call returns a new Font.
 */
#include "editor/Fonts.h"

namespace
{
    constexpr const char* uiTypeface   = "Avenir Next";
    constexpr const char* monoTypeface = "Menlo";
    constexpr const char* boldStyle    = "Demi Bold";
}

juce::Font makeUIFont (float height, bool bold)
{
    auto options = juce::FontOptions().withName (uiTypeface).withHeight (height);

    // Bold is requested by the style name rather than by a weight flag.
    if (bold)
        options = options.withStyle (boldStyle);

    return juce::Font (options);
}

juce::Font makeMonoFont (float height)
{
    return juce::Font (juce::FontOptions().withName (monoTypeface).withHeight (height));
}
