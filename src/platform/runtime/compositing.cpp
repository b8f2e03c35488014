/*
 * Tells whether a compositing manager runs by asking the X server who owns the screen's
 * _NET_WM_CM_S selection, or by the platform name on Wayland; a test hook can supply the answer
 * instead.
 */
#include "platform/runtime/compositing.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/runtime/test_hooks.h"

namespace qinglan::platform {
namespace {

// xcb hands out replies as malloc'd memory that the caller must release with free().
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// The screen number of the display's name (":0.1" is screen 1), 0 when it
// names none.
int ScreenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    // A dot before the last colon belongs to the host name, as in "a.b:0", which names screen 0.
    if (dot < 0 || dot < colon) return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    // A non-numeric or negative screen part also gives 0.
    return ok && screen >= 0 ? screen : 0;
}

bool X11SelectionOwned(xcb_connection_t* connection) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(ScreenNumber());
    // only_if_exists is 1, so asking never creates the atom.
    const ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    // An atom that nobody has made yet has no owner either.
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

bool CompositingManagerRuns() {
    if (TestHooks().compositing) return TestHooks().compositing();
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb")) {
        // Other platforms may answer for X11 too, without a connection.
        auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
        return x11 && x11->connection() && X11SelectionOwned(x11->connection());
    }
    // Any platform other than xcb and Wayland's, such as offscreen, answers false.
    return platform.startsWith(QStringLiteral("wayland"));
}

}  // namespace qinglan::platform
