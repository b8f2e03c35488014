/*
 * Builds a form's Qt window and controls from its spec tables, and routes Qt signals and events to
 * the handlers bound by control name. Build turns each ControlSpec into a widget under its parent
 * or page, and each TimerSpec into a QTimer owned by the window. Clicks, timeouts, window events
 * and left mouse presses all reach handlers through Fire. Property calls reach the UI thread
 * through RunOnUiThread or CallOnUiThread. The window deletes itself when a close is accepted, and
 * its destroyed signal clears id_ and emits Destroyed, which ends LoadModal's wait.
 */
#include "platform/runtime/form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "base/gbk.h"
#include "platform/runtime/scrolling_label.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

// The period the program gave a running timer: the timer itself may run with
// a test's shorter one.
constexpr char kProgramPeriod[] = "qinglanProgramPeriod";

// The program's period is stored on the timer before any test hook can change it, so TimerPeriod
// still reports 1000 when a hook runs the timer at 10. A negative hook result is clamped to 0.
void StartTimer(const QString& form, QTimer* timer, int period) {
    timer->setProperty(kProgramPeriod, period);
    int running = period;
    if (TestHooks().timerPeriod)
        running = TestHooks().timerPeriod(form.toUtf8().constData(), timer->objectName().toUtf8().constData(), period);
    timer->start(std::max(running, 0));
}

// Maps each ControlKind to its Qt widget, with the design text as the initial text. A kind the
// switch does not list falls through to a plain QWidget, so Build always gets a widget.
QWidget* MakeWidget(const ControlSpec& spec, QWidget* parent) {
    const QString text = spec.text ? QString::fromUtf8(spec.text) : QString();
    switch (spec.kind) {
        case ControlKind::Window:
            return new SkinnedPanel(parent);
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);  // texts from outside never become markup
            label->setWordWrap(true);
            return label;
        }
        case ControlKind::ScrollLabel:
            return new ScrollingLabel(text, parent);
        case ControlKind::Button:
            return new QPushButton(text, parent);
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, parent);
            box->setChecked(spec.ticked);
            return box;
        }
        case ControlKind::Edit:
            return new QLineEdit(text, parent);
        case ControlKind::MultiLineEdit: {
            auto* edit = new QPlainTextEdit(text, parent);
            // Read-only: the user cannot type into this kind.
            edit->setReadOnly(true);
            return edit;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::Picture: {
            auto* picture = new QLabel(parent);
            picture->setScaledContents(true);
            if (spec.text) {
                // For a picture the design text is the file name QMovie loads, not a caption. The
                // label is the movie's parent, so the movie goes with it.
                auto* movie = new QMovie(QString::fromUtf8(spec.text), QByteArray(), picture);
                picture->setMovie(movie);
                movie->start();
            }
            return picture;
        }
        case ControlKind::Pages:
            return new QStackedWidget(parent);
    }
    return new QWidget(parent);
}

}  // namespace

Form::Form(const FormSpec& spec)
    : window_(new SkinnedWindow(spec.borderless)), windowObject_(window_.data()), events_(spec.events) {
    setObjectName(QString::fromUtf8(spec.name));
    window_->setObjectName(QString::fromUtf8(spec.name));
    window_->setFixedSize(spec.width, spec.height);
    // The window is placed only when both coordinates are non-negative; -1 on either centres it on
    // the primary screen's available area. For example, 400x300 on a 1920x1040 area at the origin:
    // the centre is (959, 519), so the window goes to (759, 369).
    if (spec.left >= 0 && spec.top >= 0) {
        window_->move(spec.left, spec.top);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window_->move(screen->availableGeometry().center() - QPoint(spec.width / 2, spec.height / 2));
    }
    window_->setWindowTitle(QString::fromUtf8(spec.caption ? spec.caption : ""));
    // An accepted close deletes the window. That makes its destroyed signal the one place where
    // Destroyed is emitted and id_ drops to 0.
    window_->setAttribute(Qt::WA_DeleteOnClose);
    connect(window_.data(), &QObject::destroyed, this, &Form::Destroyed);
    connect(window_.data(), &QObject::destroyed, this, [this] { id_ = 0; });
    // The form filters its own window's events as well as its controls'. eventFilter uses this to
    // refuse user closes and to fire window events.
    window_->installEventFilter(this);
    SetWindowClassName(window_.data(), spec.name);
    id_ = IdOfWindow(window_.data());
    closableByUser_ = spec.closableByUser;
    Build(spec);
}

Form::~Form() {
    // Nothing to do when the window has already gone, whether by a close or by any other road.
    if (!window_) return;
    // The form going is no closing of its window: Destroyed is not sent.
    disconnect(window_.data(), nullptr, this, nullptr);
    delete window_.data();
}

void Form::Build(const FormSpec& spec) {
    for (const ControlSpec& c : spec.controls) {
        QWidget* parent = window_.data();
        // A parent is looked up by name among the controls built so far, so a parent's row must
        // come before its children's. An unknown parent name falls back to the window.
        if (c.parent) {
            const Control owner = Ctl(c.parent);
            parent = owner.Widget() ? owner.Widget() : window_.data();
            // Pages are added as plain widgets until index c.page exists. For example, page 2 in
            // an empty container adds three pages, and the control goes on the third.
            if (auto* pages = qobject_cast<QStackedWidget*>(parent)) {
                while (pages->count() <= c.page) pages->addWidget(new QWidget(pages));
                parent = pages->widget(c.page);
            }
        }
        QWidget* widget = MakeWidget(c, parent);
        widget->setObjectName(QString::fromUtf8(c.name));
        widget->setGeometry(c.left, c.top, c.width, c.height);
        widget->setVisible(c.shown);
        // Each control's events also pass through eventFilter, which turns left-button presses and
        // releases into events named after the control.
        widget->installEventFilter(this);
        // Buttons and check boxes both derive from QAbstractButton, so both fire Click. The name
        // is captured as a std::string, so the lambda keeps no pointer into the spec.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const std::string name = c.name;
            connect(button, &QAbstractButton::clicked, this, [this, name] { Fire(name, FormEvent::Click); });
        }
        // A duplicate name replaces the earlier table entry, but the earlier widget stays on the
        // window.
        controls_[c.name] = Control(widget, c.kind);
    }
    for (const TimerSpec& t : spec.timers) {
        auto* timer = new QTimer(window_.data());
        timer->setObjectName(QString::fromUtf8(t.name));
        const std::string name = t.name;
        connect(timer, &QTimer::timeout, this, [this, name] { Fire(name, FormEvent::PeriodElapsed); });
        timers_[t.name] = timer;
        // A period of 0 or less leaves the timer built but stopped until SetTimerPeriod starts it.
        if (t.period > 0) StartTimer(objectName(), timer, t.period);
    }
}

Control Form::Ctl(const char* name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? Control() : it->second;
}

void Form::SetTimerPeriod(const char* timer, int milliseconds) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    // A QPointer, so a timer destroyed with its window in the meantime is seen as null on the UI
    // thread.
    QPointer<QTimer> target = it->second;
    RunOnUiThread([&] {
        if (!target) return;
        // Zero or a negative period stops the timer. The stored program period stays, but
        // TimerPeriod reports 0 because the timer is inactive.
        if (milliseconds <= 0) {
            target->stop();
        } else {
            StartTimer(objectName(), target, milliseconds);
        }
    });
}

int Form::TimerPeriod(const char* timer) const {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return 0;
    QPointer<QTimer> target = it->second;
    // Reads the period StartTimer stored, not QTimer's interval, so a timer a hook has shortened
    // still reports the program's value.
    return CallOnUiThread([&] { return target && target->isActive() ? target->property(kProgramPeriod).toInt() : 0; });
}

Text Form::Caption() const {
    return CallOnUiThread([&] { return window_ ? Utf8ToGbk(window_->windowTitle().toStdString()) : Text(); });
}

void Form::SetCaption(const Text& caption) {
    RunOnUiThread([&] {
        if (window_) window_->setWindowTitle(QString::fromStdString(GbkToUtf8(caption)));
    });
}

// Created runs before show, so handlers can fill in controls before the window appears.
void Form::Load() {
    Fire({}, FormEvent::Created);
    if (window_) window_->show();
}

// The loop is connected to Destroyed before Created runs, so a Destroy posted by a Created handler
// still ends the wait once it is carried out. If the window is already gone after Created, there
// is nothing to show or wait for.
void Form::LoadModal() {
    QPointer<SkinnedWindow> window = window_;
    QEventLoop loop;
    connect(this, &Form::Destroyed, &loop, &QEventLoop::quit);
    if (window) window->setWindowModality(Qt::ApplicationModal);
    Fire({}, FormEvent::Created);
    if (!window) return;
    window->show();
    loop.exec();
}

void Form::Destroy() {
    // Runs only while the form exists (it is the call's context).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!window_) return;
            // Marks the close as the program's own, so eventFilter lets it through even when
            // closableByUser_ is false. The flag stays set from then on.
            closingByProgram_ = true;
            window_->close();
        },
        Qt::QueuedConnection);
}

bool Form::Exists() const {
    return CallOnUiThread([&] { return !window_.isNull(); });
}

void Form::Minimize() {
    RunOnUiThread([&] {
        if (window_) window_->showMinimized();
    });
}

void Form::Bind(const char* control, FormEvent event, std::function<void()> handler) {
    events_.push_back({control, event, std::move(handler)});
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    // Any close of the window but the program's own (Destroy): the window
    // manager's close, Alt+F4, a close of all windows.
    if (event->type() == QEvent::Close && !closableByUser_ && !closingByProgram_ && watched == window_.data()) {
        event->ignore();
        return true;
    }
    const auto type = event->type();
    // Window events are told apart by windowObject_ and skipped once window_ is null during
    // destruction. Each listed Qt event maps to one window-level FormEvent, fired with the empty
    // control name.
    if (watched == windowObject_ && !window_.isNull()) {
        static constexpr std::pair<QEvent::Type, FormEvent> kWindowEvents[] = {
            {QEvent::Move, FormEvent::Moved},
            {QEvent::Resize, FormEvent::Resized},
            {QEvent::Show, FormEvent::Shown},
            {QEvent::Hide, FormEvent::Hidden},
            {QEvent::WindowStateChange, FormEvent::WindowStateChanged},
        };
        for (const auto& [qtEvent, formEvent] : kWindowEvents)
            if (type == qtEvent) Fire({}, formEvent);
        return QObject::eventFilter(watched, event);
    }
    // Only controls get here, since the window's own events returned above. The control's
    // objectName is the name its handlers are bound under.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button fires an event. The event is never consumed, so the widget still
        // handles it.
        if (mouse->button() == Qt::LeftButton) {
            Fire(watched->objectName().toStdString(),
                 type == QEvent::MouseButtonPress ? FormEvent::LeftButtonDown : FormEvent::LeftButtonUp);
        }
    }
    return QObject::eventFilter(watched, event);
}

void Form::Fire(const std::string& control, FormEvent event) {
    // Copies: a handler may bind more handlers, or end the program's use of
    // this form (then the rest do not run).
    std::vector<std::function<void()>> handlers;
    for (const EventSpec& e : events_) {
        // A row with a control name matches that name; a row with nullptr matches only window
        // events, which are fired with the empty name. For example, a Click from "ok" runs the
        // ("ok", Click) rows in table order, then those added by Bind.
        const bool sameControl = e.control ? control == e.control : control.empty();
        if (sameControl && e.event == event && e.handler) handlers.push_back(e.handler);
    }
    // If a handler deletes the form, alive turns null and the remaining handlers are skipped. The
    // copies stay callable because they do not live in events_.
    const QPointer<Form> alive(this);
    for (const auto& handler : handlers) {
        if (!alive) return;
        handler();
    }
}

}  // namespace qinglan::platform
