// Which window system the game runs on, and the platform it starts on.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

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

// How long the compositor has to answer before the game starts without its answer. A compositor
// answers its registry within a few milliseconds; one that accepts the connection and never
// answers would otherwise hold the start for good.
constexpr std::chrono::milliseconds kCompositorAnswerWait{1000};

// What the compositors whose offer is known by their program draw, by the name the system gives
// the program that serves the socket (/proc/<pid>/comm): KWin (or its wrapper, which makes the
// socket of a Plasma session) and sway draw title bars, mutter draws none. Nothing for any other
// program, which is asked.
std::optional<CompositorOffers> OffersOfProgram(std::string_view program);

// Whether the compositor known by its program (as OffersOfProgram) carries out a client's request
// to minimise its window: KWin and mutter do, taking the window's transient windows along and
// bringing them back with it; sway has no minimise. Nothing for any other program.
std::optional<bool> MinimisesOfProgram(std::string_view program);
// The same of the compositor of the Wayland session, known by the program that serves its
// socket; asked once, on a connection on which nothing is said. Nothing where it is not known.
std::optional<bool> CompositorMinimises();

// A connection to the compositor on which nothing has been said yet, so that Qt can take it as its
// own (WAYLAND_SOCKET); closed with its owner.
class FreshConnection {
public:
    FreshConnection() = default;
    explicit FreshConnection(int socket) : Socket(socket) {}
    FreshConnection(FreshConnection&& other) noexcept : Socket(other.Release()) {}
    FreshConnection& operator=(FreshConnection&& other) noexcept;
    ~FreshConnection();
    int Get() const { return Socket; }
    // The socket, now the caller's to close; -1 where there is none.
    int Release();

private:
    int Socket = -1;
};

// What the compositor of the Wayland session (WAYLAND_DISPLAY, or "wayland-0") offers; nothing
// where none answers within wait, or in a build without the Wayland client library.
// - A compositor known by the program that serves the socket (OffersOfProgram) is not asked: the
//   connection stays unspoken and is left in *kept, where one is given, for Qt to take. Connecting
//   twice would cost a start the compositor's whole welcome of a client twice over: KWin reads the
//   client's executable through, more than once, for each client that asks its registry.
// - Any other is asked on that connection, which is then closed.
std::optional<CompositorOffers> AskTheCompositor(std::chrono::milliseconds wait,
                                                 FreshConnection* kept = nullptr);

// The environment the choice of platform reads.
struct StartingEnvironment {
    std::string ChosenPlatform;    // QT_QPA_PLATFORM; "" where unset. The user's choice is kept
    bool TitleBarsChosen = false;  // QT_WAYLAND_DISABLE_WINDOWDECORATION is set: kept too
    bool WaylandSession = false;   // WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE is "wayland"
    bool XWayland = false;         // DISPLAY is set
    bool SocketHandedIn = false;   // WAYLAND_SOCKET is set: a launcher's connection, Qt's alone
};

// What the game sets for itself before Qt starts.
struct StartingChoice {
    std::optional<std::string> Platform;  // for QT_QPA_PLATFORM; nothing for Qt's own choice
    bool QtTitleBarsOff = false;          // QT_WAYLAND_DISABLE_WINDOWDECORATION=1
    bool operator==(const StartingChoice&) const = default;
};

// The choice for a start in environment; offers is asked only when it matters.
// - On a Wayland session whose compositor draws no title bars Qt would draw its own, which cut
//   the caption with the clock short and offer a maximise for a window of fixed size; there the
//   game runs through XWayland, where the compositor draws the desktop's own title bar.
// - Where the compositor draws them, Qt's own are switched off: Qt 6.4 would otherwise set up
//   EGL, and map the whole GPU stack, only to learn whether it could draw one.
// - A compositor that does not answer counts as none: the game starts on XWayland where it is
//   there, else as Qt chooses.
// - A socket handed in by a launcher is left to Qt: asking over it would take it from Qt.
StartingChoice ChooseStart(const StartingEnvironment& environment,
                           std::optional<CompositorOffers> (*offers)());

// Reads the environment and sets what ChooseStart chooses, for this process only until
// GiveBackTheStartingEnvironment; call it before the application is made. Where the game will run
// natively and the compositor was known without asking, its unspoken connection is handed to Qt
// through WAYLAND_SOCKET, which the Wayland library takes out of the environment as it takes the
// socket.
void ChooseStartingPlatform();

// Takes back what ChooseStartingPlatform set, so that programs the game starts (a browser from
// the About window's link, say) see the environment the game was started with. Qt reads the
// platform when the application is made and the title bars' switch when the first window is
// shown: call it after that. A connection left for Qt that Qt did not take is closed.
void GiveBackTheStartingEnvironment();

}  // namespace kelvaro
