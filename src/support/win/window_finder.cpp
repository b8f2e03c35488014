/*
 * Finds and handles top-level windows through the platform's window functions. ListTopWindows
 * passes the list's address through the enumeration, and EnumTopWindowsProc casts it back so
 * AddWindowEntry can record the handle, the process and thread ids, the GBK title and the class
 * name. FindTopWindow first tries the text as a handle and then searches that list by title. The
 * remaining routines each wrap one platform call.
 */
#include "support/win/window_finder.h"

#include <limits>

#include "base/text_ops.h"
#include "platform/runtime/ui_thread.h"
#include "platform/runtime/window_functions.h"
#include "support/text/code_pages.h"

namespace qinglan {
namespace {

// The handle a text begins with: its leading decimal digits, 0 when there are
// none; a number too large for a handle names none.
WindowHandle LeadingHandle(std::string_view text) {
    constexpr WindowHandle kNoWindow = std::numeric_limits<WindowHandle>::max();
    WindowHandle number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const WindowHandle digit = static_cast<WindowHandle>(c - '0');
        // Stops before number * 10 + digit would pass the maximum, and returns the maximum itself
        // as "no window". An over-long number therefore cannot wrap round to a real handle.
        if (number > (kNoWindow - digit) / 10) return kNoWindow;
        number = number * 10 + digit;
    }
    return number;
}

constexpr int kClassNameBufferSize = 50;

}  // namespace

WindowHandle FindTopWindow(const Text& text) {
    const WindowHandle named = LeadingHandle(TextView(text));
    // The leading number is taken only when it is a live handle; otherwise the title search runs.
    if (platform::IsWindowHandle(named)) return named;
    WindowList windows;
    ListTopWindows(windows);
    for (const WindowEntry& entry : windows) {
        // FindText gives a 1-based position, so any value above 0 means the title holds the text.
        if (FindText(TextView(entry.title), TextView(text)) > 0) return entry.window;
        platform::ProcessPendingMessages();
    }
    return 0;
}

std::size_t ListTopWindows(WindowList& list) {
    // The list is not cleared, so new entries are added after whatever the caller already had in
    // it.
    platform::EnumWindows(EnumTopWindowsProc, reinterpret_cast<std::intptr_t>(&list));
    return list.size();
}

int EnumTopWindowsProc(WindowHandle window, std::intptr_t list) {
    AddWindowEntry(window, *reinterpret_cast<WindowList*>(list));
    return 1;
}

void AddWindowEntry(WindowHandle window, WindowList& list) {
    list.push_back(
        {window, WindowProcessId(window), WindowThreadId(window), WindowTitle(window), WindowClassName(window)});
}

std::uint32_t WindowProcessId(WindowHandle window) {
    std::uint32_t processId = 0;
    platform::GetWindowThreadProcessId(window, &processId);
    return processId;
}

std::uint32_t WindowThreadId(WindowHandle window) { return platform::GetWindowThreadProcessId(window, nullptr); }

Text WindowTitle(WindowHandle window) {
    const int length = platform::GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::u16string units(static_cast<std::size_t>(length) + 1, u'\0');
    // The buffer has room for the terminator. Resizing to the returned count drops the terminator,
    // along with any units left unfilled if the title got shorter between the two calls.
    units.resize(static_cast<std::size_t>(platform::GetWindowTextW(window, units.data(), length + 1)));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(units.data());
    return Utf16BytesToGbkText(ByteArray(bytes, bytes + units.size() * sizeof(char16_t)));
}

Text WindowClassName(WindowHandle window) {
    char buffer[kClassNameBufferSize] = {};
    // The zero-filled buffer keeps the text terminated even if the call writes nothing, which
    // gives an empty name; longer names are cut to 49 characters plus the terminator.
    platform::GetClassNameA(window, buffer, kClassNameBufferSize);
    return Text(buffer);
}

WindowHandle FindWindowByClassTitle(std::optional<WindowHandle> parent, std::optional<WindowHandle> childAfter,
                                    const Text& className, const Text& title) {
    // An empty text is passed as null, which matches any class or title.
    const auto orAny = [](const Text& text) { return TextView(text).empty() ? nullptr : text.c_str(); };
    return platform::FindWindowExA(parent.value_or(0), childAfter.value_or(0), orAny(className), orAny(title));
}

bool MoveResizeWindow(WindowHandle window, std::optional<int> x, std::optional<int> y, std::optional<int> width,
                      std::optional<int> height) {
    platform::WindowRect rect;
    // The current rectangle supplies each missing value; width and height come from the difference
    // of its edges.
    platform::GetWindowRect(window, rect);
    return platform::MoveWindow(window, x.value_or(rect.left), y.value_or(rect.top),
                                width.value_or(rect.right - rect.left), height.value_or(rect.bottom - rect.top), true);
}

void SetWindowCaption(WindowHandle window, const Text& caption) { platform::SetWindowTextA(window, caption.c_str()); }

void InitWindowFinderModule() {}

}  // namespace qinglan
