// Forms of the window runtime, built from a declarative table of controls,
// with an event table and timers. Controls are reached by their names.
//
// Events and handlers: an event (a control's click, a timer's period, the
// window's move, ...) runs every handler bound to it, one after another on
// the UI thread, in the order in which they were bound: the rows of the
// form's event table first, then those of Bind. An event without a handler
// does nothing. A handler never deletes its own form; it ends the window with
// Destroy(), which only posts the closing.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/control.h"
#include "platform/runtime/skinned_window.h"
#include "platform/runtime/top_level_windows.h"

class QTimer;

namespace qinglan::platform {

struct ControlSpec {
    const char* name;  // the control's name (UTF-8 source text)
    ControlKind kind;
    const char* parent;            // nullptr: the window itself
    int page;                      // inside a page container: its page, counted from 0
    int left, top, width, height;  // relative to the parent
    const char* text;              // design text (UTF-8), nullptr for none
    bool shown;
    bool ticked;  // check boxes: ticked at start
};

struct TimerSpec {
    const char* name;
    int period;  // milliseconds; 0 = stopped
};

enum class FormEvent {
    Created,             // the window: built, before it shows
    Click,               // a button or check box
    LeftButtonDown,      // any control
    LeftButtonUp,        // any control
    PeriodElapsed,       // a timer
    Moved,               // the window: its place on the screen changed
    Resized,             // the window: its size changed
    Shown,               // the window: it became visible
    Hidden,              // the window: it was hidden (closing or minimising included)
    WindowStateChanged,  // the window: minimised, maximised or restored
};

struct EventSpec {
    const char* control;  // a control or timer name; nullptr for the window itself
    FormEvent event;
    std::function<void()> handler;
};

struct FormSpec {
    const char* name;  // also the class name of its window (see top_level_windows.h)
    int width, height;
    int left, top;        // design position on the screen; -1: centred
    const char* caption;  // design caption (UTF-8)
    bool borderless;
    std::vector<ControlSpec> controls;
    std::vector<TimerSpec> timers;
    std::vector<EventSpec> events;
    // False: every close request but the program's own Destroy() is refused,
    // the window manager's close (Alt+F4) among them.
    bool closableByUser = true;
};

class Form : public QObject {
    Q_OBJECT
public:
    // Builds the window and its controls, hidden. Must run on the UI thread.
    explicit Form(const FormSpec& spec);
    ~Form() override;

    // The control of that name; an invalid control when there is none.
    Control Ctl(const char* name) const;

    // Binds one more handler to an event of a control or timer (nullptr: the
    // window itself). UI thread only.
    void Bind(const char* control, FormEvent event, std::function<void()> handler);

    // Timer period: 0 stops the timer; a period starts it. Any thread.
    // TimerPeriod gives the period the program set (0 while it is stopped),
    // also when a test runs the timer faster (see runtime/test_hooks.h).
    void SetTimerPeriod(const char* timer, int milliseconds);
    int TimerPeriod(const char* timer) const;

    Text Caption() const;
    void SetCaption(const Text& caption);  // any thread

    // Runs the created event, then shows the window.
    void Load();
    // Runs the created event, shows the window and waits until it is destroyed;
    // the window's events and timers run meanwhile.
    void LoadModal();
    // Closes and destroys the window. Safe from any thread: it only posts the
    // closing, which the UI thread carries out.
    void Destroy();
    // True until the window is destroyed.
    bool Exists() const;

    // Minimises the window.
    void Minimize();

    SkinnedWindow* Window() const { return window_.data(); }
    // The window's id among the program's top-level windows; 0 once it is gone.
    WindowId Id() const { return id_; }

signals:
    void Destroyed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fire(const std::string& control, FormEvent event);
    void Build(const FormSpec& spec);

    QPointer<SkinnedWindow> window_;
    // The window as an object, for telling its events from its controls': while
    // the window is being destroyed it is no SkinnedWindow any more, and
    // window_.data() would cast it to one.
    const QObject* windowObject_;
    std::map<std::string, Control> controls_;
    // The timers die with the window, which another road may destroy while a
    // handler still runs.
    std::map<std::string, QPointer<QTimer>> timers_;
    std::vector<EventSpec> events_;
    WindowId id_ = 0;
    bool closableByUser_ = true;
    bool closingByProgram_ = false;  // set by Destroy, on the UI thread
};

}  // namespace qinglan::platform
