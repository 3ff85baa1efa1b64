// Which window system the game runs on, and the platform it starts on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "window_system.h"

#ifdef KELVARO_WAYLAND_PROBE
#include <wayland-client.h>
#include <wayland-server.h>
#endif

namespace kelvaro::test {
namespace {

using namespace std::chrono_literals;

TEST(WindowSystem, EachPlatformHasItsKind) {
    EXPECT_EQ(WindowSystemOf("xcb"), WindowSystem::X11);
    EXPECT_EQ(WindowSystemOf("wayland"), WindowSystem::Wayland);
    EXPECT_EQ(WindowSystemOf("wayland-egl"), WindowSystem::Wayland);
    EXPECT_EQ(WindowSystemOf("offscreen"), WindowSystem::Other);
    EXPECT_EQ(WindowSystemOf(""), WindowSystem::Other);
}

// The compositors whose offer, and whose answer to a minimise, the game knows by their program,
// and no other.
TEST(WindowSystem, SomeCompositorsAreKnownByTheirProgram) {
    struct Case {
        const char* Program;
        std::optional<bool> TitleBars;  // nothing: the compositor is to be asked
        std::optional<bool> Minimises;  // nothing: not known until it answers
    };
    const Case cases[] = {
        {"kwin_wayland", true, true},
        {"kwin_wayland_wr", true, true},
        {"sway", true, false},
        {"gnome-shell", false, true},
        {"mutter", false, true},
        {"weston", std::nullopt, std::nullopt},
        {"kwin_x11", std::nullopt, std::nullopt},
        {"swaybg", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        const std::optional<CompositorOffers> offers = OffersOfProgram(c.Program);
        ASSERT_EQ(offers.has_value(), c.TitleBars.has_value());
        if (offers) {
            EXPECT_EQ(offers->ServerDecorations, *c.TitleBars);
        }
        EXPECT_EQ(MinimisesOfProgram(c.Program), c.Minimises);
    }
}

std::optional<CompositorOffers> DrawsTitleBars() {
    return CompositorOffers{true};
}
std::optional<CompositorOffers> DrawsNone() {
    return CompositorOffers{false};
}
std::optional<CompositorOffers> Silent() {
    return std::nullopt;
}
int asked = 0;
std::optional<CompositorOffers> NeverToBeAsked() {
    ++asked;
    return CompositorOffers{true};
}

// The game goes through XWayland only where the compositor draws no title bars or does not
// answer, XWayland is there and the user chose no platform; it switches Qt's title bars off only
// where the compositor draws them and the user left the switch alone; the compositor is asked
// only where its answer matters, and never over a socket handed in.
TEST(WindowSystem, TheStartFollowsWhatTheCompositorDrawsAndKeepsTheUsersChoices) {
    // The environment's fields, its platform a plain pointer: GCC 12 at -O3 takes the
    // std::strings of an array like this one for uninitialised.
    struct Given {
        const char* ChosenPlatform;
        bool TitleBarsChosen, WaylandSession, XWayland, SocketHandedIn;
    };
    struct Case {
        const char* Name;
        Given Environment;
        std::optional<CompositorOffers> (*Offers)();
        StartingChoice Choice;
    };
    const StartingChoice qt{};
    const StartingChoice x11{"xcb", false};
    const StartingChoice noQtTitleBars{std::nullopt, true};
    // ChosenPlatform, TitleBarsChosen, WaylandSession, XWayland, SocketHandedIn
    const Case cases[] = {
        {"no title bars from the compositor", {"", false, true, true, false}, DrawsNone, x11},
        {"the compositor's own title bars",
         {"", false, true, true, false},
         DrawsTitleBars,
         noQtTitleBars},
        {"the compositor's own, no XWayland",
         {"", false, true, false, false},
         DrawsTitleBars,
         noQtTitleBars},
        {"no compositor answers", {"", false, true, true, false}, Silent, x11},
        {"no compositor answers, no XWayland", {"", false, true, false, false}, Silent, qt},
        {"no title bars, no XWayland", {"", false, true, false, false}, DrawsNone, qt},
        {"the user's wayland, the compositor's title bars",
         {"wayland", false, true, true, false},
         DrawsTitleBars,
         noQtTitleBars},
        {"the user's wayland, no title bars", {"wayland", false, true, true, false}, DrawsNone, qt},
        {"the user's title bars, the compositor's too",
         {"", true, true, true, false},
         DrawsTitleBars,
         qt},
        {"the user's title bars, none from the compositor",
         {"", true, true, true, false},
         DrawsNone,
         x11},
        {"a socket handed in", {"", false, true, true, true}, NeverToBeAsked, qt},
        {"the user's X11", {"xcb", false, true, true, false}, NeverToBeAsked, qt},
        {"the user's wayland and title bars",
         {"wayland", true, true, true, false},
         NeverToBeAsked,
         qt},
        {"no XWayland, the user's title bars", {"", true, true, false, false}, NeverToBeAsked, qt},
        {"an X11 session", {"", false, false, true, false}, NeverToBeAsked, qt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        asked = 0;
        const Given& given = c.Environment;
        const StartingChoice choice =
            ChooseStart({given.ChosenPlatform, given.TitleBarsChosen, given.WaylandSession,
                         given.XWayland, given.SocketHandedIn},
                        c.Offers);
        EXPECT_EQ(choice.Platform, c.Choice.Platform);
        EXPECT_EQ(choice.QtTitleBarsOff, c.Choice.QtTitleBarsOff);
        EXPECT_EQ(asked, 0);
    }
}

// Sets variables for one test and puts back what was there before.
class Environment {
public:
    void Set(const char* name, const std::optional<std::string>& value) {
        const char* before = std::getenv(name);
        Saved.emplace_back(name,
                           before != nullptr ? std::optional<std::string>(before) : std::nullopt);
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment() {
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

std::optional<std::string> Value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// A runtime folder of the test's own, where its compositors put their sockets.
class RuntimeFolder {
public:
    RuntimeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvaro-probe-XXXXXX").string();
        Path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~RuntimeFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::string Path;
};

// A compositor that accepts every connection and never answers: it listens and accepts nothing.
class SilentCompositor {
public:
    explicit SilentCompositor(const std::string& path) {
        Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        Listening = Socket >= 0 &&
                    ::bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(Socket, 8) == 0;
    }
    ~SilentCompositor() {
        if (Socket >= 0) {
            ::close(Socket);
        }
    }
    bool Listening = false;

private:
    int Socket = -1;
};

#ifdef KELVARO_WAYLAND_PROBE

// A compositor of the test's own that answers the registry, offering title bars of its own or
// not, and counts the clients that connected.
class FakeCompositor {
public:
    explicit FakeCompositor(bool titleBars) : Display(wl_display_create()) {
        if (titleBars) {
            wl_global_create(Display, &kDecorations, 1, nullptr, Bind);
        }
        Created.notify = [](wl_listener* /*listener*/, void* client) {
            ++clients;
            // Told once the client has hung up, or at the end; libwayland takes the listener
            // off the client before it tells it.
            auto* gone = new wl_listener{};
            gone->notify = [](wl_listener* self, void* /*client*/) {
                ++hungUp;
                delete self;
            };
            wl_client_add_destroy_listener(static_cast<wl_client*>(client), gone);
        };
        wl_display_add_client_created_listener(Display, &Created);
        const char* name = wl_display_add_socket_auto(Display);
        Name = name != nullptr ? name : "";
        Loop = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(Display);
            while (!Stop) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(Display);
            }
        });
    }
    ~FakeCompositor() {
        Stop = true;
        Loop.join();
        wl_display_destroy_clients(Display);
        wl_display_destroy(Display);
    }

    std::string Name;  // for WAYLAND_DISPLAY
    static inline std::atomic<int> clients{0};
    static inline std::atomic<int> hungUp{0};  // the clients gone

    // Whether the compositor has taken count connections and seen as many of them go, within
    // two seconds: a connection the game closed is one its compositor sees go.
    static bool SeesGone(int count) {
        for (int tries = 0; (clients < count || hungUp < count) && tries < 400; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return clients >= count && hungUp >= count;
    }

private:
    static void Bind(wl_client* client, void* /*data*/, std::uint32_t version, std::uint32_t id) {
        wl_resource_create(client, &kDecorations, static_cast<int>(version), id);
    }
    // Only its name matters to the probe, which binds nothing.
    static constexpr wl_interface kDecorations = {
        "zxdg_decoration_manager_v1", 1, 0, nullptr, 0, nullptr};

    wl_display* Display;
    wl_listener Created{};
    std::atomic<bool> Stop{false};
    std::thread Loop;
};

TEST(WindowSystem, TheProbeReadsWhatARealCompositorOffers) {
    RuntimeFolder runtime;
    ASSERT_FALSE(runtime.Path.empty());
    Environment environment;
    environment.Set("XDG_RUNTIME_DIR", runtime.Path);
    environment.Set("WAYLAND_SOCKET", std::nullopt);
    for (const bool titleBars : {true, false}) {
        SCOPED_TRACE(titleBars ? "title bars offered" : "none offered");
        FakeCompositor compositor(titleBars);
        ASSERT_FALSE(compositor.Name.empty());
        environment.Set("WAYLAND_DISPLAY", compositor.Name);
        const auto offers = AskTheCompositor(kCompositorAnswerWait);
        ASSERT_TRUE(offers.has_value());
        EXPECT_EQ(offers->ServerDecorations, titleBars);
    }
}

// A launcher's socket stays in the environment for Qt, and nothing connects anywhere else.
TEST(WindowSystem, ASocketHandedInReachesQtUntouched) {
    RuntimeFolder runtime;
    ASSERT_FALSE(runtime.Path.empty());
    Environment environment;
    environment.Set("XDG_RUNTIME_DIR", runtime.Path);
    FakeCompositor compositor(true);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::string socket = std::to_string(pair[0]);
    environment.Set("WAYLAND_DISPLAY", compositor.Name);
    environment.Set("WAYLAND_SOCKET", socket);
    environment.Set("XDG_SESSION_TYPE", "wayland");
    environment.Set("QT_QPA_PLATFORM", std::nullopt);
    environment.Set("QT_WAYLAND_DISABLE_WINDOWDECORATION", std::nullopt);
    const int before = FakeCompositor::clients;
    ChooseStartingPlatform();
    EXPECT_EQ(Value("WAYLAND_SOCKET"), socket);
    EXPECT_EQ(Value("QT_QPA_PLATFORM"), std::nullopt);
    EXPECT_EQ(Value("QT_WAYLAND_DISABLE_WINDOWDECORATION"), std::nullopt);
    std::this_thread::sleep_for(50ms);  // a connection would have been seen by now
    EXPECT_EQ(FakeCompositor::clients, before);
    GiveBackTheStartingEnvironment();
    ::close(pair[0]);
    ::close(pair[1]);
}

// What the game sets for itself is taken back before it starts anything; what the user set stays.
TEST(WindowSystem, TheGameGivesBackWhatItSetAndKeepsWhatTheUserSet) {
    RuntimeFolder runtime;
    ASSERT_FALSE(runtime.Path.empty());
    Environment environment;
    environment.Set("XDG_RUNTIME_DIR", runtime.Path);
    environment.Set("WAYLAND_SOCKET", std::nullopt);
    environment.Set("XDG_SESSION_TYPE", "wayland");
    struct Case {
        const char* Name;
        bool TitleBars;                     // the compositor draws them
        std::optional<std::string> Theirs;  // the user's QT_WAYLAND_DISABLE_WINDOWDECORATION
        std::optional<std::string> Platform, Switch;  // while Qt starts
    };
    const Case cases[] = {
        {"the compositor's title bars", true, std::nullopt, std::nullopt, "1"},
        {"none from the compositor", false, std::nullopt, "xcb", std::nullopt},
        {"the user's switch", true, "0", std::nullopt, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeCompositor compositor(c.TitleBars);
        environment.Set("WAYLAND_DISPLAY", compositor.Name);
        environment.Set("DISPLAY", ":0");
        environment.Set("QT_QPA_PLATFORM", std::nullopt);
        environment.Set("QT_WAYLAND_DISABLE_WINDOWDECORATION", c.Theirs);
        ChooseStartingPlatform();
        EXPECT_EQ(Value("QT_QPA_PLATFORM"), c.Platform);
        EXPECT_EQ(Value("QT_WAYLAND_DISABLE_WINDOWDECORATION"), c.Switch);
        GiveBackTheStartingEnvironment();
        EXPECT_EQ(Value("QT_QPA_PLATFORM"), std::nullopt);
        EXPECT_EQ(Value("QT_WAYLAND_DISABLE_WINDOWDECORATION"), c.Theirs);
    }
}

// Gives the test's process another name for a while, as the system tells it to the other end of
// a socket: a compositor of the test's own then passes for the program of that name.
class ProcessName {
public:
    explicit ProcessName(const char* name) {
        ::prctl(PR_GET_NAME, Before, 0, 0, 0);
        ::prctl(PR_SET_NAME, name, 0, 0, 0);
    }
    ~ProcessName() { ::prctl(PR_SET_NAME, Before, 0, 0, 0); }

private:
    char Before[17] = {};
};

// A Wayland desktop session with XWayland, whose compositor's socket is to go in runtime, and no
// choice of the user's.
void ADesktopSession(Environment& environment, const RuntimeFolder& runtime) {
    environment.Set("XDG_RUNTIME_DIR", runtime.Path);
    environment.Set("XDG_SESSION_TYPE", "wayland");
    environment.Set("DISPLAY", ":0");
    for (const char* name :
         {"WAYLAND_SOCKET", "QT_QPA_PLATFORM", "QT_WAYLAND_DISABLE_WINDOWDECORATION"}) {
        environment.Set(name, std::nullopt);
    }
}

bool Open(int socket) {
    return ::fcntl(socket, F_GETFD) != -1;
}

// Where the program serving the socket tells what it offers, the game asks nothing on its
// connection and leaves it to Qt, which takes it as its own: the compositor sees one client.
TEST(WindowSystem, AKnownCompositorIsNotAskedAndItsConnectionIsLeftToQt) {
    RuntimeFolder runtime;
    ASSERT_FALSE(runtime.Path.empty());
    Environment environment;
    ADesktopSession(environment, runtime);
    // Offers no title bars of its own: only the name can make the game switch Qt's off.
    FakeCompositor compositor(false);
    environment.Set("WAYLAND_DISPLAY", compositor.Name);
    const ProcessName sway("sway");

    FreshConnection kept;
    const auto offers = AskTheCompositor(kCompositorAnswerWait, &kept);
    ASSERT_TRUE(offers.has_value());
    EXPECT_TRUE(offers->ServerDecorations);
    ASSERT_GE(kept.Get(), 0);
    // Unspoken: a client of its own answers on it from its first request.
    wl_display* own = wl_display_connect_to_fd(kept.Release());
    ASSERT_NE(own, nullptr);
    EXPECT_GE(wl_display_roundtrip(own), 0);
    wl_display_disconnect(own);

    const int before = FakeCompositor::clients;
    ChooseStartingPlatform();
    EXPECT_EQ(Value("QT_QPA_PLATFORM"), std::nullopt);
    EXPECT_EQ(Value("QT_WAYLAND_DISABLE_WINDOWDECORATION"), "1");
    const std::optional<std::string> socket = Value("WAYLAND_SOCKET");
    ASSERT_TRUE(socket.has_value());
    // As Qt connects: the Wayland library takes the socket and the variable out.
    wl_display* qt = wl_display_connect(nullptr);
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(Value("WAYLAND_SOCKET"), std::nullopt);
    EXPECT_GE(wl_display_roundtrip(qt), 0);
    GiveBackTheStartingEnvironment();
    EXPECT_GE(wl_display_roundtrip(qt), 0);  // the game closed nothing of Qt's
    wl_display_disconnect(qt);
    EXPECT_EQ(FakeCompositor::clients, before + 1);
}

// A connection left for Qt that Qt does not take is closed as the game gives back its settings;
// one to a compositor that draws no title bars, which the game leaves for XWayland, at once.
TEST(WindowSystem, AConnectionQtDidNotTakeIsClosed) {
    RuntimeFolder runtime;
    ASSERT_FALSE(runtime.Path.empty());
    Environment environment;
    ADesktopSession(environment, runtime);
    FakeCompositor compositor(true);
    environment.Set("WAYLAND_DISPLAY", compositor.Name);
    const int before = FakeCompositor::clients;
    {
        SCOPED_TRACE("left for Qt");
        const ProcessName kwin("kwin_wayland");
        ChooseStartingPlatform();
        const std::optional<std::string> socket = Value("WAYLAND_SOCKET");
        ASSERT_TRUE(socket.has_value());
        EXPECT_TRUE(Open(std::stoi(*socket)));
        GiveBackTheStartingEnvironment();
        EXPECT_EQ(Value("WAYLAND_SOCKET"), std::nullopt);
        EXPECT_TRUE(FakeCompositor::SeesGone(before + 1)) << "the connection is still open";
    }
    {
        SCOPED_TRACE("XWayland chosen");
        const ProcessName mutter("mutter");
        ChooseStartingPlatform();
        EXPECT_EQ(Value("QT_QPA_PLATFORM"), "xcb");
        EXPECT_EQ(Value("WAYLAND_SOCKET"), std::nullopt);
        // The connection made to learn the name is gone.
        EXPECT_TRUE(FakeCompositor::SeesGone(before + 2)) << "the connection is still open";
        GiveBackTheStartingEnvironment();
    }
}

#endif

// A compositor that never answers holds the start no longer than the stated wait.
TEST(WindowSystem, ACompositorThatNeverAnswersCountsAsNoneWithinTheWait) {
    RuntimeFolder runtime;
    ASSERT_FALSE(runtime.Path.empty());
    SilentCompositor silent(runtime.Path + "/silent-0");
    ASSERT_TRUE(silent.Listening);
    Environment environment;
    environment.Set("XDG_RUNTIME_DIR", runtime.Path);
    environment.Set("WAYLAND_DISPLAY", "silent-0");
    environment.Set("WAYLAND_SOCKET", std::nullopt);
    const auto wait = 300ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AskTheCompositor(wait).has_value(), false);
    const auto took = std::chrono::steady_clock::now() - start;
#ifdef KELVARO_WAYLAND_PROBE
    EXPECT_GE(took, wait / 2);  // it did wait: the connection was made and the answer awaited
#endif
    EXPECT_LT(took, wait + 2s);
    EXPECT_LE(kCompositorAnswerWait, 1s);
}

}  // namespace
}  // namespace kelvaro::test
