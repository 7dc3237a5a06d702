#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The native X11 windows a host builds around a plug-in's view: a top-level frame and,
    inside it, the window the view is embedded in. Made through the framework's own X11
    access, so they live on the framework's display; the view must leave them before they go.
    X11 only, message thread only.
*/
class HostWindows final
{
public:
    using WindowID = unsigned long;   // an X11 window

    HostWindows();
    ~HostWindows();

    /** Maps or unmaps a window, and returns once the server has done it. */
    static void setMapped (WindowID, bool shouldBeMapped);

    /** The native window of a component on the desktop. */
    static WindowID windowOf (const juce::Component&);

    /** Paints now whatever the component's window has been asked to repaint, as the
        framework's repaint timer would next; earlier paints reach the server first. */
    static void paintPending (juce::Component&);

    /** The parent as the native handle a plug-in's view is embedded in. */
    void* parentHandle() const noexcept  { return (void*) (juce::pointer_sized_uint) parent; }

    WindowID frame = 0, parent = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (HostWindows)
};
