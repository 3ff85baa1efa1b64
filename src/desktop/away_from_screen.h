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
#include "time_source.h"

class QInputEvent;

namespace kelvaro {

// How long the window system may take over what the game asked of it.
// - A compositor not known to minimise or not (neither KWin, mutter nor sway), asked to minimise
//   the main window, takes the keyboard from it within this; after that the game's other
//   windows leave the screen by the game's own hand. A compositor that is known gets no wait.
constexpr std::chrono::milliseconds kMinimiseAnswerWait{500};
// - Asked to give the main window the keyboard back, a Wayland compositor gives it within this,
//   far more than one that honours the request needs; after that the window appears anew to
//   have it (sway only marks a window urgent on such a request).
constexpr std::chrono::milliseconds kKeyboardBackWait{500};
// - After the windows came back on Wayland, a window of theirs that takes the keyboard within
//   this, before the main window had it again, is taken for the compositor's doing, not the
//   player's: a compositor gives it as the window appears.
constexpr std::chrono::milliseconds kCameBackWatch{2000};
// How many times the main window waits again for a held button to come up before it appears
// anew; then it stops waiting, the button's release taken for lost (20 waits: 10 s).
constexpr int kHeldButtonWaits = 20;

// Takes the game off the screen and brings it back with the main window: the clock pauses and
// runs on through the hooks, the game's other windows go and come back, and the main window
// ends up with the keyboard. The main window hands it its Esc, its window states, its
// activation and the player's keys and clicks, and the time its waits go by.
class AwayFromScreen : public QObject {
public:
    AwayFromScreen(QWidget& main, TimeSource& time, std::function<void()> pause,
                   std::function<void()> resume);
    ~AwayFromScreen() override;

    // Esc: the game leaves, and the window system is asked to minimise the main window.
    void Leave();
    // The main window's state changed from old (spontaneous: as the window system reports it).
    void StateChanged(Qt::WindowStates old, bool spontaneous);
    // The main window became active or inactive.
    void ActivationChanged(bool active);
    // The window system took the shown main window off the screen, or put it back (Wayland: Qt
    // makes unexposed a window that KWin minimised or left on another virtual desktop, KWin 6
    // suspending it, KWin 5 sending it no more frames). Heeded only where the compositor is
    // known to minimise.
    void ExposureChanged(bool exposed);
    // A key or a click reached the main window (not the repeats of a key held down).
    void Input(const QInputEvent& event);
    // Does what the waits above call for once their time is up, by Time. Its own timer calls it
    // at each wait's end, and so does Time as it goes by.
    void TimeGoesBy();

    // Whether the window system leaves minimising and restoring untold (Wayland): then Esc, or a
    // minimise that Qt carries out and reports itself, pauses the game until the player is back
    // (EscMinimise), and no other window state touches the clock.
    bool MinimiseUntold = false;
    // Whether the window system may give the keyboard to a window of the game as it appears and
    // cannot be told not to (Wayland): then the main window asks for the keyboard back from a
    // window that came back with it and took it, and appears anew if it is not given. On X11 the
    // windows that come back are shown without taking the keyboard, which window managers honour.
    bool NewWindowsTakeTheKeyboard = false;
    // Asks the window system to give the main window the keyboard; a test may stand in for a
    // compositor that does not.
    std::function<void()> AskForTheKeyboard;
    // Whether a minimise asked for now would be carried out: true where it would (a window
    // manager on X11, KWin and mutter), false where none would come (X11 without a window manager,
    // sway), and nothing where that is not known (another compositor). Where none would come, Esc
    // takes the game's other windows off the screen at once and pauses the game until the
    // player's next key or click; where it is not known, the same once the main window kept the
    // keyboard for kMinimiseAnswerWait.
    std::function<std::optional<bool>()> WillMinimise = [] { return std::optional<bool>(true); };
    // The time the waits go by; a test may hand in a clock of its own.
    TimeSource& Time;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::chrono::milliseconds Now() const { return Time.Now(); }
    void LeaveUntold(std::optional<bool> minimises);
    void HideOtherWindowsUnlessMinimised();
    void PlayerBack(unsigned long by);
    void HideOtherWindows();
    void BringBackOtherWindows();
    void Activated(QWidget& window);
    bool KeyboardTakenByAWindowThatCameBack(const QWidget& window);
    void EndTheWatch();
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
    // The game's windows that have been active, the one active last at the end: the order in
    // which they lie, the last one on top, as window systems raise the window they activate.
    std::vector<QPointer<QWidget>> ActiveOrder;
    // The windows just brought back where NewWindowsTakeTheKeyboard, each until the main window
    // becomes active after it appeared, CameBackUntil passes, or the player presses another key
    // or button than the one that brought them back, whose time stamp (ms, as the window system
    // gives it; 0 when no key or button did) is kept.
    std::vector<QPointer<QWidget>> CameBack;
    std::chrono::milliseconds CameBackUntil{0};
    unsigned long BroughtBackBy = 0;
    // The window that came back and took the keyboard, while the main window asks for it back.
    QPointer<QWidget> TookTheKeyboard;
    // Whether the window system took the shown main window off the screen (ExposureChanged), and
    // whether the main window, hidden and shown by the game itself, has yet to appear again: what
    // is told of it until then is no answer to anything.
    bool OffScreen = false;
    bool AppearingAnew = false;
    // When the waits end, by Now; none while not waiting.
    std::optional<std::chrono::milliseconds> KeyboardBackBy;    // then the window appears anew
    std::optional<std::chrono::milliseconds> MinimiseAnswerBy;  // then the others are hidden
    int HeldButtonWaitsLeft = 0;
    QTimer Wake;  // at the next end of a wait
};

}  // namespace kelvaro
