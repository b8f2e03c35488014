// The window functions the window finder calls, over the program's own
// top-level windows (see top_level_windows.h): a window handle is a window's
// id, its text is its title, its class name the one set for it. A handle that
// names no window makes each function fail as the window system's does: 0,
// false or nothing. Callable from any thread: the windows are asked on the UI
// thread. None lets pending events run.
#pragma once

#include <cstdint>
#include <string>

#include "base/text.h"
#include "platform/runtime/top_level_windows.h"

namespace qinglan::platform {

// Calls `routine` with each top-level window and `value`, in the order of
// TopLevelWindowIds, until it returns 0. The windows are taken once, before
// the first call. False when the routine stopped the enumeration.
using EnumWindowsRoutine = int (*)(WindowId window, std::intptr_t value);
bool EnumWindows(EnumWindowsRoutine routine, std::intptr_t value);

// True when the handle names a window of the program (GetWindowInfo succeeds).
bool IsWindowHandle(WindowId window);

// The id of the thread that owns the window (the UI thread), 0 for no window;
// the process id goes to `processId` when it is not null (0 for no window).
std::uint32_t GetWindowThreadProcessId(WindowId window, std::uint32_t* processId);

// The length of the window's title in UTF-16 units.
int GetWindowTextLengthW(WindowId window);
// Copies at most size - 1 units of the title and a terminating zero into
// `buffer`; the number of units copied.
int GetWindowTextW(WindowId window, char16_t* buffer, int size);
// Sets the title from a GBK text. False for no window.
bool SetWindowTextA(WindowId window, const char* text);

// Copies at most size - 1 bytes of the window's class name and a terminating
// zero into `buffer`; the number of bytes copied.
int GetClassNameA(WindowId window, char* buffer, int size);

// The first top-level window after `childAfter` (0: from the first) in the
// order of EnumWindows whose class name and title equal the texts given, byte
// for byte; a null text matches any. The program's windows have no child
// windows of their own, so a `parent` other than 0 finds nothing, and so does
// a `childAfter` that is no top-level window.
WindowId FindWindowExA(WindowId parent, WindowId childAfter, const char* className, const char* title);

// A window's place on the screen: the top-left corner of its frame (where a
// move puts it) and its own size, without the frame the desktop may draw
// around it (what a resize gives it). So a window moved onto its own
// rectangle stays as it is.
struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
bool GetWindowRect(WindowId window, WindowRect& rect);
// Moves the window's frame to x, y and gives the window the size given (within
// the window's own smallest and largest size); repaints it when asked.
// False for no window.
bool MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint);

}  // namespace qinglan::platform
