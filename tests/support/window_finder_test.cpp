// The window finder over real Qt top-level windows in the offscreen platform.
#include "support/win/window_finder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "platform/runtime/top_level_windows.h"

namespace qinglan {
namespace {

// A top-level window with a title (UTF-8) and optionally a class name, named
// (given its id) as it is made.
std::unique_ptr<QWidget> MakeWindow(const char* title, const char* className = nullptr) {
    // The class name is set before show(), because a window gets its id as it is shown.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QString::fromUtf8(title));
    if (className) platform::SetWindowClassName(window.get(), className);
    // A fixed size and place give MoveResizeWindow known values to start from.
    window->resize(200, 100);
    window->move(30, 40);
    window->show();
    return window;
}

// The platform id of the widget; every finder function takes and returns this kind of handle, with
// 0 for none.
WindowHandle Handle(const std::unique_ptr<QWidget>& window) { return platform::IdOfWindow(window.get()); }

// Handles only, from a fresh listing, so orders from two listings can be compared.
std::vector<WindowHandle> Listed() {
    WindowList list;
    ListTopWindows(list);
    std::vector<WindowHandle> handles;
    for (const WindowEntry& entry : list) handles.push_back(entry.window);
    return handles;
}

TEST(FindTopWindow, HandlesAndTitlePieces) {
    const auto first = MakeWindow("Extracting");
    const auto second = MakeWindow("Extracting files");
    const auto untitled = MakeWindow("");
    const auto chinese = MakeWindow("中文");
    const std::string firstId = std::to_string(Handle(first));
    // A title that begins with the digits of a handle that names no window.
    const auto digits = MakeWindow("99999999ab");

    // Leading digits are first read as a decimal handle. Only if they name no window does the text
    // become a case-sensitive title search. That search runs in GBK at character starts, the first
    // window in list order wins, and it returns 0 when nothing matches.
    const struct {
        const char* what;
        Text text;
        WindowHandle expected;
    } cases[] = {
        {"a handle in decimal, whatever the title", std::to_string(Handle(chinese)), Handle(chinese)},
        {"leading digits are tried as a handle first", firstId + "ab", Handle(first)},
        {"digits that name no window: the title search", "99999999ab", Handle(digits)},
        {"the first window in list order wins", "Extracting", Handle(first)},
        {"a piece of a title", "files", Handle(second)},
        {"the search is case-sensitive", "extracting", 0},
        {"a title holds the GBK text", Gbk("文"), Handle(chinese)},
        {"never inside a double-byte character", "\xD0\xCE", 0},
        {"no window has it", "Nothing like it", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FindTopWindow(c.text), c.expected) << c.what;
}

// A zero-delay timer shows when FindTopWindow lets queued events run.
TEST(FindTopWindow, LetsPendingEventsRunAfterEachWindowThatDoesNotMatch) {
    const auto other = MakeWindow("other");
    const auto target = MakeWindow("target");
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // "other" is listed first and matches at once, so no event gets the chance to run.
    EXPECT_EQ(FindTopWindow("other"), Handle(other));
    EXPECT_FALSE(ran) << "the first window matched: nothing ran";
    EXPECT_EQ(FindTopWindow("target"), Handle(target));
    EXPECT_TRUE(ran) << "events ran after the window that did not match";
}

TEST(ListTopWindows, RecordsEveryWindowInAStableOrder) {
    // Made in one order, named in another: the order is the naming order.
    auto later = std::make_unique<QWidget>();
    auto earlier = std::make_unique<QWidget>();
    earlier->setWindowTitle(QString::fromUtf8("先显示"));
    earlier->show();  // named as it shows
    later->setWindowTitle("shown second");
    later->show();
    auto hidden = std::make_unique<QWidget>();  // never shown, named by the first listing
    const auto dialog = MakeWindow("dialog", platform::kDialogClassName);

    // The list starts with one default entry. The returned count equals the list's size after
    // appending, not the number of windows added: here 1 plus at least four windows.
    WindowList list(1);  // the list is appended to
    const std::size_t count = ListTopWindows(list);
    EXPECT_EQ(count, list.size());
    ASSERT_GE(count, 5u);
    const std::vector<WindowHandle> order = Listed();
    EXPECT_EQ(Listed(), order) << "the same order at every listing";
    // Index of a widget's id in `order`, or order.size() if it is absent.
    const auto at = [&](QWidget* window) {
        return std::find(order.begin(), order.end(), platform::IdOfWindow(window)) - order.begin();
    };
    EXPECT_LT(at(earlier.get()), at(later.get()));
    EXPECT_LT(at(later.get()), at(dialog.get()));
    EXPECT_LT(static_cast<std::size_t>(at(hidden.get())), order.size()) << "hidden windows are listed too";

    const WindowEntry* entry = nullptr;
    for (const WindowEntry& e : list)
        if (e.window == platform::IdOfWindow(earlier.get())) entry = &e;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->processId, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(entry->threadId, static_cast<std::uint32_t>(::gettid()));
    EXPECT_EQ(entry->title, Gbk("先显示"));
    // kDialogClassName reads back as "#32770", the class text the class-and-title search below is
    // given.
    EXPECT_EQ(WindowClassName(Handle(dialog)), "#32770");

    const WindowHandle gone = platform::IdOfWindow(later.get());
    // Once its widget is destroyed, a handle drops out of the list, and the lookups answer 0 and
    // "".
    later.reset();
    const std::vector<WindowHandle> after = Listed();
    EXPECT_EQ(std::find(after.begin(), after.end(), gone), after.end());
    EXPECT_EQ(WindowProcessId(gone), 0u);
    EXPECT_EQ(WindowTitle(gone), "");
}

// Names of 49 characters or fewer come back whole; longer ones are cut to 49; a window with no
// class name gives "".
TEST(WindowClassName, IsCutToFortyNineCharacters) {
    const std::string name49(49, 'c');
    const auto exact = MakeWindow("a", name49.c_str());
    const auto longer = MakeWindow("b", (name49 + "DEF").c_str());
    EXPECT_EQ(WindowClassName(Handle(exact)), name49);
    EXPECT_EQ(WindowClassName(Handle(longer)), name49);
    const auto none = MakeWindow("c");
    EXPECT_EQ(WindowClassName(Handle(none)), "");
}

TEST(FindWindowByClassTitle, NeedsTheExactClassAndTitle) {
    // Made in this order, so `longer` is the first dialog listed; the empty-title search finds it
    // before `dialog`.
    const auto longer = MakeWindow("Extracting files", platform::kDialogClassName);
    const auto plain = MakeWindow("Extracting");
    const auto dialog = MakeWindow("Extracting", platform::kDialogClassName);
    const auto second = MakeWindow("Extracting", platform::kDialogClassName);
    EXPECT_EQ(FindWindowByClassTitle({}, {}, "#32770", "Extracting"), Handle(dialog));
    // The second argument resumes the search after that handle, so a walk can visit every match in
    // turn.
    EXPECT_EQ(FindWindowByClassTitle({}, Handle(dialog), "#32770", "Extracting"), Handle(second));
    EXPECT_EQ(FindWindowByClassTitle({}, Handle(second), "#32770", "Extracting"), 0u);
    EXPECT_EQ(FindWindowByClassTitle({}, {}, "", "Extracting"), Handle(plain)) << "an empty class matches any";
    EXPECT_EQ(FindWindowByClassTitle({}, {}, "#32770", ""), Handle(longer)) << "an empty title matches any";
    EXPECT_EQ(FindWindowByClassTitle({}, {}, "#32770", "extracting"), 0u);
    EXPECT_EQ(FindWindowByClassTitle(Handle(plain), {}, "#32770", "Extracting"), 0u) << "no child windows";
}

// Unset position or size arguments keep the window's current values; the position is that of the
// frame's top-left corner.
TEST(MoveResizeWindow, KeepsWhatIsNotGiven) {
    const auto window = MakeWindow("moved");
    const QPoint place = window->frameGeometry().topLeft();
    EXPECT_TRUE(MoveResizeWindow(Handle(window), {}, {}, 320, 150));
    EXPECT_EQ(window->size(), QSize(320, 150));
    EXPECT_EQ(window->frameGeometry().topLeft(), place);
    EXPECT_TRUE(MoveResizeWindow(Handle(window)));
    EXPECT_EQ(window->size(), QSize(320, 150)) << "nothing given: onto its own rectangle";
    EXPECT_EQ(window->frameGeometry().topLeft(), place);
    EXPECT_TRUE(MoveResizeWindow(Handle(window), 70, 80));
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(70, 80));
    EXPECT_EQ(window->size(), QSize(320, 150));
    // Handle 0 names no window, so the call reports failure.
    EXPECT_FALSE(MoveResizeWindow(0, 1, 2, 3, 4));
}

TEST(SetWindowCaption, TakesAGbkText) {
    const auto window = MakeWindow("Extracting");
    // The caption is given in GBK and stored as the UTF-8 title; WindowTitle converts it back to
    // the same GBK bytes.
    SetWindowCaption(Handle(window), Gbk("正在安装请勿关闭！"));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("正在安装请勿关闭！"));
    EXPECT_EQ(WindowTitle(Handle(window)), Gbk("正在安装请勿关闭！"));
    // With handle 0 the call is made and nothing is checked afterwards.
    SetWindowCaption(0, "nothing happens");
}

}  // namespace
}  // namespace qinglan
