#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether a component's window can be seen on screen.

    Hosts on Linux keep a plug-in's view when the user closes its window: they unmap their own
    window around it and map it again on reopen. The framework's isShowing() looks only at the
    component's own window, so on X11 the server is asked as well: it reports a window viewable
    only while the window and every window it is embedded in are mapped, and a minimised window
    is unmapped. Elsewhere isShowing() answers alone.
*/
namespace WindowVisibility
{
    /** False only when the component is on a window and that window cannot be seen. A component
        on no window, and a query that fails, count as seen: nothing is ever left frozen on a
        guess. Message thread only; a few round trips to the X server. */
    bool canBeSeen (const juce::Component&);
}
