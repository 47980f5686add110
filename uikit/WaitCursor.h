#pragma once
// An application-wide cursor for a scope: the wait cursor while work holds the UI thread, the
// arrow for a question asked over such work. It reaches the display as it is set, before the
// work begins and without serving events, so work that never pumps still shows it. Nothing off
// the UI thread or without a GUI application.
#include <Qt>

class ScopedCursor {
public:
    explicit ScopedCursor(Qt::CursorShape shape);
    ~ScopedCursor();
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

private:
    bool m_bOn;
};

class WaitCursor : public ScopedCursor {
public:
    WaitCursor() : ScopedCursor(Qt::WaitCursor) {}
};

namespace uikit {

// Sends the window system's pending requests (a cursor change) to the display and waits until
// it has handled them: an X round trip on xcb, nothing on a platform without a display.
void PushCursorToDisplay();

// Test-only: how many times PushCursorToDisplay ran.
int CursorPushesForTest();

}  // namespace uikit
