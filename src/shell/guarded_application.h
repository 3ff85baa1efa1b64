// The game's application object: an exception thrown by one of its handlers never leaves Qt's
// event loop; the player is told of it and a new game starts.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace kelvaro {

class TMainForm;

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    // Delivers the event; an exception from its handler stops that handler only. It is told
    // through ShowError once the event loop is back, then Recover runs, one error at a time:
    // errors thrown while one is waiting to be told, is being told or recovered from, are not
    // told again.
    bool notify(QObject* receiver, QEvent* event) override;

    // Tells the player of a handler's error; by default a message box over the active window. A
    // test may catch it instead.
    std::function<void(const QString&)> ShowError;

    // Runs after the player was told, even when telling failed, so that nothing the failed
    // handler left half-done is played on; the program starts a new game here. None by default.
    std::function<void()> Recover;

private:
    void Report(const QString& what);
    void TellAndRecover(const QString& what) noexcept;

    bool Reporting = false;  // an error is waiting to be told, or being told or recovered from
};

// Starts a new game of the size in play on the main window, the records and settings left as they
// are. A size that a half-done step left outside 7..35 x 7..20 gives way to the size of the game's
// mode, the custom size brought within those bounds.
void StartAfresh(TMainForm& form);

}  // namespace kelvaro
