// The game played: its main window on the screen first, then its other windows, then the message
// loop until the main window closes.
#pragma once

#include <chrono>

class QWidget;

namespace kelvaro {

class GuardedApplication;
class RandomSource;

// How long the main window's first frame may take to reach the screen before the other windows
// are made all the same: a window system that never shows it must not hold the game back.
inline constexpr std::chrono::milliseconds kFirstFrameWait{1000};

// Handles the window system's events, the player's input held back, until the shown window has
// painted its first frame or wait has passed. On Wayland the frame waits for the compositor's
// answer to the window's first commit, which would otherwise be handled only once the other
// windows were made.
void ShowFirstFrame(QWidget& window, std::chrono::milliseconds wait = kFirstFrameWait);

// Makes the main window, its mines laid by random, and ties app's errors to it (GuardTheGame);
// shows it and its first frame, makes the other windows and runs app's event loop until the main
// window closes. Returns the loop's exit status.
int PlayTheGame(GuardedApplication& app, RandomSource& random);

}  // namespace kelvaro
