// The game away from the screen and back: the clock's pause, the other windows, the keyboard.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "esc_minimise.h"

class QInputEvent;

namespace kelvaro {

// How long the window system may take over what the game asked of it.
// - A compositor asked to minimise the main window takes the keyboard from it within this; after
//   that the game's other windows leave the screen by the game's own hand.
constexpr std::chrono::milliseconds kMinimiseAnswerWait{500};
// - Asked to give the main window the keyboard back, it gives it within this, far more than a
//   compositor that honours the request needs; after that the window appears anew to have it.
constexpr std::chrono::milliseconds kKeyboardBackWait{500};
// - After the windows came back, a window of theirs that takes the keyboard within this is
//   taken for the compositor's doing, not the player's: they appear within it.
constexpr std::chrono::milliseconds kCameBackWatch{2000};
// How many times the main window waits again for a held button to come up before it appears
// anew; then it stops waiting, the button's release taken for lost (20 waits: 10 s).
constexpr int kHeldButtonWaits = 20;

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
    // Does what the waits above call for once their time is up. The game's own timer calls it
    // at each wait's end; a test that hands in its clock calls it after moving the clock on.
    void TimeGoesBy();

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
    // Whether a minimise asked for now would be carried out: not on X11 without a window
    // manager, where Esc then pauses the game until the player's next key or click, as where
    // minimising goes untold.
    std::function<bool()> CanMinimise = [] { return true; };
    // The time, from any fixed start; a test may hand in a clock of its own.
    std::function<std::chrono::milliseconds()> Now;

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
    void WakeAtTheNextEnd();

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
    // The windows just brought back where NewWindowsTakeTheKeyboard, until CameBackUntil or the
    // player presses another key or button than the one that brought them back, whose time
    // stamp (ms, as the window system gives it; 0 when no key or button did) is kept.
    std::vector<QPointer<QWidget>> CameBack;
    std::chrono::milliseconds CameBackUntil{0};
    unsigned long BroughtBackBy = 0;
    // When the waits end, by Now; none while not waiting.
    std::optional<std::chrono::milliseconds> KeyboardBackBy;    // then the window appears anew
    std::optional<std::chrono::milliseconds> MinimiseAnswerBy;  // then the others are hidden
    int HeldButtonWaitsLeft = 0;
    QTimer Wake;  // at the next end of a wait
};

}  // namespace kelvaro
