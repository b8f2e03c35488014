#include "platform/runtime/archiver_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/runtime/top_level_windows.h"

namespace {

// The archiver's progress dialog. Closing it asks for a cancel, as the cancel
// button does; the library then ends the extraction and destroys the dialog.
class ArchiverProgressDialog : public QWidget {
public:
    explicit ArchiverProgressDialog(const QString& title) : QWidget(nullptr, Qt::Dialog) {
        setWindowTitle(title);
        qinglan::platform::SetWindowClassName(this, qinglan::platform::kDialogClassName);
        auto* layout = new QVBoxLayout(this);
        item_ = new QLabel(this);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 100);
        // Qt's own word for the button, in the program's language once its
        // translations are loaded.
        auto* cancel = new QPushButton(QCoreApplication::translate("QPlatformTheme", "Cancel"), this);
        layout->addWidget(item_);
        layout->addWidget(bar_);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        connect(cancel, &QPushButton::clicked, this, &ArchiverProgressDialog::Cancel);
        // Of a fixed size, as a progress dialog is: a window manager offers
        // neither to resize nor to maximise it. It is the size the
        // installation gives it, so that it stays where it was placed when
        // the installation resizes it at its own position.
        setFixedSize(320, 150);
    }

    // Centred over the owner's window when that shows, else where the window
    // system puts it.
    void PlaceOver(QWidget* owner) {
        if (!owner || !owner->isVisible()) return;
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }

    void SetProgress(int percent, const QString& item) {
        bar_->setValue(std::clamp(percent, 0, 100));
        item_->setText(item_->fontMetrics().elidedText(item, Qt::ElideMiddle, std::max(item_->width(), 40)));
    }
    bool Cancelled() const { return cancelled_; }
    void Cancel() { cancelled_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override {
        Cancel();
        event->ignore();
    }

private:
    QLabel* item_;
    QProgressBar* bar_;
    bool cancelled_ = false;
};

bool OnUiThread() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

extern "C" void* ArchiverHostCreateDialog(intptr_t ownerWindow, const char* title) {
    if (!OnUiThread()) return nullptr;
    auto* dialog = new ArchiverProgressDialog(QString::fromUtf8(title ? title : ""));
    dialog->PlaceOver(qinglan::platform::WindowOfId(static_cast<qinglan::platform::WindowId>(ownerWindow)));
    dialog->show();
    return dialog;
}

extern "C" void ArchiverHostSetDialogProgress(void* dialog, int percent, const char* item) {
    if (dialog) static_cast<ArchiverProgressDialog*>(dialog)->SetProgress(percent, QString::fromUtf8(item ? item : ""));
}

extern "C" int ArchiverHostCancelPressed(void* dialog) {
    return dialog && static_cast<ArchiverProgressDialog*>(dialog)->Cancelled() ? 1 : 0;
}

extern "C" void ArchiverHostDestroyDialog(void* dialog) { delete static_cast<ArchiverProgressDialog*>(dialog); }

extern "C" void ArchiverHostRunPendingEvents(void) {
    if (OnUiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void qinglan::platform::CancelArchiverDialogs() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<ArchiverProgressDialog*>(window)) dialog->Cancel();
}
