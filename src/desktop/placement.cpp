// Placing windows over the main window and on the screen.
#include "placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "window_system.h"
#include "x11_server.h"

namespace kelvaro {

namespace {

// The frame round a top-level window: as the window manager tells it where it can, otherwise as
// Qt knows it, which is none for a window never shown.
QMargins FrameOf(const QWidget& window) {
    if (const auto frame = WindowManagerFrame(window)) {
        return *frame;
    }
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Moves window so that its outer top-left corner, frame included, lands on corner.
void MoveFrameTo(QWidget& window, QPoint corner, const QMargins& frame) {
    if (!window.testAttribute(Qt::WA_WState_Created)) {
        window.move(corner);  // the position of a window not yet made includes its frame
        return;
    }
    // Qt moves a window by the frame it knows of, which may still be none or out of date: the
    // client area goes where the real frame leaves room for it.
    const QPoint knownFrame = window.geometry().topLeft() - window.frameGeometry().topLeft();
    window.move(corner + QPoint(frame.left(), frame.top()) - knownFrame);
}

// Corner, moved right and down as far as it takes to lie inside area.
QPoint NotAboveOrLeftOf(const QRect& area, QPoint corner) {
    return {std::max(corner.x(), area.left()), std::max(corner.y(), area.top())};
}

}  // namespace

QPoint CentredOver(const QRect& main, const QSize& form) {
    // C++ division truncates toward zero, as the placement wants.
    const int t = main.top() + (main.height() - form.height()) / 2;
    const int left = main.left() + (main.width() - form.width()) / 2;
    const int top = t < main.top() + 10 ? main.top() + 20 : t;
    return {left, top};
}

QRect OuterBounds(const QWidget& window) {
    return window.geometry().marginsAdded(FrameOf(window));
}

void CenterOverMainForm(QWidget& form, const QWidget& mainForm) {
    if (OnWayland()) {
        return;  // a window with its transient parent goes where the compositor puts it
    }
    QMargins frame = FrameOf(form);
    const QMargins mainFrame = FrameOf(mainForm);
    if (frame.isNull()) {
        frame = mainFrame;  // a window never shown will get a frame like the main window's
    }
    QPoint corner =
        CentredOver(mainForm.geometry().marginsAdded(mainFrame), form.size().grownBy(frame));
    // A window wider than a game at the screen's edge would start with its title bar out of
    // reach: it stays inside the screen's top and left.
    if (const QScreen* screen = mainForm.screen()) {
        corner = NotAboveOrLeftOf(screen->availableGeometry(), corner);
    }
    MoveFrameTo(form, corner, frame);
}

QPoint CentredOnScreen(const QRect& screen, const QSize& window) {
    return {screen.left() + std::max(0, (screen.width() - window.width()) / 2),
            screen.top() + std::max(0, (screen.height() - window.height()) / 2)};
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr || OnWayland()) {
        return;
    }
    const QMargins frame = FrameOf(window);
    const QPoint corner = CentredOnScreen(screen->geometry(), window.size().grownBy(frame));
    MoveFrameTo(window, NotAboveOrLeftOf(screen->availableGeometry(), corner), frame);
}

}  // namespace kelvaro
