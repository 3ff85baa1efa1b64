// An exception thrown by a handler: told once, and the event loop goes on.
#include "guarded_application.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell_support.h"

namespace kelvaro {
namespace {

// Throws from its handler of every user event, and counts the events it was handed.
class FailingHandler : public QObject {
public:
    int Handled = 0;

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        ++Handled;
        throw std::runtime_error("cannot make absolute path");
    }
};

TEST(GuardedApplicationTest, AHandlersExceptionIsToldOnceAndTheLoopGoesOn) {
    test::HandlerErrors errors;
    const QStringList& told = errors.Told;

    FailingHandler handler;
    // Two failures before the loop is back: one message.
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(handler.Handled, 2);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("cannot make absolute path")))
        << told[0].toStdString();

    // A later failure is told again.
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(handler.Handled, 3);
    EXPECT_EQ(told.size(), 2);
}

}  // namespace
}  // namespace kelvaro
