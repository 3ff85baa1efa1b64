// The game's application object: an exception thrown by one of its handlers never leaves Qt's
// event loop; the player is told of it and the game goes on.
#include "guarded_application.h"

#include <QMessageBox>
#include <QMetaObject>

#include <exception>

namespace kelvaro {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    ShowError = [](const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Kelvaro"), text);
    };
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Report(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Report(QStringLiteral("неизвестная ошибка"));
    }
    return false;
}

// The message is not shown from inside the handler that failed, which may be painting or hold a
// mouse grab, but from the event loop.
void GuardedApplication::Report(const QString& what) {
    if (Reporting) {
        return;
    }
    Reporting = true;
    QMetaObject::invokeMethod(
        this,
        [this, what] {
            if (ShowError) {
                ShowError(QStringLiteral("Ошибка: %1").arg(what));
            }
            Reporting = false;
        },
        Qt::QueuedConnection);
}

}  // namespace kelvaro
