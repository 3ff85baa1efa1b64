// Which window system the game runs on, and the platform it starts on.
#include "window_system.h"

#include <QGuiApplication>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Connects to the compositor's socket as the Wayland library would: WAYLAND_DISPLAY, or
// "wayland-0", a path of its own where it starts with '/', else in XDG_RUNTIME_DIR. The connect
// does not wait for a compositor too busy to take it. -1 where there is no socket to reach.
int ConnectToTheCompositor() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const std::string name = display != nullptr && *display != '\0' ? display : "wayland-0";
    std::string path = name;
    if (name.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') {
            return -1;
        }
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
        return -1;
    }
    // A local connect either succeeds or fails at once; blocking again after it, as the Wayland
    // library's own connections are.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// The name of the program that serves a connected socket, as the system gives it; "" where it
// cannot be told (a compositor in another pid namespace, say).
std::string ProgramServing(int socket) {
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.pid <= 0) {
        return {};
    }
    const int comm =
        ::open(("/proc/" + std::to_string(peer.pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (comm < 0) {
        return {};
    }
    char name[64];  // the kernel keeps 15 characters of a name, and a newline
    const ssize_t size = ::read(comm, name, sizeof name);
    ::close(comm);
    if (size <= 0) {
        return {};
    }
    return std::string(name, static_cast<std::size_t>(size) - (name[size - 1] == '\n' ? 1 : 0));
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
constexpr const char* kSocketVariable = "WAYLAND_SOCKET";
bool platformSet = false;   // the game set kPlatformVariable, which was unset
bool titleBarsSet = false;  // the game set kTitleBarsVariable, which was unset
int socketHandedToQt = -1;  // the connection the game put in kSocketVariable for Qt to take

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

namespace {

// The compositors the game knows by the name the system gives the program serving the socket.
// KWin (Plasma) and sway offer zxdg_decoration_manager_v1 in every release the game serves;
// mutter, as itself or inside GNOME Shell, offers none. KWin and mutter carry out a minimise;
// sway has none. A Plasma session's socket is made by KWin's wrapper, which hands it to KWin and
// starts it anew should it fail: the system keeps the first 15 characters of a name,
// "kwin_wayland_wr" of "kwin_wayland_wrapper".
struct KnownCompositor {
    std::string_view Program;
    bool TitleBars;
    bool Minimises;
};
constexpr KnownCompositor kKnownCompositors[] = {
    {"kwin_wayland", true, true}, {"kwin_wayland_wr", true, true}, {"sway", true, false},
    {"gnome-shell", false, true}, {"mutter", false, true},
};

const KnownCompositor* Known(std::string_view program) {
    for (const KnownCompositor& known : kKnownCompositors) {
        if (known.Program == program) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<CompositorOffers> OffersOfProgram(std::string_view program) {
    const KnownCompositor* known = Known(program);
    return known != nullptr ? std::optional<CompositorOffers>(CompositorOffers{known->TitleBars})
                            : std::nullopt;
}

std::optional<bool> MinimisesOfProgram(std::string_view program) {
    const KnownCompositor* known = Known(program);
    return known != nullptr ? std::optional<bool>(known->Minimises) : std::nullopt;
}

std::optional<bool> CompositorMinimises() {
    static const std::optional<bool> known = [] {
        const FreshConnection connection(ConnectToTheCompositor());
        return connection.Get() >= 0 ? MinimisesOfProgram(ProgramServing(connection.Get()))
                                     : std::nullopt;
    }();
    return known;
}

FreshConnection& FreshConnection::operator=(FreshConnection&& other) noexcept {
    if (this != &other) {
        FreshConnection gone(Release());
        Socket = other.Release();
    }
    return *this;
}

FreshConnection::~FreshConnection() {
    if (Socket >= 0) {
        ::close(Socket);
    }
}

int FreshConnection::Release() {
    const int socket = Socket;
    Socket = -1;
    return socket;
}

std::optional<CompositorOffers> AskTheCompositor(std::chrono::milliseconds wait,
                                                 FreshConnection* kept) {
    FreshConnection connection(ConnectToTheCompositor());
    if (connection.Get() < 0) {
        return std::nullopt;
    }
    if (const auto known = OffersOfProgram(ProgramServing(connection.Get()))) {
        if (kept != nullptr) {
            *kept = std::move(connection);
        }
        return known;
    }
#ifdef KELVARO_WAYLAND_PROBE
    // The display takes the socket: it closes it as it is disconnected, or at once where it fails.
    wl_display* display = wl_display_connect_to_fd(connection.Release());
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
        Set("DISPLAY"), Set(kSocketVariable)};
    // ChooseStart takes a plain function: the connection it leaves comes back through here.
    static FreshConnection kept;
    const StartingChoice choice =
        ChooseStart(environment, [] { return AskTheCompositor(kCompositorAnswerWait, &kept); });
    FreshConnection connection = std::move(kept);
    if (choice.Platform) {
        platformSet = setenv(kPlatformVariable, choice.Platform->c_str(), 1) == 0;
    }
    if (choice.QtTitleBarsOff) {
        titleBarsSet = setenv(kTitleBarsVariable, "1", 1) == 0;
    }
    const bool native =
        !choice.Platform || WindowSystemOf(*choice.Platform) == WindowSystem::Wayland;
    if (native && connection.Get() >= 0 &&
        setenv(kSocketVariable, std::to_string(connection.Get()).c_str(), 1) == 0) {
        socketHandedToQt = connection.Release();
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
    // Qt took the connection where the variable is gone; one Qt left is the game's to close.
    if (socketHandedToQt >= 0) {
        if (qEnvironmentVariableIsSet(kSocketVariable)) {
            qunsetenv(kSocketVariable);
            ::close(socketHandedToQt);
        }
        socketHandedToQt = -1;
    }
}

}  // namespace kelvaro
