// Finds the program's top-level windows by handle, by a piece of their title,
// or by class name and title; lists them; moves, resizes and retitles one.
// The installation uses it to find the archiver's progress dialog.
//
// Handles are the window ids of the window runtime. The windows come in the
// order of their ids, which is the order in which they were first named (a
// form's window when it is built, the archiver's dialog when it is made, any
// other window at the latest when it first shows): the order is the same at
// every listing, and a window keeps its place among the others for its life.
// Titles are GBK.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "platform/runtime/top_level_windows.h"

namespace qinglan {

using WindowHandle = platform::WindowId;

// One top-level window as ListTopWindows records it.
struct WindowEntry {
    WindowHandle window = 0;
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    Text title;      // empty when the window has no title
    Text className;  // at most 49 characters
};
using WindowList = std::vector<WindowEntry>;

// `text` names a window by its handle in decimal (leading digits, so "12ab" is
// tried as window 12 first) or by a piece of its title: the first window in
// list order whose title holds the text, byte for byte and case-sensitive.
// Pending events run after every window that does not match, so the caller's
// timers and clicks can be handled in the middle of a search. 0 for none.
WindowHandle FindTopWindow(const Text& text);

// Appends every top-level window to `list`; the number of entries afterwards.
std::size_t ListTopWindows(WindowList& list);
// The enumeration's routine: adds the window to the list at `list` (the
// enumeration's value); non-zero, so that the enumeration goes on.
int EnumTopWindowsProc(WindowHandle window, std::intptr_t list);
void AddWindowEntry(WindowHandle window, WindowList& list);

std::uint32_t WindowProcessId(WindowHandle window);
std::uint32_t WindowThreadId(WindowHandle window);
Text WindowTitle(WindowHandle window);
// The class name cut to its first 49 characters.
Text WindowClassName(WindowHandle window);

// The first window after `childAfter` (none: from the first) whose class name
// and title are exactly the texts given; an empty text matches any. With a
// parent, its child windows are searched; the program's windows have none.
WindowHandle FindWindowByClassTitle(std::optional<WindowHandle> parent, std::optional<WindowHandle> childAfter,
                                    const Text& className, const Text& title);

// Moves and resizes the window; whatever is not given stays as it is. False
// when there is no such window.
bool MoveResizeWindow(WindowHandle window, std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt,
                      std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);

void SetWindowCaption(WindowHandle window, const Text& caption);

// The module's start-up routine; the module needs nothing set up.
void InitWindowFinderModule();

}  // namespace qinglan
