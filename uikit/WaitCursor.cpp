/*
 * Sets an application override cursor for a scope and restores it on exit. After each change it
 * forces an X round trip so the new cursor shows even while the UI thread does not return to its
 * event loop. g_nPushes counts these pushes for tests.
 */
#include "uikit/WaitCursor.h"

#include "platform/Seams.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <cstdlib>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {
int g_nPushes = 0;  // UI thread only

bool OnUiThreadWithGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && seam::IsUiThread();
}
}  // namespace

namespace uikit {

void PushCursorToDisplay() {
    ++g_nPushes;
#if QT_CONFIG(xcb)
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    // Without an X connection only the counter changes.
    if (!conn) return;
    xcb_flush(conn);
    // Any request with a reply: once it is back, the server has applied the cursor change.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
#endif
}

int CursorPushesForTest() { return g_nPushes; }

}  // namespace uikit

// m_bOn is fixed here, so the destructor restores only a cursor this constructor set.
ScopedCursor::ScopedCursor(Qt::CursorShape shape) : m_bOn(OnUiThreadWithGui()) {
    if (!m_bOn) return;
    QGuiApplication::setOverrideCursor(shape);
    uikit::PushCursorToDisplay();
}

ScopedCursor::~ScopedCursor() {
    if (!m_bOn) return;
    QGuiApplication::restoreOverrideCursor();
    uikit::PushCursorToDisplay();
}
