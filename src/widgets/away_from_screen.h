// The game away from the screen and back: the clock's pause, the other windows, the keyboard.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "esc_minimise.h"

class QInputEvent;

namespace kelvaro {

// Takes the game off the screen and brings it back with the main window: the clock pauses and
// runs on through the hooks, the game's other windows go and come back, and the main window
// ends up with the keyboard. The main window hands it its Esc, its window states, its
// activation and the player's keys and clicks.
class AwayFromScreen : public QObject {
public:
    AwayFromScreen(QWidget& main, std::function<void()> pause, std::function<void()> resume);
    ~AwayFromScreen() override;

    // Esc: the game leaves, and the window system is asked to minimise the main window.
    void Leave();
    // The main window's state changed from old (spontaneous: as the window system reports it).
    void StateChanged(Qt::WindowStates old, bool spontaneous);
    // The main window became active or inactive.
    void ActivationChanged(bool active);
    // A key or a click reached the main window (not the repeats of a key held down).
    void Input(const QInputEvent& event);

    // Whether the window system leaves minimising and restoring untold (Wayland): then Esc, or a
    // minimise that Qt carries out and reports itself, pauses the game until the player is back
    // (EscMinimise), and no other window state touches the clock.
    bool MinimiseUntold = false;
    // Whether the window system may give the keyboard to a window of the game as it appears (a
    // real one, X11 or Wayland): then the main window asks for the keyboard back from a window
    // that came back with it and took it, and appears anew if it is not given.
    bool NewWindowsTakeTheKeyboard = false;
    // Asks the window system to give the main window the keyboard; a test may stand in for a
    // compositor that does not.
    std::function<void()> AskForTheKeyboard;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LeaveUntold();
    void HideOtherWindowsUnlessMinimised();
    void PlayerBack(unsigned long by);
    void HideOtherWindows();
    void BringBackOtherWindows();
    bool KeyboardTakenByAWindowThatCameBack(QObject* watched, QEvent* event);
    void TakeTheKeyboardBack();
    void AppearAgainUnlessActive();

    QWidget& Main;
    std::function<void()> Pause;
    std::function<void()> Resume;
    EscMinimise Untold;  // where MinimiseUntold

    // A window of the game that went off the screen with the main window, and whether it was
    // minimised itself.
    struct HiddenWindow {
        QPointer<QWidget> Window;
        bool Minimised;
    };
    std::vector<HiddenWindow> HiddenWithTheGame;
    // The windows just brought back where NewWindowsTakeTheKeyboard, until the watch ends or the
    // player presses another key or button than the one that brought them back, whose time
    // stamp (ms, as the window system gives it; 0 when no key or button did) is kept.
    std::vector<QPointer<QWidget>> CameBack;
    QDeadlineTimer CameBackWatch;
    unsigned long BroughtBackBy = 0;
    QTimer KeyboardBackWait;    // from asking for the keyboard back to appearing anew
    QTimer MinimiseAnswerWait;  // from an untold minimise to hiding the other windows
};

}  // namespace kelvaro
