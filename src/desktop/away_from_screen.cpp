// The game away from the screen and back: the clock's pause, the other windows, the keyboard.
#include "away_from_screen.h"

#include "x11_server.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace kelvaro {

AwayFromScreen::AwayFromScreen(QWidget& main, TimeSource& time, std::function<void()> pause,
                               std::function<void()> resume)
    : QObject(&main), Time(time), Main(main), Pause(std::move(pause)), Resume(std::move(resume)) {
    // Straight to the window: Qt counts a window active already while one of its transient
    // windows has the keyboard, and would ask nothing.
    AskForTheKeyboard = [this] {
        if (QWindow* window = Main.windowHandle()) {
            window->requestActivate();
        }
    };
    Wake.setSingleShot(true);
    connect(&Wake, &QTimer::timeout, this, &AwayFromScreen::TimeGoesBy);
    connect(&Time, &TimeSource::WentBy, this, &AwayFromScreen::TimeGoesBy);
    qApp->installEventFilter(this);
}

AwayFromScreen::~AwayFromScreen() {
    qApp->removeEventFilter(this);
}

namespace {

// Whether the window system has put the window on the screen.
bool Appeared(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->isExposed();
}

// Shows a window without its taking the keyboard, where the window system lets a client say so:
// on X11 a user time of 0, which window managers honour; on Wayland no request for activation
// as it appears. Qt's attribute for it, WA_ShowWithoutActivating, would stay set on the window
// for every later showing; its window's property is read as it is shown, and is set for this
// one showing alone.
void ShowWithoutTakingTheKeyboard(QWidget& window) {
    window.winId();  // the window's handle, made where it has none yet
    QWindow* handle = window.windowHandle();
    if (handle != nullptr) {
        handle->setProperty("_q_showWithoutActivating", true);
    }
    window.show();
    if (handle != nullptr) {
        handle->setProperty("_q_showWithoutActivating", QVariant());
    }
}

}  // namespace

void AwayFromScreen::Leave() {
    EndTheWatch();
    const std::optional<bool> minimises = WillMinimise();
    // Where no minimise would come (X11 without a window manager), the game leaves as where it
    // would go untold, and stays on the screen until the player is back.
    if (!MinimiseUntold && minimises == false) {
        if (Untold.Leave()) {
            LeaveUntold(minimises);
        }
        return;
    }
    // Where the window system would not tell, the game leaves at once, and whether the
    // compositor minimises the window or not it stays away until the player is back.
    if (MinimiseUntold && Untold.Leave()) {
        LeaveUntold(minimises);
    }
    if (minimises != false) {
        Main.setWindowState(Main.windowState() | Qt::WindowMinimized);
    }
}

void AwayFromScreen::StateChanged(Qt::WindowStates old, bool spontaneous) {
    const bool was = old.testFlag(Qt::WindowMinimized);
    const bool is = Main.windowState().testFlag(Qt::WindowMinimized);
    if (!MinimiseUntold) {
        if (!was && is) {
            EndTheWatch();
            HideOtherWindows();
            Pause();
        } else if (was && !is) {
            MapNormallyNextTime(Main);
            Resume();
            BringBackOtherWindows();
        }
    } else if (!was && is && spontaneous && Untold.Leave()) {
        // A minimise that Qt itself carried out and reports (the minimise button of the title
        // bar it draws) leaves as Esc does; only the return goes untold. Qt answers the game's
        // own request for a minimise with the window normal again, never minimised.
        EndTheWatch();
        LeaveUntold(WillMinimise());
    }
}

void AwayFromScreen::ActivationChanged(bool active) {
    if (active) {
        // The main window has the keyboard again: the windows that came back and appeared before
        // it did are the player's to choose from now.
        KeyboardBackBy.reset();
        TookTheKeyboard = nullptr;
        std::erase_if(CameBack, [](const QPointer<QWidget>& window) {
            return window == nullptr || Appeared(*window);
        });
    }
    // Where minimising goes untold, the window coming back to the front after the player had
    // gone elsewhere is the restore.
    if (Untold.ActivationChanged(active)) {
        PlayerBack(0);
    }
}

// What a compositor that minimises tells of the window's place on the screen is the one sure
// answer on Wayland: a window taken off it went with its transient windows, and the compositor
// brings them back together. KWin takes a minimised window off the screen, and one left on
// another virtual desktop, and nothing else. Sway, which minimises nothing, takes off a window
// that others cover, the game's own included: that is no leaving of the player's. What the
// game's own hiding and showing of the window tells is no answer either.
void AwayFromScreen::ExposureChanged(bool exposed) {
    if (!MinimiseUntold || WillMinimise() != true) {
        return;
    }
    // The window made anew by the game tells first of its old self gone, then of its new self
    // on the screen, each when the window system has answered.
    if (AppearingAnew) {
        AppearingAnew = !exposed;
        return;
    }
    if (!exposed) {
        if (!Main.isVisible() || OffScreen) {
            return;
        }
        OffScreen = true;
        MinimiseAnswerBy.reset();
        EndTheWatch();
        if (Untold.TakenOff()) {
            Pause();
        }
        WakeAtTheNextEnd();
    } else if (OffScreen) {
        OffScreen = false;
        if (Untold.PutBack()) {
            PlayerBack(0);
        }
    }
}

void AwayFromScreen::Input(const QInputEvent& event) {
    if (Untold.Input()) {
        PlayerBack(event.timestamp());
    }
}

// A compositor that minimises the main window takes its transient windows along and brings
// them back with it, where they were; hiding them would make new windows of them, which it
// places anew. So the other windows are hidden by the game only where no minimise would come,
// at once, and where it is not known whether one would, once the main window has kept the
// keyboard a while after the minimise was asked for.
void AwayFromScreen::LeaveUntold(std::optional<bool> minimises) {
    Pause();
    if (minimises == false) {
        HideOtherWindows();
    } else if (!minimises) {
        MinimiseAnswerBy = Now() + kMinimiseAnswerWait;
        WakeAtTheNextEnd();
    }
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
    OffScreen = false;
    Main.setWindowState(Main.windowState() & ~Qt::WindowMinimized);
    Resume();
    BringBackOtherWindows();
    BroughtBackBy = by;
}

// The whole game leaves the screen with the main window: its other open windows are hidden, not
// closed, and come back with it, bottom first as they lay. A modal dialog is left alone, as
// hiding it would end it.
void AwayFromScreen::HideOtherWindows() {
    std::vector<QWidget*> leaving;
    for (QObject* child : Main.children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (window == nullptr || !window->isWindow() || !window->isVisible() || window->isModal() ||
            (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)) {
            continue;
        }
        leaving.push_back(window);
    }
    const auto height = [this](const QWidget* window) {
        const auto at = std::find(ActiveOrder.begin(), ActiveOrder.end(), window);
        return at == ActiveOrder.end() ? -1 : static_cast<int>(at - ActiveOrder.begin());
    };
    std::stable_sort(leaving.begin(), leaving.end(),
                     [&](const QWidget* a, const QWidget* b) { return height(a) < height(b); });
    for (QWidget* window : leaving) {
        HiddenWithTheGame.push_back({window, window->windowState().testFlag(Qt::WindowMinimized)});
        window->hide();
    }
}

// Shows the windows that left with the game again, where they were, as they were and in the
// order they lay; the main window, which the player restored, keeps the keyboard.
void AwayFromScreen::BringBackOtherWindows() {
    if (HiddenWithTheGame.empty()) {
        return;
    }
    EndTheWatch();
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
        ShowWithoutTakingTheKeyboard(*window);
    }
    AskForTheKeyboard();
}

// Each window of the game that becomes active goes on top of the order they lie in. A window
// that came back and took the keyboard as it appeared, before the main window had it again,
// makes the main window ask for it back; any other choice of window, the player's, ends the
// watch, and so does a modal dialog, which the keyboard is for.
void AwayFromScreen::Activated(QWidget& window) {
    std::erase_if(ActiveOrder, [&window](const QPointer<QWidget>& earlier) {
        return earlier == nullptr || earlier == &window;
    });
    ActiveOrder.push_back(&window);
    if (&window == &Main) {
        return;
    }
    if (!window.isModal() && KeyboardTakenByAWindowThatCameBack(window)) {
        TookTheKeyboard = &window;
        // After the window that took the keyboard has handled its activation.
        QTimer::singleShot(0, this, &AwayFromScreen::TakeTheKeyboardBack);
    } else {
        EndTheWatch();
    }
}

// A Wayland compositor may hand the keyboard to a window as it appears, and the windows that came
// back appear a moment after the player is back: then one of them would take the game's keys.
// The main window asks for the keyboard back; where the request goes unanswered, it appears anew
// after them, as such a compositor gives the keyboard to the window that appears last, too.
bool AwayFromScreen::KeyboardTakenByAWindowThatCameBack(const QWidget& window) {
    if (CameBack.empty()) {
        return false;
    }
    if (Now() >= CameBackUntil) {
        CameBack.clear();
        return false;
    }
    // Only a window that the window system gave the keyboard to counts.
    return QGuiApplication::focusWindow() == window.windowHandle() &&
           std::find(CameBack.begin(), CameBack.end(), &window) != CameBack.end();
}

// The watch over the windows that came back, and any wait for the keyboard, end.
void AwayFromScreen::EndTheWatch() {
    CameBack.clear();
    TookTheKeyboard = nullptr;
    KeyboardBackBy.reset();
}

// The keyboard went to a window that came back: the main window asks for it back, and appears
// anew only where the window system did not give it in a while (a compositor may answer a request
// for activation by no more than marking the window urgent).
void AwayFromScreen::TakeTheKeyboardBack() {
    if (TookTheKeyboard == nullptr || QGuiApplication::focusWindow() == Main.windowHandle()) {
        return;  // given back already, or the watch has ended
    }
    AskForTheKeyboard();
    if (KeyboardBackBy) {
        return;  // the wait runs from the first request
    }
    KeyboardBackBy = Now() + kKeyboardBackWait;
    HeldButtonWaitsLeft = kHeldButtonWaits;
    WakeAtTheNextEnd();
}

// Only while the window that took the keyboard still has it, and the game is on the screen with
// no modal dialog up: hiding the main window then would end nothing and lose nothing.
void AwayFromScreen::AppearAgainUnlessActive() {
    const QWidget* took = TookTheKeyboard;
    if (took == nullptr || QGuiApplication::focusWindow() != took->windowHandle() ||
        Untold.Away() || OffScreen || Main.windowState().testFlag(Qt::WindowMinimized) ||
        QApplication::activeModalWidget() != nullptr) {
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
    AppearingAnew = true;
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
    WakeAt(Wake, Time, *next);
}

bool AwayFromScreen::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && watched == Main.windowHandle()) {
        ExposureChanged(Main.windowHandle()->isExposed());
    } else if (type == QEvent::WindowActivate && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->isWindow()) {
        Activated(*static_cast<QWidget*>(watched));
    } else if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) &&
               static_cast<const QInputEvent*>(event)->timestamp() != BroughtBackBy) {
        EndTheWatch();  // the player's own key or click, not the one that brought the player back
    }
    return false;
}

}  // namespace kelvaro
