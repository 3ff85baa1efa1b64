// The game away from the screen and back: the clock's pause, the other windows, the keyboard.
#include "away_from_screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace kelvaro {

namespace {

// ms that the window system may take to give the main window the keyboard back on request, before
// the window appears anew to have it; far more than a compositor that honours the request needs.
constexpr int kKeyboardBackWaitMs = 500;
// ms that a compositor may take to minimise the main window on request, which takes the keyboard
// from it; after that the game's other windows leave the screen by the game's own hand.
constexpr int kMinimiseAnswerWaitMs = 500;
// ms after the windows came back during which a window of theirs that takes the keyboard is taken
// for the compositor's doing, not the player's: they appear within it.
constexpr int kCameBackWatchMs = 2000;

}  // namespace

AwayFromScreen::AwayFromScreen(QWidget& main, std::function<void()> pause,
                               std::function<void()> resume)
    : QObject(&main), Main(main), Pause(std::move(pause)), Resume(std::move(resume)) {
    // Straight to the window: Qt counts a window active already while one of its transient
    // windows has the keyboard, and would ask nothing.
    AskForTheKeyboard = [this] {
        if (QWindow* window = Main.windowHandle()) {
            window->requestActivate();
        }
    };
    MinimiseAnswerWait.setSingleShot(true);
    MinimiseAnswerWait.setInterval(kMinimiseAnswerWaitMs);
    connect(&MinimiseAnswerWait, &QTimer::timeout, this,
            &AwayFromScreen::HideOtherWindowsUnlessMinimised);
    KeyboardBackWait.setSingleShot(true);
    KeyboardBackWait.setInterval(kKeyboardBackWaitMs);
    connect(&KeyboardBackWait, &QTimer::timeout, this, &AwayFromScreen::AppearAgainUnlessActive);
    qApp->installEventFilter(this);
}

AwayFromScreen::~AwayFromScreen() {
    qApp->removeEventFilter(this);
}

void AwayFromScreen::Leave() {
    // Where the window system would not tell, the game leaves at once, and whether the
    // compositor minimises the window or not it stays away until the player is back.
    if (MinimiseUntold && Untold.Leave()) {
        LeaveUntold();
    }
    Main.setWindowState(Main.windowState() | Qt::WindowMinimized);
}

void AwayFromScreen::StateChanged(Qt::WindowStates old, bool spontaneous) {
    const bool was = old.testFlag(Qt::WindowMinimized);
    const bool is = Main.windowState().testFlag(Qt::WindowMinimized);
    if (!MinimiseUntold) {
        if (!was && is) {
            HideOtherWindows();
            Pause();
        } else if (was && !is) {
            Resume();
            BringBackOtherWindows();
        }
    } else if (!was && is && spontaneous && Untold.Leave()) {
        // A minimise that Qt itself carried out and reports (the minimise button of the title
        // bar it draws) leaves as Esc does; only the return goes untold. Qt answers the game's
        // own request for a minimise with the window normal again, never minimised.
        LeaveUntold();
    }
}

void AwayFromScreen::ActivationChanged(bool active) {
    if (active) {
        KeyboardBackWait.stop();
    }
    // Where minimising goes untold, the window coming back to the front after the player had
    // gone elsewhere is the restore.
    if (Untold.ActivationChanged(active)) {
        PlayerBack(0);
    }
}

void AwayFromScreen::Input(const QInputEvent& event) {
    if (Untold.Input()) {
        PlayerBack(event.timestamp());
    }
}

// A compositor that minimises the main window takes its transient windows along and brings
// them back with it, where they were; hiding them would make new windows of them, which it
// places anew. So the other windows are hidden only where the main window kept the keyboard a
// while after the minimise was asked for: the compositor left it on the screen (sway has no
// minimise).
void AwayFromScreen::LeaveUntold() {
    Pause();
    MinimiseAnswerWait.start();
}

void AwayFromScreen::HideOtherWindowsUnlessMinimised() {
    if (Untold.Away() && !Untold.WentOff()) {
        HideOtherWindows();
    }
}

// The player is back after an untold minimise, by the key or button of time stamp by (0 for
// none): the clock runs on and the windows come back. Qt's own idea of the window's state is
// cleared, so that the next Esc asks for a minimise again.
void AwayFromScreen::PlayerBack(unsigned long by) {
    MinimiseAnswerWait.stop();
    Main.setWindowState(Main.windowState() & ~Qt::WindowMinimized);
    Resume();
    BringBackOtherWindows();
    BroughtBackBy = by;
}

// The whole game leaves the screen with the main window: its other open windows are hidden, not
// closed, and come back with it. A modal dialog is left alone, as hiding it would end it.
void AwayFromScreen::HideOtherWindows() {
    for (QObject* child : Main.children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (window == nullptr || !window->isWindow() || !window->isVisible() || window->isModal() ||
            (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)) {
            continue;
        }
        HiddenWithTheGame.push_back({window, window->windowState().testFlag(Qt::WindowMinimized)});
        window->hide();
    }
}

// Shows the windows that left with the game again, where they were and as they were; the main
// window, which the player restored, keeps the focus.
void AwayFromScreen::BringBackOtherWindows() {
    if (HiddenWithTheGame.empty()) {
        return;
    }
    CameBack.clear();
    CameBackWatch.setRemainingTime(kCameBackWatchMs);
    BroughtBackBy = 0;
    for (const HiddenWindow& hidden : std::exchange(HiddenWithTheGame, {})) {
        QWidget* window = hidden.Window;
        if (window == nullptr || window->isVisible()) {
            continue;
        }
        window->setWindowState(hidden.Minimised ? window->windowState() | Qt::WindowMinimized
                                                : window->windowState() & ~Qt::WindowMinimized);
        if (NewWindowsTakeTheKeyboard) {
            CameBack.push_back(window);  // before it shows: showing may already activate it
        }
        window->show();
    }
    Main.activateWindow();
}

// A Wayland compositor may hand the keyboard to a window as it appears, and the windows that came
// back appear a moment after the player is back: then one of them would take the game's keys.
// The main window asks for the keyboard back; where the request goes unanswered, it appears anew
// after them, as such a compositor gives the keyboard to the window that appears last, too. The
// player's next key or click ends the watch, and so does a while without either, after which a
// window that takes the keyboard was the player's choice.
bool AwayFromScreen::KeyboardTakenByAWindowThatCameBack(QObject* watched, QEvent* event) {
    if (CameBack.empty()) {
        return false;
    }
    if (CameBackWatch.hasExpired()) {
        CameBack.clear();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) {
        if (static_cast<const QInputEvent*>(event)->timestamp() != BroughtBackBy) {
            CameBack.clear();
        }
        return false;
    }
    // Only a window that the window system gave the keyboard to counts.
    if (type != QEvent::WindowActivate || !watched->isWidgetType() ||
        QGuiApplication::focusWindow() != static_cast<QWidget*>(watched)->windowHandle()) {
        return false;
    }
    return std::find(CameBack.begin(), CameBack.end(), watched) != CameBack.end();
}

// The keyboard went to a window that came back: the main window asks for it back, and appears
// anew only where the window system did not give it in a while (a compositor may answer a request
// for activation by no more than marking the window urgent).
void AwayFromScreen::TakeTheKeyboardBack() {
    AskForTheKeyboard();
    KeyboardBackWait.start();
}

void AwayFromScreen::AppearAgainUnlessActive() {
    if (QGuiApplication::focusWindow() == Main.windowHandle()) {
        return;
    }
    // Hiding the window under a held button would lose the release that ends the click.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        KeyboardBackWait.start();
        return;
    }
    Main.hide();
    Main.show();
    Main.activateWindow();  // where appearing does not activate it by itself
}

bool AwayFromScreen::eventFilter(QObject* watched, QEvent* event) {
    if (KeyboardTakenByAWindowThatCameBack(watched, event)) {
        // After the window that took the keyboard has handled its activation.
        QTimer::singleShot(0, this, &AwayFromScreen::TakeTheKeyboardBack);
    }
    return false;
}

}  // namespace kelvaro
