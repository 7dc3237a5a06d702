// The framework declares its own X11 access (its display and its loaded Xlib functions) only
// where this is set before its module header is first included. The X11 headers' macros
// (None, Complex) would trip the project's own headers, so this file includes nothing else.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostWindows.h"

#if JUCE_LINUX || JUCE_BSD

namespace
{
    ::Display* display()  { return juce::XWindowSystem::getInstance()->getDisplay(); }

    juce::X11Symbols& x11()
    {
        display();   // the framework's window system loads the Xlib functions when it starts
        return *juce::X11Symbols::getInstance();
    }

    constexpr unsigned int windowSize = 2400;   // larger than any editor

    ::Window createWindow (::Window inside)
    {
        return x11().xCreateWindow (display(), inside, 0, 0, windowSize, windowSize,
                                    0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
    }
}

HostWindows::HostWindows()
{
    frame = createWindow (x11().xDefaultRootWindow (display()));
    parent = createWindow (frame);
    setMapped (parent, true);
    setMapped (frame, true);
}

HostWindows::~HostWindows()
{
    x11().xDestroyWindow (display(), frame);   // the parent goes with it
    x11().xSync (display(), False);
}

void HostWindows::setMapped (WindowID window, bool shouldBeMapped)
{
    if (shouldBeMapped)
        x11().xMapWindow (display(), window);
    else
        x11().xUnmapWindow (display(), window);

    x11().xSync (display(), False);
}

HostWindows::WindowID HostWindows::windowOf (const juce::Component& component)
{
    return (WindowID) (juce::pointer_sized_uint) component.getWindowHandle();
}

void HostWindows::paintPending (juce::Component& component)
{
    // The framework paints a window again only once the server has taken its last paint.
    x11().xSync (display(), False);
    juce::XWindowSystem::getInstance()->processPendingPaintsForWindow (windowOf (component));

    if (auto* peer = component.getPeer())
        peer->performAnyPendingRepaintsNow();
}

#endif
