// Placing secondary windows over the main window and windows on the screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kelvaro {

// Where a window of outer size form goes over the main window's outer bounds main: centred
// across; centred down too, unless that puts its top less than 10 pixels below the main window's
// top, in which case it goes 20 pixels below it. Halves are truncated toward zero. Nothing keeps
// the result on the screen.
QPoint CentredOver(const QRect& main, const QSize& form);

// A top-level window's outer bounds, frame included, with the frame as the window manager has it
// where it can tell, so never out of date.
QRect OuterBounds(const QWidget& window);

// Moves form (outer frame) to CentredOver the main window's outer frame, both frames as the
// window manager has them. On Wayland the compositor places windows, and nothing is moved.
void CenterOverMainForm(QWidget& form, const QWidget& mainForm);

// The top-left corner that centres a window of outer size window on the screen, never left of or
// above the screen's own corner.
QPoint CentredOnScreen(const QRect& screen, const QSize& window);

// Moves a top-level window (outer frame) to the centre of the screen it is on, never above or
// left of the screen's available area. Before the window's first showing the frame is asked of
// the window manager, so that the window is mapped in its place. Nothing on Wayland.
void CentreOnScreen(QWidget& window);

}  // namespace kelvaro
