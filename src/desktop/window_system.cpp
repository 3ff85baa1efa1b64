// Which window system the game runs on, and the platform it starts on.
#include "window_system.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef KELVARO_WAYLAND_PROBE
#include <poll.h>
#include <wayland-client.h>
#endif

namespace kelvaro {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

#ifdef KELVARO_WAYLAND_PROBE

void Global(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
            std::uint32_t /*version*/) {
    auto* offers = static_cast<CompositorOffers*>(data);
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
        offers->ServerDecorations = true;
    }
}

void GlobalRemoved(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

void Synced(void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
    *static_cast<bool*>(data) = true;
}

constexpr wl_callback_listener kSyncListener = {Synced};

// Reads and dispatches the compositor's events until *done, for no longer than wait. False where
// the connection failed or the time ran out first.
bool DispatchUntil(wl_display* display, const bool* done, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    pollfd socket{wl_display_get_fd(display), POLLIN, 0};
    while (!*done) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                return false;
            }
        }
        if (*done) {
            wl_display_cancel_read(display);
            break;
        }
        // The requests are a few dozen bytes; a full socket buffer is left to the next turn.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = left.count() > 0 ? poll(&socket, 1, static_cast<int>(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    return true;
}

#endif

// Names of the environment the game sets for itself before Qt starts, and takes back after.
constexpr const char* kPlatformVariable = "QT_QPA_PLATFORM";
constexpr const char* kTitleBarsVariable = "QT_WAYLAND_DISABLE_WINDOWDECORATION";
bool platformSet = false;   // the game set kPlatformVariable, which was unset
bool titleBarsSet = false;  // the game set kTitleBarsVariable, which was unset

}  // namespace

WindowSystem WindowSystemOf(const std::string& platform) {
    if (platform == "xcb") {
        return WindowSystem::X11;
    }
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

std::optional<CompositorOffers> AskTheCompositor(std::chrono::milliseconds wait) {
#ifdef KELVARO_WAYLAND_PROBE
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    CompositorOffers offers;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &offers);
    // The compositor tells every global before it answers a sync asked after the registry.
    bool synced = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &kSyncListener, &synced);
    const bool answered = DispatchUntil(display, &synced, wait);
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) {
        return std::nullopt;
    }
    return offers;
#else
    static_cast<void>(wait);
    return std::nullopt;
#endif
}

StartingChoice ChooseStart(const StartingEnvironment& environment,
                           std::optional<CompositorOffers> (*offers)()) {
    const bool chosen = !environment.ChosenPlatform.empty();
    const bool wayland = chosen
                             ? WindowSystemOf(environment.ChosenPlatform) == WindowSystem::Wayland
                             : environment.WaylandSession;
    if (!wayland || environment.SocketHandedIn) {
        return {};
    }
    const bool mayTakeXWayland = !chosen && environment.XWayland;
    if (!mayTakeXWayland && environment.TitleBarsChosen) {
        return {};
    }
    const std::optional<CompositorOffers> compositor = offers();
    if (compositor && compositor->ServerDecorations) {
        return {std::nullopt, !environment.TitleBarsChosen};
    }
    if (mayTakeXWayland) {
        return {"xcb", false};
    }
    return {};
}

void ChooseStartingPlatform() {
    const char* platform = std::getenv(kPlatformVariable);
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const StartingEnvironment environment{
        platform != nullptr ? platform : "", Set(kTitleBarsVariable),
        Set("WAYLAND_DISPLAY") || (session != nullptr && std::strcmp(session, "wayland") == 0),
        Set("DISPLAY"), Set("WAYLAND_SOCKET")};
    const StartingChoice choice =
        ChooseStart(environment, [] { return AskTheCompositor(kCompositorAnswerWait); });
    if (choice.Platform) {
        platformSet = setenv(kPlatformVariable, choice.Platform->c_str(), 1) == 0;
    }
    if (choice.QtTitleBarsOff) {
        titleBarsSet = setenv(kTitleBarsVariable, "1", 1) == 0;
    }
}

void GiveBackTheStartingEnvironment() {
    if (platformSet) {
        qunsetenv(kPlatformVariable);
        platformSet = false;
    }
    if (titleBarsSet) {
        qunsetenv(kTitleBarsVariable);
        titleBarsSet = false;
    }
}

}  // namespace kelvaro
