// Start-up time and peak memory of the game beside a bare Qt main window, natively on Wayland.
//
// Two headless compositors are started by the benchmark in a scratch folder of its own, one after
// the other: sway, then KWin. One that is not installed, or does not start, has its benchmarks
// skipped with the reason; the other still runs.
//
// Each iteration starts the program afresh and measures from just before fork() to its first
// frame: the first wl_surface.commit that follows a wl_surface.attach of a buffer (not nil) on the
// same surface. The programs run with WAYLAND_DEBUG=client, which makes libwayland write every
// request to the program's standard error; that goes to a pipe that this benchmark reads as the
// program runs, and the frame's time is the moment its line is read. The pipe is drained until the
// program is gone, so it never blocks on it. The program then runs for a short settling time and
// is ended with SIGTERM; the peak resident set comes from wait4(), as in the X11 benchmark.
//
// The programs get the same clean environment: HOME and XDG folders of their own, the
// compositor's runtime folder and socket, Qt's wayland platform, a session bus of the
// compositor's with no accessibility bus running, the C.UTF-8 locale. So the game's start is
// timed with its look at the compositor and its question whether a screen reader runs. The bare
// window is made the way the game makes itself where the compositor draws the title bars, which
// both of these do: with Qt's own title bars switched off. It runs as built, from a copy padded to
// the size of the game's executable, and built with the game's Russian menu titles, whose script
// Qt shapes with fonts of its own. The first start of each program is a warm-up and is not
// measured; the programs take turns in rounds.
//
// Run as root, sway refuses to start; then sway and the programs under it run as "nobody", in
// folders handed over to that user. KWin and the programs under it run as the benchmark's user.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "startup_support.h"

#ifndef KELVARO_GAME_PROGRAM
#error "KELVARO_GAME_PROGRAM must name the game's executable"
#endif
#ifndef KELVARO_BARE_PROGRAM
#error "KELVARO_BARE_PROGRAM must name the bare window's executable"
#endif
#ifndef KELVARO_BARE_RUSSIAN_PROGRAM
#error "KELVARO_BARE_RUSSIAN_PROGRAM must name the bare window's executable with Russian titles"
#endif

namespace {

namespace fs = std::filesystem;
using kelvaro::startup::Clock;
using kelvaro::startup::EndChild;
using kelvaro::startup::FindOnPath;
using kelvaro::startup::kRounds;
using kelvaro::startup::kSettle;
using kelvaro::startup::kStartsPerRound;
using kelvaro::startup::Last;
using kelvaro::startup::MakeHome;
using kelvaro::startup::MakeScratch;
using kelvaro::startup::Median;
using kelvaro::startup::PrintRoundRatios;
using kelvaro::startup::PrintStarts;
using kelvaro::startup::ProgramHome;
using kelvaro::startup::Samples;
using kelvaro::startup::Tail;

// How long a program has to show its first frame, and a compositor or a bus to come up.
constexpr auto kFrameTimeout = std::chrono::seconds(10);
constexpr auto kServerTimeout = std::chrono::seconds(20);
// How often the benchmark looks again at a program or a compositor it waits for.
constexpr int kPollMs = 50;
// The characters of a program's output kept in memory, for an error message's quote.
constexpr std::size_t kKeptOutput = 16384;
// The size of the headless screen under either compositor.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The name of KWin's Wayland socket in its runtime folder.
constexpr char kKWinSocket[] = "kelvaro-bench";
// The global that tells that the compositor draws the windows' title bars itself.
constexpr char kDecorationGlobal[] = "\"zxdg_decoration_manager_v1\"";

// First-frame limits relative to the bare window.
constexpr double kTimeLimit = 1.05;
constexpr double kMemoryLimit = 1.1;

// sway headless, its screen of kScreenWidth by kScreenHeight: no background program, no message
// bar, no Xwayland. Every window floats, so that each program shows its window at the size it
// asks for, as it would under KWin, rather than the size of a tile.
std::string SwayConfig() {
    return "output HEADLESS-1 resolution " + std::to_string(kScreenWidth) + "x" +
           std::to_string(kScreenHeight) +
           "\n"
           "swaybg_command -\n"
           "swaynag_command -\n"
           "xwayland disable\n"
           "default_border normal\n"
           "for_window [app_id=\".*\"] floating enable\n";
}

// The user a child runs as, where it is not the benchmark's own.
struct User {
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// A program's arguments and environment, made before fork() so that the child only execs.
class Command {
public:
    Command(std::vector<std::string> args, std::vector<std::string> env)
        : Args(std::move(args)), Env(std::move(env)) {
        for (auto& arg : Args) {
            Argv.push_back(arg.data());
        }
        Argv.push_back(nullptr);
        for (auto& entry : Env) {
            Envp.push_back(entry.data());
        }
        Envp.push_back(nullptr);
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    char* const* ArgvData() const { return Argv.data(); }
    char* const* EnvpData() const { return Envp.data(); }

private:
    std::vector<std::string> Args, Env;
    std::vector<char*> Argv, Envp;
};

// Forks and execs a command in a folder, as a user, its standard output and error on out. The
// child is killed when the benchmark dies, so that no compositor outlives it. Returns -1 where
// fork() fails.
pid_t Spawn(const Command& command, const fs::path& folder, const std::optional<User>& user,
            int out) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
        ::dup2(in, STDIN_FILENO);
    }
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(126);
    }
    if (user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(user->Gid) != 0 || ::setuid(user->Uid) != 0)) {
        ::_exit(126);
    }
    // Set after the change of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(126);
    }
    ::execve(command.ArgvData()[0], command.ArgvData(), command.EnvpData());
    ::_exit(127);
}

// Whether pid has ended; it is left to be reaped.
bool Ended(pid_t pid) {
    siginfo_t ended{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == pid;
}

// Hands a folder and all in it to a user.
void HandOver(const fs::path& folder, const std::optional<User>& user) {
    if (!user) {
        return;
    }
    ::chown(folder.c_str(), user->Uid, user->Gid);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ::lchown(entry.path().c_str(), user->Uid, user->Gid);
    }
}

int OpenLog(const fs::path& log) {
    return ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// A headless compositor in a folder of its own, with the runtime folder its socket lies in.
class Compositor {
public:
    enum class Kind { Sway, KWin };

    Compositor(Kind kind, std::string name) : Which(kind), Name(std::move(name)) {}

    // Starts it once, on the first call; false, with Error, where it is missing or failed.
    bool EnsureUp(const fs::path& scratch);
    void Stop();
    // Whether it has left since it started; then Error says so.
    bool Gone();

    const Kind Which;
    const std::string Name;
    std::string Error;
    std::string Socket;  // WAYLAND_DISPLAY
    fs::path Folder, Runtime;
    std::optional<User> RunAs;  // the compositor's and the programs' user
    std::string BusAddress;     // the session bus of the compositor and the programs

private:
    bool StartSway();
    bool StartKWin();
    bool StartBus(const std::string& dbus);
    std::vector<std::string> Environment() const;
    // Waits for the compositor to take connections: ready() true, or the compositor gone.
    template <typename Ready>
    bool WaitUntil(Ready ready, const char* what);

    bool Tried = false;
    bool Up = false;
    pid_t Server = -1;
    pid_t Bus = -1;
};

bool Compositor::EnsureUp(const fs::path& scratch) {
    if (Tried) {
        return Up;
    }
    Tried = true;
    Folder = scratch / Name;
    Runtime = Folder / "runtime";
    for (const char* dir : {"runtime", "home", "config", "cache", "data"}) {
        fs::create_directories(Folder / dir);
    }
    fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
    Up = Which == Kind::Sway ? StartSway() : StartKWin();
    if (!Up) {
        Stop();
    }
    return Up;
}

std::vector<std::string> Compositor::Environment() const {
    return {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        "HOME=" + (Folder / "home").string(),
        "XDG_CONFIG_HOME=" + (Folder / "config").string(),
        "XDG_CACHE_HOME=" + (Folder / "cache").string(),
        "XDG_DATA_HOME=" + (Folder / "data").string(),
        "XDG_RUNTIME_DIR=" + Runtime.string(),
    };
}

template <typename Ready>
bool Compositor::WaitUntil(Ready ready, const char* what) {
    const auto deadline = Clock::now() + kServerTimeout;
    while (true) {
        if (ready()) {
            return true;
        }
        if (Ended(Server)) {
            Error = Name + " ended before " + what + "\n" + Tail(Folder / "compositor.log");
            return false;
        }
        if (Clock::now() > deadline) {
            Error = Name + ": no " + what + " within 20 s\n" + Tail(Folder / "compositor.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

bool Compositor::StartSway() {
    const auto sway = FindOnPath("sway");
    if (!sway) {
        Error = "sway is not installed (package sway)";
        return false;
    }
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            Error = "sway refuses to run as root, and there is no user \"nobody\" to run it as";
            return false;
        }
        RunAs = User{nobody->pw_uid, nobody->pw_gid};
    }
    const fs::path config = Folder / "sway.config";
    std::ofstream(config) << SwayConfig();
    HandOver(Folder, RunAs);
    // The programs ask the desktop's session bus whether a screen reader runs, as on a desktop.
    const auto dbus = FindOnPath("dbus-daemon");
    if (!dbus) {
        Error = "dbus-daemon is not installed (package dbus); the programs need a session bus";
        return false;
    }
    if (!StartBus(*dbus)) {
        return false;
    }

    std::vector<std::string> env = Environment();
    env.insert(env.end(),
               {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    const Command command({*sway, "-c", config.string()}, std::move(env));
    const int log = OpenLog(Folder / "compositor.log");
    Server = Spawn(command, Folder / "home", RunAs, log);
    ::close(log);
    if (Server < 0) {
        Error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    // sway makes its Wayland socket, then its IPC socket, then starts its outputs and runs.
    return WaitUntil(
        [this] {
            std::string socket;
            bool ipc = false;
            std::error_code failed;
            for (const auto& entry : fs::directory_iterator(Runtime, failed)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
                    socket = name;
                }
                ipc = ipc || name.rfind("sway-ipc.", 0) == 0;
            }
            Socket = socket;
            return !socket.empty() && ipc;
        },
        "its sockets");
}

// A session bus of the compositor's and its programs' own; it writes its address once it takes
// connections.
bool Compositor::StartBus(const std::string& dbus) {
    int address[2];
    if (::pipe2(address, O_CLOEXEC) != 0) {
        Error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const Command command({dbus, "--session", "--nofork", "--nopidfile", "--print-address=1",
                           "--address=unix:path=" + (Folder / "bus").string()},
                          Environment());
    Bus = Spawn(command, Folder / "home", RunAs, address[1]);
    ::close(address[1]);
    const auto deadline = Clock::now() + kServerTimeout;
    while (BusAddress.find('\n') == std::string::npos && Bus > 0 && Clock::now() < deadline) {
        pollfd fd{address[0], POLLIN, 0};
        if (::poll(&fd, 1, kPollMs) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t got = ::read(address[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        BusAddress.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(address[0]);
    const std::size_t end = BusAddress.find('\n');
    if (end == std::string::npos) {
        Error = "the session bus for " + Name + " did not start";
        return false;
    }
    BusAddress.resize(end);
    return true;
}

bool Compositor::StartKWin() {
    const auto kwin = FindOnPath("kwin_wayland");
    if (!kwin) {
        Error = "kwin_wayland is not installed (package kwin-wayland)";
        return false;
    }
    const auto dbus = FindOnPath("dbus-daemon");
    if (!dbus) {
        Error = "dbus-daemon is not installed (package dbus); KWin needs a session bus";
        return false;
    }
    if (!StartBus(*dbus)) {
        return false;
    }
    // The installed KWin carries file capabilities, which a container may refuse; a copy
    // without them runs.
    const fs::path copy = Folder / "kwin_wayland";
    std::error_code failed;
    fs::copy_file(*kwin, copy, fs::copy_options::overwrite_existing, failed);
    if (failed) {
        Error = "could not copy " + *kwin + ": " + failed.message();
        return false;
    }
    fs::permissions(copy, fs::perms::owner_all, fs::perm_options::replace);

    std::vector<std::string> env = Environment();
    env.insert(env.end(),
               {"DBUS_SESSION_BUS_ADDRESS=" + BusAddress, "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"});
    const Command command(
        {copy.string(), "--virtual", "--width", std::to_string(kScreenWidth), "--height",
         std::to_string(kScreenHeight), "--socket", kKWinSocket, "--no-lockscreen"},
        std::move(env));
    const int log = OpenLog(Folder / "compositor.log");
    Server = Spawn(command, Folder / "home", RunAs, log);
    ::close(log);
    if (Server < 0) {
        Error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    Socket = kKWinSocket;
    return WaitUntil([this] { return fs::exists(Runtime / kKWinSocket); }, "its socket");
}

bool Compositor::Gone() {
    if (Server > 0 && Ended(Server)) {
        Error = Name + " ended during the benchmark\n" + Tail(Folder / "compositor.log");
        EndChild(Server);
        Server = -1;
        Up = false;
    }
    return !Up;
}

void Compositor::Stop() {
    if (Up) {
        Error = Name + " was ended for the other compositor's benchmarks";
    }
    if (Server > 0) {
        EndChild(Server);
        Server = -1;
    }
    if (Bus > 0) {
        EndChild(Bus);
        Bus = -1;
    }
    Up = false;
}

// A program's WAYLAND_DEBUG output, read as it comes, watched for the first frame.
class DebugOutput {
public:
    explicit DebugOutput(int fd) : Fd(fd) {}

    // Reads all there is now. False once the program has closed its end.
    bool ReadAvailable();

    std::optional<Clock::time_point> FirstFrame;
    bool OffersTitleBars = false;  // the compositor announced kDecorationGlobal
    std::string Kept;              // the end of the output

private:
    void Take(const std::string& line, Clock::time_point seen);

    int Fd;
    std::string Pending;             // a line not yet ended
    std::set<std::string> Attached;  // surfaces given a buffer since their last commit
};

bool DebugOutput::ReadAvailable() {
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(Fd, buffer, sizeof buffer);
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        const Clock::time_point seen = Clock::now();
        const std::string_view chunk(buffer, static_cast<std::size_t>(got));
        Kept.append(chunk);
        if (Kept.size() > 2 * kKeptOutput) {
            Kept.erase(0, Kept.size() - kKeptOutput);
        }
        if (FirstFrame) {
            continue;  // all that is wanted is known; the rest is only drained
        }
        Pending.append(chunk);
        std::size_t begin = 0;
        for (std::size_t end; (end = Pending.find('\n', begin)) != std::string::npos;
             begin = end + 1) {
            Take(Pending.substr(begin, end - begin), seen);
        }
        Pending.erase(0, begin);
    }
}

// One line of libwayland's log: "[time]  -> wl_surface@9.attach(wl_buffer@25, 0, 0)" for a
// request (newer versions write '#' for '@' and may put the queue's name before the arrow).
void DebugOutput::Take(const std::string& line, Clock::time_point seen) {
    if (FirstFrame) {
        return;
    }
    if (line.find(kDecorationGlobal) != std::string::npos) {
        OffersTitleBars = true;
        return;
    }
    constexpr std::string_view kRequest = "-> wl_surface";
    const std::size_t at = line.find(kRequest);
    if (at == std::string::npos) {
        return;
    }
    const std::size_t dot = line.find('.', at);
    const std::size_t open = line.find('(', at);
    if (dot == std::string::npos || open == std::string::npos || dot > open) {
        return;
    }
    const std::string surface = line.substr(at + kRequest.size(), dot - at - kRequest.size());
    const std::string request = line.substr(dot + 1, open - dot - 1);
    if (request == "attach") {
        if (line.compare(open + 1, 3, "nil") == 0) {
            Attached.erase(surface);
        } else {
            Attached.insert(surface);
        }
    } else if (request == "commit" && Attached.count(surface) != 0) {
        FirstFrame = seen;
    }
}

struct Launch {
    double Seconds = 0;  // fork() to the first frame
    long PeakKib = 0;    // ru_maxrss of the ended program
};

fs::path Scratch;
Compositor Compositors[] = {{Compositor::Kind::Sway, "sway"}, {Compositor::Kind::KWin, "kwin"}};
std::map<std::string, std::map<std::string, Samples>> Results;  // by compositor, then program

std::optional<Launch> Start(const Compositor& compositor, const std::string& program,
                            bool titleBarsOff, const ProgramHome& home, std::string& error) {
    std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        "WAYLAND_DISPLAY=" + compositor.Socket,
        "XDG_SESSION_TYPE=wayland",
        "QT_QPA_PLATFORM=wayland",
        "WAYLAND_DEBUG=client",
        "HOME=" + home.Home.string(),
        "XDG_CONFIG_HOME=" + home.Config.string(),
        "XDG_CACHE_HOME=" + home.Cache.string(),
        "XDG_DATA_HOME=" + home.Data.string(),
        "XDG_RUNTIME_DIR=" + compositor.Runtime.string(),
    };
    if (titleBarsOff) {
        env.push_back("QT_WAYLAND_DISABLE_WINDOWDECORATION=1");
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + compositor.BusAddress);
    const Command command({program}, std::move(env));
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    DebugOutput debug(output[0]);

    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(command, home.Work, compositor.RunAs, output[1]);
    ::close(output[1]);
    if (pid < 0) {
        ::close(output[0]);
        error = std::string("fork: ") + std::strerror(errno);
        return std::nullopt;
    }
    bool open = true;
    while (!debug.FirstFrame) {
        pollfd fd{output[0], POLLIN, 0};
        ::poll(&fd, 1, kPollMs);
        open = debug.ReadAvailable();
        if (debug.FirstFrame) {
            break;
        }
        if (!open || Ended(pid)) {
            error = "the program ended before its first frame";
            break;
        }
        if (Clock::now() - start > kFrameTimeout) {
            error = "no frame within 10 s";
            break;
        }
    }
    if (debug.FirstFrame) {
        const auto settled = *debug.FirstFrame + kSettle;
        for (auto now = Clock::now(); now < settled && open; now = Clock::now()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(settled - now);
            pollfd fd{output[0], POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
            open = debug.ReadAvailable();
        }
    }
    const rusage usage = EndChild(pid, output[0]);
    ::close(output[0]);
    if (!debug.FirstFrame) {
        error += "\n" + Last(debug.Kept);
        return std::nullopt;
    }
    if (!debug.OffersTitleBars) {
        error = compositor.Name +
                " does not offer to draw the title bars; the bare window is not made as the game";
        return std::nullopt;
    }
    return Launch{std::chrono::duration<double>(*debug.FirstFrame - start).count(),
                  usage.ru_maxrss};
}

void BM_FirstFrame(benchmark::State& state, Compositor* compositor, const std::string& name,
                   const std::string& program, bool titleBarsOff, int round) {
    // One compositor runs at a time: the other one is ended before this one starts.
    for (Compositor& other : Compositors) {
        if (&other != compositor) {
            other.Stop();
        }
    }
    if (!compositor->EnsureUp(Scratch) || compositor->Gone()) {
        state.SkipWithError(compositor->Error.c_str());
        return;
    }
    const fs::path root = compositor->Folder / name;
    const bool first = !fs::exists(root);
    const ProgramHome home = MakeHome(root);
    HandOver(root, compositor->RunAs);
    Samples& samples = Results[compositor->Name][name];
    std::string error;
    if (first && !Start(*compositor, program, titleBarsOff, home, error)) {  // warm-up
        state.SkipWithError(error.c_str());
        return;
    }
    double peakTotal = 0;
    for (auto _ : state) {
        const auto launch = Start(*compositor, program, titleBarsOff, home, error);
        if (!launch) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(launch->Seconds);
        samples.Seconds.push_back(launch->Seconds);
        samples.RoundSeconds[round].push_back(launch->Seconds);
        samples.PeakKib.push_back(launch->PeakKib);
        peakTotal += static_cast<double>(launch->PeakKib);
    }
    state.counters["peak_rss_kib"] =
        benchmark::Counter(peakTotal, benchmark::Counter::kAvgIterations);
}

void PrintRatios(const std::string& compositor) {
    const auto results = Results.find(compositor);
    if (results == Results.end()) {
        return;
    }
    const auto bare = results->second.find("bare_window");
    const auto game = results->second.find("kelvaro");
    const auto sized = results->second.find("bare_sized");
    const auto russian = results->second.find("bare_russian");
    for (const auto& found : {bare, game, sized, russian}) {
        if (found == results->second.end() || found->second.Seconds.empty()) {
            return;
        }
    }
    std::printf("\n%s: start-up to the first frame; peak RSS %lld ms after it\n",
                compositor.c_str(), static_cast<long long>(kSettle.count()));
    PrintStarts({{bare->first, &bare->second},
                 {sized->first, &sized->second},
                 {russian->first, &russian->second},
                 {game->first, &game->second}});
    const double time = Median(game->second.Seconds) / Median(bare->second.Seconds);
    const double memory = Median(game->second.PeakKib) / Median(bare->second.PeakKib);
    std::printf("  game/bare: first frame %.3f (limit %.2f), peak memory %.3f (limit %.2f)\n", time,
                kTimeLimit, memory, kMemoryLimit);
    std::printf("  game/bare_sized: first frame %.3f\n",
                Median(game->second.Seconds) / Median(sized->second.Seconds));
    std::printf("  game/bare_russian: first frame %.3f\n",
                Median(game->second.Seconds) / Median(russian->second.Seconds));
    PrintRoundRatios("first frame game/bare by round", game->second, bare->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Scratch = MakeScratch("kelvaro-startup-wayland");
    if (Scratch.empty()) {
        return 1;
    }
    // Open to pass through, so that a compositor run as another user reaches its own folder.
    fs::permissions(Scratch, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);

    // The bare window gets Qt's title bars switched off, as the game does for itself here. KWin
    // reads a client's whole executable as it connects, so the bare window runs a second time
    // from a copy padded with zeros to the size of the game's executable, which it never reads:
    // the same program twice, whose two medians show how far apart the run puts them.
    const fs::path sized = Scratch / "bare_sized";
    std::error_code copied;
    fs::copy_file(KELVARO_BARE_PROGRAM, sized, fs::copy_options::overwrite_existing, copied);
    if (!copied) {
        fs::resize_file(sized, fs::file_size(KELVARO_GAME_PROGRAM), copied);
    }
    if (!copied) {
        fs::permissions(sized,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::replace, copied);
    }
    if (copied) {
        std::fprintf(stderr, "bench_startup_wayland: no padded copy of the bare window: %s\n",
                     copied.message().c_str());
        return 1;
    }
    struct Program {
        std::string Name, Path;
        bool TitleBarsOff;
    };
    const Program programs[] = {
        {"bare_window", KELVARO_BARE_PROGRAM, true},
        {"bare_sized", sized.string(), true},
        {"bare_russian", KELVARO_BARE_RUSSIAN_PROGRAM, true},
        {"kelvaro", KELVARO_GAME_PROGRAM, false},
    };
    for (Compositor& compositor : Compositors) {
        for (int round = 0; round < kRounds; ++round) {
            for (const Program& program : programs) {
                const std::string title = "BM_FirstFrame/" + compositor.Name + "/" + program.Name +
                                          "/round:" + std::to_string(round + 1);
                benchmark::RegisterBenchmark(title.c_str(), BM_FirstFrame, &compositor,
                                             program.Name, program.Path, program.TitleBarsOff,
                                             round)
                    ->Iterations(kStartsPerRound)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (Compositor& compositor : Compositors) {
        compositor.Stop();
        PrintRatios(compositor.Name);
    }

    std::error_code ignored;
    fs::remove_all(Scratch, ignored);
    return 0;
}
