// The X server behind the game on X11: its connection, the window manager's frames, held keys.
#pragma once

#include <QMargins>

#include <cstdint>
#include <optional>

class QWidget;
struct xcb_connection_t;

namespace kelvaro {

// The frame round window as the window manager itself tells it, read afresh each time. A window
// not yet on the screen is given its native window, and the window manager is asked beforehand
// for the frame it will give it. Nothing where the window system cannot say: no X11, or a window
// manager that does not tell.
std::optional<QMargins> WindowManagerFrame(const QWidget& window);

// Whether a window manager runs, on X11: one owns the manager selection of the first screen
// (WM_S0). Without one no window is ever minimised. True on other window systems, which manage
// the windows themselves, and where the server cannot be asked.
bool WindowManagerRuns();

// Leaves the window, on X11, to be mapped normal the next time it is shown, not minimised. Qt
// leaves it to start minimised (WM_HINTS' initial state iconic) once it has asked for its minimise
// itself, and the window manager's restore does not change that; nothing on other platforms.
void MapNormallyNextTime(const QWidget& window);

// Whether the X server has the key of this keycode down now; nothing where it cannot be asked
// (another platform, no keycode).
std::optional<bool> X11KeyDown(std::uint32_t code);

// The game's connection to the X server, where it runs on X11 (Qt's platform "xcb"); null on any
// other platform, the headless one included, and in a build without X11.
xcb_connection_t* X11Connection();

}  // namespace kelvaro
