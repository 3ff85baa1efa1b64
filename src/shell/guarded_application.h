// The game's application object: an exception thrown by one of its handlers never leaves Qt's
// event loop; the player is told of it and a new game starts.
#pragma once

#include <QApplication>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvaro {

// An error again within this after the game recovered from one: the new game did not help, and
// the game closes rather than tell it over and over.
constexpr std::chrono::milliseconds kRecurrenceWait{2000};

class TMainForm;

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    // Delivers the event; an exception from its handler stops that handler only. Every one is
    // written to the log. It is told through ShowError once the event loop is back, then
    // Recover runs, one error at a time: errors thrown while one is waiting to be told, is being
    // told or recovered from, are not told again. An error less than kRecurrenceWait after a
    // recovery ended (the message read, the new game laid) is not told: CloseForGood ends the
    // game.
    bool notify(QObject* receiver, QEvent* event) override;

    // Tells the player of a handler's error; by default a message box over the active window. A
    // test may catch it instead.
    std::function<void(const QString&)> ShowError;

    // Runs after the player was told, even when telling failed, so that nothing the failed
    // handler left half-done is played on; the program starts a new game here. None by default.
    std::function<void()> Recover;

    // Ends the game after an error that recurs, the records and settings kept; by default the
    // event loop ends with a failure. The program closes its main window first.
    std::function<void()> CloseForGood;

    // The time, from any fixed start; a test may hand in a clock of its own.
    std::function<std::chrono::milliseconds()> Now;

private:
    void Report(const QString& what);
    void TellAndRecover(const QString& what) noexcept;

    bool Reporting = false;  // an error is waiting to be told, or being told or recovered from
    bool Closing = false;    // an error recurred: the game ends
    // By Now, as the last recovery ended: after the message and the new game.
    std::optional<std::chrono::milliseconds> RecoveredAt;
};

// Starts a new game of the size in play on the main window, the records and settings left as they
// are. A size that a half-done step left outside 7..35 x 7..20 gives way to the size of the game's
// mode, the custom size brought within those bounds.
void StartAfresh(TMainForm& form);

// Ties app's errors to the main window: one is told over form, as the game's other errors are,
// then a new game starts on it (StartAfresh); one that recurs closes form as Exit does, which
// keeps the settings, and ends the event loop with a failure. Once form is gone, errors are told
// as app told them before.
void GuardTheGame(GuardedApplication& app, TMainForm& form);

}  // namespace kelvaro
