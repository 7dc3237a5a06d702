// The one file that talks to the X server. The framework declares its own X11 access (its
// display and its loaded Xlib functions) only where this is set before its module header, and
// only on X11 platforms.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibility.h"

namespace
{
   #if JUCE_LINUX || JUCE_BSD
    /** The window's map state, asked of the server. A window of a live peer always exists, so
        the query cannot fail in practice; if it does anyway, the window counts as viewable. */
    bool isViewable (void* nativeHandle)
    {
        const auto window = (::Window) (juce::pointer_sized_uint) nativeHandle;
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr || window == 0)
            return true;

        XWindowAttributes attributes {};
        juce::XWindowSystemUtilities::ScopedXLock xLock;

        if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
            return true;

        return attributes.map_state == IsViewable;
    }
   #endif
}

bool WindowVisibility::canBeSeen (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return true;

    if (! component.isShowing())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    return isViewable (peer->getNativeHandle());
   #else
    return true;
   #endif
}
