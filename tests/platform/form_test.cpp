// The form runtime in Qt's offscreen platform: the window's own events reach
// every handler bound to them, and its window has an id and a class name.
#include "platform/runtime/form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/runtime/form_holder.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/top_level_windows.h"

namespace qinglan::platform {
namespace {

// A borderless 200 x 100 form with one control named "button". The form's name, TestWindow, is
// also the window class name that IdsAndClassNames expects.
FormSpec SmallForm(std::vector<EventSpec> events) {
    FormSpec spec;
    spec.name = "TestWindow";
    spec.width = 200;
    spec.height = 100;
    spec.left = 10;
    spec.top = 10;
    spec.caption = "test";
    spec.borderless = true;
    spec.controls = {{"button", ControlKind::Button, nullptr, 0, 0, 0, 50, 20, "press", true, false}};
    spec.events = std::move(events);
    return spec;
}

TEST(Form, WindowEventsRunEveryBoundHandlerInOrder) {
    std::vector<std::string> seen;
    // note makes a handler that records its label. `what` is captured by value and `seen` by
    // reference, so every handler writes to the same list.
    const auto note = [&seen](const char* what) { return [&seen, what] { seen.push_back(what); }; };
    FormHolder holder;
    // One Shown handler comes from the spec's event table and a second is bound afterwards.
    Form& form = holder.Hold(SmallForm({{nullptr, FormEvent::Shown, note("shown (table)")}}));
    form.Bind(nullptr, FormEvent::Shown, note("shown (bound)"));
    for (const auto& [event, name] :
         std::vector<std::pair<FormEvent, const char*>>{{FormEvent::Moved, "moved"},
                                                        {FormEvent::Resized, "resized"},
                                                        {FormEvent::Hidden, "hidden"},
                                                        {FormEvent::WindowStateChanged, "state"}})
        form.Bind(nullptr, event, note(name));
    // This one is bound to the button rather than to the window (nullptr), so moving the window
    // must not run it.
    form.Bind("button", FormEvent::Moved, note("not the window's"));

    form.Load();  // the window gets its place and size as it shows
    // Load can also run the moved and resized handlers. The test therefore searches for the
    // table's Shown entry and checks that the bound one comes right after it.
    const auto shown = std::find(seen.begin(), seen.end(), std::string("shown (table)"));
    ASSERT_NE(shown, seen.end());
    ASSERT_NE(shown + 1, seen.end());
    EXPECT_EQ(shown[1], "shown (bound)");

    seen.clear();
    form.Window()->move(40, 30);
    form.Window()->setFixedSize(220, 110);
    form.Window()->setWindowState(Qt::WindowMinimized);
    form.Window()->hide();
    // The four changes arrive as events; processEvents delivers them. The checks test only that
    // each handler ran, not the order.
    QCoreApplication::processEvents();
    for (const char* expected : {"moved", "resized", "state", "hidden"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(expected)), seen.end()) << expected;
    EXPECT_EQ(std::find(seen.begin(), seen.end(), std::string("not the window's")), seen.end());
}

TEST(Form, AControlEventRunsTheTableRowThenTheBoundHandlers) {
    FormHolder holder;
    std::string order;
    // The table row is expected to run first, then the bound handlers in the order they were
    // bound, which gives "123".
    Form& form = holder.Hold(SmallForm({{"button", FormEvent::Click, [&] { order += "1"; }}}));
    form.Bind("button", FormEvent::Click, [&] { order += "2"; });
    form.Bind("button", FormEvent::Click, [&] { order += "3"; });
    form.Load();
    // click() emits the button's signal at once, so the order is final before the check.
    static_cast<QAbstractButton*>(form.Ctl("button").Widget())->click();
    EXPECT_EQ(order, "123");
}

TEST(Form, AWindowOnlyTheProgramMayCloseRefusesTheUsersClose) {
    for (const bool closableByUser : {true, false}) {
        SCOPED_TRACE(closableByUser ? "closable by the user" : "closed by the program only");
        FormSpec spec = SmallForm({});
        spec.closableByUser = closableByUser;
        FormHolder holder;
        Form& form = holder.Hold(spec);
        form.Load();
        // What the window manager's close (Alt+F4) comes to: a close request to
        // the window, which it may refuse.
        form.Window()->close();
        // Delivers the close request. A closable form is gone after it; the other form stays
        // visible.
        QCoreApplication::processEvents();
        EXPECT_EQ(form.Exists(), !closableByUser);
        if (!form.Exists()) continue;
        EXPECT_TRUE(form.Window()->isVisible());
        form.Destroy();  // the program's own closing
        // Destroy may finish only through queued events, so the loop pumps up to 100 rounds until
        // the form is gone.
        for (int i = 0; i < 100 && form.Exists(); ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(form.Exists());
    }
}

TEST(Form, ATestMayRunTimersFasterWhileTheProgramSeesItsOwnPeriods) {
    std::vector<std::string> asked;
    // The hook receives the form name, the timer name and the period the program set, and returns
    // the period actually used: 36000 runs every 36 ms, 15000 every 15 ms. TimerPeriod still
    // reports the program's value.
    TestHooks().timerPeriod = [&asked](const char* form, const char* timer, int period) {
        asked.push_back(std::string(form) + "/" + timer + "/" + std::to_string(period));
        return period / 1000;
    };
    FormSpec spec = SmallForm({});
    // The clock timer starts at 0, and `asked` shows that period 0 did not reach the hook when the
    // form was built.
    spec.timers = {{"watchdog", 36000}, {"clock", 0}};
    int watchdogTicks = 0, clockTicks = 0;
    spec.events = {{"watchdog", FormEvent::PeriodElapsed, [&watchdogTicks] { ++watchdogTicks; }},
                   {"clock", FormEvent::PeriodElapsed, [&clockTicks] { ++clockTicks; }}};
    // The form is built directly and never loaded, and the loop below still expects both timers to
    // tick.
    Form form(spec);
    form.SetTimerPeriod("clock", 15000);
    EXPECT_EQ(form.TimerPeriod("watchdog"), 36000);
    EXPECT_EQ(form.TimerPeriod("clock"), 15000);
    EXPECT_EQ(asked, (std::vector<std::string>{"TestWindow/watchdog/36000", "TestWindow/clock/15000"}));
    QElapsedTimer clock;
    clock.start();
    while ((watchdogTicks == 0 || clockTicks == 0) && clock.elapsed() < 5000) QApplication::processEvents();
    EXPECT_GT(watchdogTicks, 0);
    EXPECT_GT(clockTicks, 0);
    form.SetTimerPeriod("clock", 0);
    EXPECT_EQ(form.TimerPeriod("clock"), 0);
    // Clears every hook, so later tests see the program's own periods.
    TestHooks() = {};
}

TEST(TopLevelWindows, IdsAndClassNames) {
    FormHolder first;
    FormHolder second;
    Form& a = first.Hold(SmallForm({}));
    Form& b = second.Hold(SmallForm({}));
    // Each window has a non-zero id, and two windows never share one.
    EXPECT_NE(a.Id(), 0u);
    EXPECT_NE(a.Id(), b.Id());
    EXPECT_EQ(IdOfWindow(a.Window()), a.Id());  // stable
    EXPECT_EQ(WindowOfId(a.Id()), a.Window());
    EXPECT_EQ(WindowClassName(a.Window()), "TestWindow");

    QDialog dialog;
    SetWindowClassName(&dialog, kDialogClassName);
    EXPECT_EQ(WindowClassName(&dialog), "#32770");
    EXPECT_EQ(WindowClassName(nullptr), "");
    EXPECT_EQ(IdOfWindow(nullptr), 0u);

    const WindowId gone = a.Id();
    // After Release, the first form's id no longer leads to a window.
    first.Release();
    EXPECT_EQ(WindowOfId(gone), nullptr);
    EXPECT_NE(IdOfWindow(&dialog), gone);  // an id is never given twice
}

// No window outlives the owner of the forms: the program's entry ends with its
// windows gone, before the application object goes.
TEST(FormOwner, TheFormsGoWithTheirOwner) {
    FormHolder holder;
    QPointer<QWidget> window;
    {
        // The owner lives only inside this block. Leaving the block deletes the held form's
        // window, which nulls the QPointer, and holder.Share() then gives nullptr.
        FormOwner owner;
        window = holder.Hold(SmallForm({})).Window();
        ASSERT_TRUE(window);
        EXPECT_NE(holder.Share(), nullptr);
    }
    EXPECT_FALSE(window);
    EXPECT_EQ(holder.Share(), nullptr);
}

}  // namespace
}  // namespace qinglan::platform
