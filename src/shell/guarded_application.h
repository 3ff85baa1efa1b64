// The game's application object: an exception thrown by one of its handlers never leaves Qt's
// event loop; the player is told of it and the game goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace kelvaro {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    // Delivers the event; an exception from its handler stops that handler only. It is told
    // through ShowError once the event loop is back, one at a time: errors thrown while one is
    // waiting to be told, or is being told, are not told again.
    bool notify(QObject* receiver, QEvent* event) override;

    // Tells the player of a handler's error; by default a message box over the active window. A
    // test may catch it instead.
    std::function<void(const QString&)> ShowError;

private:
    void Report(const QString& what);

    bool Reporting = false;
};

}  // namespace kelvaro
