// The game away from the screen and back: the clock's pause, the other windows, the keyboard.
#include "away_from_screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace kelvaro {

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
    Now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    Wake.setSingleShot(true);
    connect(&Wake, &QTimer::timeout, this, &AwayFromScreen::TimeGoesBy);
    qApp->installEventFilter(this);
}

AwayFromScreen::~AwayFromScreen() {
    qApp->removeEventFilter(this);
}

void AwayFromScreen::Leave() {
    // Where no minimise would come (X11 without a window manager), the game leaves as where it
    // would go untold, and stays on the screen until the player is back.
    if (!MinimiseUntold && !CanMinimise()) {
        if (Untold.Leave()) {
            LeaveUntold();
        }
        return;
    }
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
        KeyboardBackBy.reset();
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
    MinimiseAnswerBy = Now() + kMinimiseAnswerWait;
    WakeAtTheNextEnd();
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
    MinimiseAnswerBy.reset();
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
    CameBackUntil = Now() + kCameBackWatch;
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
    if (Now() >= CameBackUntil) {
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
    if (KeyboardBackBy) {
        return;  // the wait runs from the first request
    }
    KeyboardBackBy = Now() + kKeyboardBackWait;
    HeldButtonWaitsLeft = kHeldButtonWaits;
    WakeAtTheNextEnd();
}

void AwayFromScreen::AppearAgainUnlessActive() {
    if (QGuiApplication::focusWindow() == Main.windowHandle()) {
        return;
    }
    // Hiding the window under a held button would lose the release that ends the click. Qt
    // may believe a button held whose release went elsewhere, so the waits have an end, after
    // which the window is left as it is: the player's next click gives it the keyboard.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (HeldButtonWaitsLeft > 0) {
            --HeldButtonWaitsLeft;
            KeyboardBackBy = Now() + kKeyboardBackWait;
            WakeAtTheNextEnd();
        }
        return;
    }
    Main.hide();
    Main.show();
    Main.activateWindow();  // where appearing does not activate it by itself
}

void AwayFromScreen::TimeGoesBy() {
    const std::chrono::milliseconds now = Now();
    if (MinimiseAnswerBy && now >= *MinimiseAnswerBy) {
        MinimiseAnswerBy.reset();
        HideOtherWindowsUnlessMinimised();
    }
    if (KeyboardBackBy && now >= *KeyboardBackBy) {
        KeyboardBackBy.reset();
        AppearAgainUnlessActive();
    }
    WakeAtTheNextEnd();
}

// The timer is set for the wait that ends first; none runs while nothing is awaited.
void AwayFromScreen::WakeAtTheNextEnd() {
    std::optional<std::chrono::milliseconds> next;
    for (const auto& end : {MinimiseAnswerBy, KeyboardBackBy}) {
        if (end && (!next || *end < *next)) {
            next = end;
        }
    }
    if (!next) {
        Wake.stop();
        return;
    }
    Wake.start(
        static_cast<int>(std::max<std::chrono::milliseconds::rep>((*next - Now()).count(), 0)));
}

bool AwayFromScreen::eventFilter(QObject* watched, QEvent* event) {
    if (KeyboardTakenByAWindowThatCameBack(watched, event)) {
        // After the window that took the keyboard has handled its activation.
        QTimer::singleShot(0, this, &AwayFromScreen::TakeTheKeyboardBack);
    }
    return false;
}

}  // namespace kelvaro
