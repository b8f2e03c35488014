/*
 * Answers window-system style queries over the program's top-level windows. Each id is looked up
 * with WindowOfId inside CallOnUiThread, so widgets are only read and changed on the UI thread.
 * Titles are returned as UTF-16; texts given in GBK are converted to UTF-8 before they are
 * compared or set. Results go to caller buffers through CopyTerminated. Ids are looked up afresh
 * on each call rather than kept between calls.
 */
#include "platform/runtime/window_functions.h"

#include <unistd.h>

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/gbk.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

// An id that names no window gives an empty title, so both title functions report 0 units for it.
std::u16string TitleOf(WindowId window) {
    return CallOnUiThread([window] {
        const QWidget* widget = WindowOfId(window);
        return widget ? widget->windowTitle().toStdU16String() : std::u16string();
    });
}

// Copies what fits into a buffer of `size` elements, zero-terminated.
template <typename Char>
int CopyTerminated(const std::basic_string<Char>& text, Char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // One element is kept for the terminator: a 10-unit title in a buffer of 4 copies 3 units and
    // writes the zero at index 3.
    const int count = std::min(static_cast<int>(text.size()), size - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = Char();
    return count;
}

}  // namespace

bool EnumWindows(EnumWindowsRoutine routine, std::intptr_t value) {
    if (!routine) return false;
    // The ids are fetched once before the loop, so windows the routine opens or closes do not
    // change this walk.
    for (const WindowId window : TopLevelWindowIds())
        if (!routine(window, value)) return false;
    return true;
}

bool IsWindowHandle(WindowId window) { return WindowOfId(window) != nullptr; }

std::uint32_t GetWindowThreadProcessId(WindowId window, std::uint32_t* processId) {
    const bool exists = IsWindowHandle(window);
    if (processId) *processId = exists ? static_cast<std::uint32_t>(::getpid()) : 0;
    // Every window of the program belongs to the UI thread.
    return exists ? CallOnUiThread([] { return static_cast<std::uint32_t>(::gettid()); }) : 0;
}

int GetWindowTextLengthW(WindowId window) { return static_cast<int>(TitleOf(window).size()); }

int GetWindowTextW(WindowId window, char16_t* buffer, int size) {
    return CopyTerminated(TitleOf(window), buffer, size);
}

bool SetWindowTextA(WindowId window, const char* text) {
    // The text is converted before the hop to the UI thread; a null text becomes an empty title.
    const QString title = QString::fromStdString(GbkToUtf8(text ? text : ""));
    return CallOnUiThread([&] {
        QWidget* widget = WindowOfId(window);
        if (widget) widget->setWindowTitle(title);
        return widget != nullptr;
    });
}

int GetClassNameA(WindowId window, char* buffer, int size) {
    return CopyTerminated(WindowClassName(WindowOfId(window)), buffer, size);
}

WindowId FindWindowExA(WindowId parent, WindowId childAfter, const char* className, const char* title) {
    // Only top-level windows are searched, so any parent id finds nothing.
    if (parent != 0) return 0;
    const std::vector<WindowId> windows = TopLevelWindowIds();
    auto next = windows.begin();
    if (childAfter != 0) {
        // A childAfter missing from the list ends the search; a listed one starts it at the window
        // after it.
        next = std::find(windows.begin(), windows.end(), childAfter);
        if (next == windows.end()) return 0;
        ++next;
    }
    // The texts given are GBK; they are compared with the window's own in Unicode.
    const auto wanted = [](const char* text) { return QString::fromStdString(GbkToUtf8(text)); };
    for (; next != windows.end(); ++next) {
        // Each candidate is checked on the UI thread with one hop per window; a window gone since
        // the list was taken does not match.
        const bool found = CallOnUiThread([&] {
            QWidget* widget = WindowOfId(*next);
            return widget && (!className || WindowClassName(widget) == className) &&
                   (!title || widget->windowTitle() == wanted(title));
        });
        if (found) return *next;
    }
    return 0;
}

bool GetWindowRect(WindowId window, WindowRect& rect) {
    return CallOnUiThread([&] {
        const QWidget* widget = WindowOfId(window);
        if (!widget) return false;
        const QPoint corner = widget->frameGeometry().topLeft();
        // Right and bottom add the widget's own size to the frame corner: a frame at 100,50 around
        // a 300x200 widget gives 100,50,400,250.
        rect = {corner.x(), corner.y(), corner.x() + widget->width(), corner.y() + widget->height()};
        return true;
    });
}

bool MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) {
    return CallOnUiThread([&] {
        QWidget* widget = WindowOfId(window);
        if (!widget) return false;
        widget->move(x, y);
        // Negative sizes are clamped to 0 before Qt applies the widget's own minimum and maximum
        // size.
        widget->resize(std::max(width, 0), std::max(height, 0));
        if (repaint) widget->update();
        return true;
    });
}

}  // namespace qinglan::platform
