// Whether the display blends translucent windows over what lies beneath them.
#pragma once

namespace qinglan::platform {

// True when a compositing manager runs: on X11 when a client owns the
// selection _NET_WM_CM_S<screen>, on Wayland always (its compositor is the
// display server). False on a display without one and on the offscreen
// platform, where a translucent window would show its see-through pixels
// black. Asked again at every call: a compositing manager may start or stop
// while the program runs. UI thread.
bool CompositingManagerRuns();

}  // namespace qinglan::platform
