// The scoped application cursor: set for its scope, pushed to the display before the work
// begins (without serving events), restored on every way out.
#include "uikit/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The override stack's shapes, top first; Qt shows only the top.
std::vector<Qt::CursorShape> Stack() {
    std::vector<QCursor> taken;
    while (const QCursor* c = QGuiApplication::overrideCursor()) {
        taken.push_back(*c);
        QGuiApplication::restoreOverrideCursor();
    }
    std::vector<Qt::CursorShape> shapes;
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) QGuiApplication::setOverrideCursor(*it);
    for (const QCursor& c : taken) shapes.push_back(c.shape());
    return shapes;
}

// Counts the events it receives.
struct Receiver : QObject {
    int got = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++got;
        return true;
    }
};

enum class Way { Through, EarlyReturn, Thrown };

struct Seen {
    std::vector<Qt::CursorShape> stack;
    int pushes = 0;
    int served = 0;
};

// Work under a cursor that leaves by `way`; what it saw as it began.
int Work(Qt::CursorShape shape, Way way, Seen& seen, const Receiver& r) {
    const int pushesBefore = uikit::CursorPushesForTest();
    ScopedCursor cursor(shape);
    seen.stack = Stack();
    seen.pushes = uikit::CursorPushesForTest() - pushesBefore;
    seen.served = r.got;
    if (way == Way::EarlyReturn) return 1;
    if (way == Way::Thrown) throw std::runtime_error("work failed");
    return 0;
}

}  // namespace

TEST(ScopedCursor, SetAndPushedForItsSpanRestoredOnEveryWayOut) {
    const struct {
        Way way;
        Qt::CursorShape shape;
        bool underWait;  // inside an outer wait cursor (a question over a long action)
    } cases[] = {
        {Way::Through, Qt::WaitCursor, false},
        {Way::EarlyReturn, Qt::WaitCursor, false},
        {Way::Thrown, Qt::WaitCursor, false},
        {Way::Through, Qt::ArrowCursor, true},
        {Way::EarlyReturn, Qt::ArrowCursor, true},
        {Way::Thrown, Qt::ArrowCursor, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.way) * 10 + c.shape);
        ASSERT_TRUE(Stack().empty());
        {
            std::optional<WaitCursor> outer;
            if (c.underWait) outer.emplace();
            const std::vector<Qt::CursorShape> before = Stack();
            Receiver r;
            // Waiting when the cursor is set: it reaches the display without serving it.
            QCoreApplication::postEvent(&r, new QEvent(QEvent::User));
            Seen seen;
            const int pushesBefore = uikit::CursorPushesForTest();
            try {
                Work(c.shape, c.way, seen, r);
                EXPECT_NE(c.way, Way::Thrown);
            } catch (const std::runtime_error&) {
                EXPECT_EQ(c.way, Way::Thrown);
            }
            std::vector<Qt::CursorShape> expected{c.shape};
            expected.insert(expected.end(), before.begin(), before.end());
            EXPECT_EQ(seen.stack, expected);
            EXPECT_EQ(seen.pushes, 1);  // before the work's first statement
            EXPECT_EQ(seen.served, 0);
            EXPECT_EQ(Stack(), before);
            EXPECT_EQ(uikit::CursorPushesForTest() - pushesBefore, 2);  // the restore is pushed too
            QCoreApplication::sendPostedEvents(&r);
            EXPECT_EQ(r.got, 1);
        }
        EXPECT_TRUE(Stack().empty());
    }
}

TEST(ScopedCursorThreads, NothingOffTheUiThread) {
    const int pushesBefore = uikit::CursorPushesForTest();
    std::thread([&] {
        WaitCursor wait;
        ScopedCursor arrow(Qt::ArrowCursor);
    }).join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(uikit::CursorPushesForTest(), pushesBefore);
}
