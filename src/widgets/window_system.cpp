// Which window system the game runs on, and the platform it starts on.
#include "window_system.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

#ifdef KELVARO_WAYLAND_PROBE
#include <wayland-client.h>
#endif

namespace kelvaro {

namespace {

// Maps Qt's platform name to a window system, and before the application is made decides whether
// to start it on xcb. For that decision ChooseStartingPlatform turns the environment into flags,
// StartingPlatform rules on them and calls AskTheCompositor only if they leave the matter open,
// and the result goes back into the environment for Qt to read. A variable set to an empty string
// counts as unset in those flags.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

#ifdef KELVARO_WAYLAND_PROBE

// Runs once for each global the compositor advertises, inside the roundtrip of AskTheCompositor;
// data is the offers object registered there.
void Global(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
            std::uint32_t /*version*/) {
    auto* offers = static_cast<CompositorOffers*>(data);
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
        offers->ServerDecorations = true;
    }
}

void GlobalRemoved(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

#endif

}  // namespace

WindowSystem WindowSystemOf(const std::string& platform) {
    if (platform == "xcb") {
        return WindowSystem::X11;
    }
    // Matches at the start only: "wayland-egl" passes, while a name with "wayland" further in does
    // not.
    if (platform.rfind("wayland", 0) == 0) {
        return WindowSystem::Wayland;
    }
    return WindowSystem::Other;
}

WindowSystem CurrentWindowSystem() {
    return WindowSystemOf(QGuiApplication::platformName().toStdString());
}

bool OnWayland() {
    return CurrentWindowSystem() == WindowSystem::Wayland;
}

bool OnX11() {
    return CurrentWindowSystem() == WindowSystem::X11;
}

std::optional<CompositorOffers> AskTheCompositor() {
#ifdef KELVARO_WAYLAND_PROBE
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    CompositorOffers offers;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &offers);
    // The roundtrip blocks until the compositor has handled the registry request, so the globals
    // have reached offers by its return; a negative result means the connection failed.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) {
        return std::nullopt;
    }
    return offers;
#else
    return std::nullopt;
#endif
}

std::optional<std::string> StartingPlatform(const StartingEnvironment& environment,
                                            std::optional<CompositorOffers> (*offers)()) {
    if (environment.PlatformChosen || !environment.WaylandSession || !environment.XWayland) {
        return std::nullopt;
    }
    const std::optional<CompositorOffers> compositor = offers();
    // No answer and an offer of server decorations end alike, with Qt's own choice.
    if (!compositor || compositor->ServerDecorations) {
        return std::nullopt;
    }
    return "xcb";
}

void ChooseStartingPlatform() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const StartingEnvironment environment{
        Set("QT_QPA_PLATFORM"),
        Set("WAYLAND_DISPLAY") || (session != nullptr && std::strcmp(session, "wayland") == 0),
        Set("DISPLAY")};
    if (const auto platform = StartingPlatform(environment, AskTheCompositor)) {
        // The final 1 overwrites, which matters when the variable exists but is empty: Set took it
        // as not chosen.
        setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
    }
}

}  // namespace kelvaro
