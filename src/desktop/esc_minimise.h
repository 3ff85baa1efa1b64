// Whether the game is away from Esc, where the window system never says that a window was
// minimised or restored.
#pragma once

namespace kelvaro {

// On Wayland a client is not told when its window is minimised or brought back, and a compositor
// may ignore the request altogether. There the game counts itself minimised from the player's Esc,
// or from the compositor taking its window off the screen where it tells that much, until the
// player is back: the main window is activated again after having been inactive, it gets a key or
// a click, or the compositor puts it back on the screen. Each call says whether the clock is to
// pause or to run on.
class EscMinimise {
public:
    // Esc in the main window. True when the game leaves now; false when it was away already.
    bool Leave();
    // The main window became active or inactive. True when this brings the player back.
    bool ActivationChanged(bool active);
    // A key or a click reached the main window. True when this brings the player back.
    bool Input();
    // The window system took the window off the screen, or put it back where it had taken it
    // off. True when the game leaves now, or when this brings the player back.
    bool TakenOff();
    bool PutBack();

    // Whether the game is away, and whether its window went inactive since it left (the
    // compositor minimised it, or the player went elsewhere).
    bool Away() const { return IsAway; }
    bool WentOff() const { return WentInactive; }

private:
    bool Back();

    bool IsAway = false;
    bool WentInactive = false;  // since the Esc
};

}  // namespace kelvaro
