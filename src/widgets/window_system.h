// Which window system the game runs on, and the platform it starts on.
#pragma once

#include <optional>
#include <string>

namespace kelvaro {

// The kind of window system behind Qt's platform, decided in this one place.
enum class WindowSystem {
    X11,      // Qt's platform "xcb", XWayland included
    Wayland,  // "wayland" and its kin ("wayland-egl", ...): the compositor places every window
              // and never tells a client that its window was minimised or brought back
    Other,    // the headless platform of the tests, or anything else
};

// The kind of a platform as Qt names it.
WindowSystem WindowSystemOf(const std::string& platform);
// The one the game runs on; call it once the application exists.
WindowSystem CurrentWindowSystem();
bool OnWayland();
bool OnX11();

// What a Wayland compositor offers that the choice of platform looks at: the globals it
// advertises.
struct CompositorOffers {
    bool ServerDecorations = false;  // zxdg_decoration_manager_v1: it draws title bars itself
};

// What the compositor of the Wayland session (WAYLAND_DISPLAY, or "wayland-0") offers; nothing
// where none answers, or in a build without the Wayland client library.
std::optional<CompositorOffers> AskTheCompositor();

// The environment the choice of platform reads.
struct StartingEnvironment {
    bool PlatformChosen = false;  // QT_QPA_PLATFORM is set: the user's choice is kept
    bool WaylandSession = false;  // WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE is "wayland"
    bool XWayland = false;        // DISPLAY is set
};

// The platform to start on where the user has not chosen one, or nothing for Qt's own choice.
// On a Wayland session whose compositor draws no title bars Qt would draw its own, which cut the
// caption with the clock short and offer a maximise for a window of fixed size; there the game
// runs through XWayland, where the compositor draws the desktop's own title bar. offers is
// asked only when it matters.
std::optional<std::string> StartingPlatform(const StartingEnvironment& environment,
                                            std::optional<CompositorOffers> (*offers)());

// Reads the environment and sets QT_QPA_PLATFORM where StartingPlatform chooses one; call it
// before the application is made.
void ChooseStartingPlatform();

}  // namespace kelvaro
