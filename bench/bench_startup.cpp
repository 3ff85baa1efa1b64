// Start-up time and peak memory of the game beside a bare Qt main window, under a private Xvfb.
//
// Each iteration starts the program afresh and measures from just before fork() to the moment
// the X server reports the program's top-level window mapped (the MapNotify seen on the root
// window). The program then runs for a short settling time, so that its first paint is part of
// its peak memory, and is ended with SIGTERM; the peak resident set comes from wait4(). It counts
// the pages of the shared libraries the program touched as well as its own, for both programs
// alike; the few megabytes of this benchmark that the child holds between fork() and exec()
// stay well below either program's peak.
//
// Every program gets the same clean environment: a working directory, HOME and XDG folders of
// its own in a temporary folder, a session bus of the benchmark's where no accessibility bus
// runs, the C.UTF-8 locale. The first start of each program is a warm-up and is not measured.
// The two programs take turns in rounds of a few starts each, so that a change in the machine's
// load between them weighs on both alike.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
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

namespace {

namespace fs = std::filesystem;
using kelvaro::startup::Clock;
using kelvaro::startup::EndChild;
using kelvaro::startup::FindOnPath;
using kelvaro::startup::kRounds;
using kelvaro::startup::kSettle;
using kelvaro::startup::kStartsPerRound;
using kelvaro::startup::MakeHome;
using kelvaro::startup::MakeScratch;
using kelvaro::startup::Median;
using kelvaro::startup::PrintRoundRatios;
using kelvaro::startup::PrintStarts;
using kelvaro::startup::ProgramHome;
using kelvaro::startup::Samples;
using kelvaro::startup::Tail;

// How long a program has to map its window, and Xvfb to take connections.
constexpr auto kMapTimeout = std::chrono::seconds(10);
constexpr auto kServerTimeout = std::chrono::seconds(10);
// The displays tried for the private Xvfb, the first free one taken.
constexpr int kFirstDisplay = 91;
constexpr int kLastDisplay = 99;

// Start-up limits relative to the bare window.
constexpr double kTimeLimit = 1.2;
constexpr double kMemoryLimit = 1.1;

// ":91" for display 91. Built by appending to a named string: GCC 12 at -O3 reports a false
// -Wrestrict overlap in `":" + std::to_string(number)`.
std::string DisplayName(int number) {
    std::string name = ":";
    name += std::to_string(number);
    return name;
}

// A private Xvfb on the first free display of :91 to :99, and a connection to it that watches
// the root window for top-level windows being mapped.
class VirtualDisplay {
public:
    // On failure this returns false with the reason in Error. A server may be running even then,
    // if the connection to it failed, so Stop() is due after either result; there is no destructor
    // to do it.
    bool Start(const fs::path& scratch);
    void Stop();
    std::string Name() const { return DisplayName(Number); }

    std::string Error;
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    xcb_atom_t PidAtom = 0;

private:
    bool StartServer(const std::string& xvfb, int number, const fs::path& log);
    bool Connect();

    int Number = -1;
    // Holds -1 while no server runs. Stop() tests for a positive value because kill(-1) would
    // signal every process the user may signal.
    pid_t Server = -1;
};

bool VirtualDisplay::Start(const fs::path& scratch) {
    const auto xvfb = FindOnPath("Xvfb");
    if (!xvfb) {
        Error = "Xvfb is not installed (package xvfb); the start-up benchmarks need it";
        return false;
    }
    // The server's log is truncated at each attempt, so the error text below shows the output of
    // the last server started.
    const fs::path log = scratch / "xvfb.log";
    for (int number = kFirstDisplay; number <= kLastDisplay; ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        // A lock file means the display is probably taken, so no server is started for it. If
        // another server takes the display after this test, StartServer fails and the loop moves
        // on to the next number.
        if (fs::exists(lock)) {
            continue;
        }
        if (StartServer(*xvfb, number, log)) {
            // Number must be set before Connect(), which builds the display name from it.
            Number = number;
            return Connect();
        }
    }
    Error = "could not start Xvfb on any of :" + std::to_string(kFirstDisplay) +
            " to :" + std::to_string(kLastDisplay) + "\n" + Tail(log);
    return false;
}

// Starts Xvfb on one display; it writes the display number to a pipe once it takes connections.
bool VirtualDisplay::StartServer(const std::string& xvfb, int number, const fs::path& log) {
    int ready[2];
    // Both ends are marked to close at exec, and the child clears that mark on the write end
    // alone. The server thus inherits just the descriptor it has to write to.
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return false;
    }
    const std::string display = DisplayName(number);
    // The number can be passed as text because a descriptor keeps its number across fork() and
    // exec.
    const std::string readyFd = std::to_string(ready[1]);
    std::vector<std::string> args = {xvfb,  display,    "-displayfd", readyFd, "-nolisten",
                                     "tcp", "-noreset", "-screen",    "0",     "1280x1024x24"};
    // These pointers lead into the strings of args, so args must stay unchanged until execv(). The
    // list is built before fork() to leave the child little more than system calls.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (pid == 0) {
        ::fcntl(ready[1], F_SETFD, 0);
        // The copies dup2() makes lack the close-on-exec mark, so they survive as the standard
        // streams while the originals close. If an open fails, the child keeps the inherited
        // stream.
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (in >= 0) {
            ::dup2(in, STDIN_FILENO);
        }
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);

    // The parent has closed its own write end by now. Otherwise a server that dies would not cause
    // an end of file, and the loop would wait for the full deadline.
    std::string answer;
    const auto deadline = Clock::now() + kServerTimeout;
    bool up = false;
    while (Clock::now() < deadline) {
        // Waiting in slices of 100 ms lets the loop test its deadline while the server is silent.
        pollfd fd{ready[0], POLLIN, 0};
        const int polled = ::poll(&fd, 1, 100);
        if (polled < 0 && errno != EINTR) {
            break;
        }
        if (polled <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;  // the server left without taking the display
        }
        answer.append(buffer, static_cast<std::size_t>(got));
        // The number may arrive in pieces, so the line feed marks the complete answer. Its arrival
        // is what counts; the number itself is not compared.
        if (answer.find('\n') != std::string::npos) {
            up = true;
            break;
        }
    }
    ::close(ready[0]);
    if (!up) {
        // Needed even if the server has already exited, since an ended child stays a zombie until
        // it is waited for.
        EndChild(pid);
        return false;
    }
    Server = pid;
    return true;
}

bool VirtualDisplay::Connect() {
    // xcb_connect() returns a connection object even when it fails, so the error is asked for
    // separately. Stop() releases that object too.
    Connection = xcb_connect(Name().c_str(), nullptr);
    if (xcb_connection_has_error(Connection) != 0) {
        Error = "could not connect to Xvfb on " + Name();
        return false;
    }
    Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
    // Set on the root window, this mask reports changes to its direct children, which are the
    // top-level windows.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The checked request waits for the server's verdict, so the watch is in place before a
    // program is started and no early MapNotify is missed.
    xcb_generic_error_t* error = xcb_request_check(
        Connection,
        xcb_change_window_attributes_checked(Connection, Root, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        std::free(error);
        Error = "could not watch the root window of " + Name();
        return false;
    }
    constexpr char kPidName[] = "_NET_WM_PID";
    // The 0 asks the server to create the atom if no client has done so yet; programs that use the
    // name later get the same atom. The length is the array's 12 bytes less the terminating zero,
    // 11.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, sizeof kPidName - 1, kPidName), nullptr);
    if (atom == nullptr) {
        Error = "could not intern _NET_WM_PID";
        return false;
    }
    PidAtom = atom->atom;
    std::free(atom);
    return true;
}

void VirtualDisplay::Stop() {
    // The connection is closed before its server is ended. Both members are reset, so a second
    // call does nothing.
    if (Connection != nullptr) {
        xcb_disconnect(Connection);
        Connection = nullptr;
    }
    if (Server > 0) {
        EndChild(Server);
        Server = -1;
    }
}

struct Launch {
    double Seconds = 0;  // fork() to MapNotify of the main window
    long PeakKib = 0;    // ru_maxrss of the ended program
};

VirtualDisplay Display;

// A session bus of the benchmark's own, as a desktop gives its programs: they ask it whether a
// screen reader runs, and none does. Started daemonised; ended at the close.
struct SessionBus {
    std::string Address;
    pid_t Pid = -1;

    bool Start() {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (out == nullptr) {
            return false;
        }
        char address[512] = {};
        char pid[32] = {};
        const bool read = std::fgets(address, sizeof address, out) != nullptr &&
                          std::fgets(pid, sizeof pid, out) != nullptr;
        ::pclose(out);
        if (!read) {
            return false;
        }
        Address = address;
        Address.erase(Address.find_last_not_of('\n') + 1);
        Pid = static_cast<pid_t>(std::strtol(pid, nullptr, 10));
        return !Address.empty() && Pid > 0;
    }
    void Stop() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
        }
    }
};
SessionBus Bus;
bool DisplayUp = false;
fs::path Scratch;
// Keyed by program name; PrintRatios looks up the same names that main registers. A missing key
// also tells BM_StartUp that the program has not had its warm-up.
std::map<std::string, Samples> Results;

// Whether a window is an InputOutput window that names pid in its _NET_WM_PID.
bool IsMainWindowOf(xcb_window_t window, pid_t pid) {
    xcb_connection_t* c = Display.Connection;
    // Both requests are sent before either reply is awaited, which saves a round trip. The
    // property is read from offset 0 for one 32-bit unit.
    const auto pidCookie = xcb_get_property(c, 0, window, Display.PidAtom, XCB_ATOM_CARDINAL, 0, 1);
    const auto attrCookie = xcb_get_window_attributes(c, window);
    xcb_get_property_reply_t* property = xcb_get_property_reply(c, pidCookie, nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, attrCookie, nullptr);
    bool match = false;
    // A reply is null if the window has gone in the meantime, which counts as no match. The format
    // and length tests make sure that exactly one 32-bit value is there to copy.
    if (property != nullptr && attributes != nullptr && property->format == 32 &&
        xcb_get_property_value_length(property) == 4 &&
        attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        std::uint32_t owner = 0;
        std::memcpy(&owner, xcb_get_property_value(property), sizeof owner);
        match = static_cast<pid_t>(owner) == pid;
    }
    std::free(property);
    std::free(attributes);
    return match;
}

// Discards what earlier programs left in the queue, so that a new wait starts with an empty one.
// It takes the events at hand without blocking.
void DropPendingEvents() {
    xcb_flush(Display.Connection);
    while (xcb_generic_event_t* event = xcb_poll_for_event(Display.Connection)) {
        std::free(event);
    }
}

// Waits for the MapNotify of a top-level window of pid; returns the time it was seen.
std::optional<Clock::time_point> WaitForMainWindow(pid_t pid, Clock::time_point start,
                                                   std::string& error) {
    xcb_connection_t* c = Display.Connection;
    const int fd = xcb_get_file_descriptor(c);
    while (true) {
        // The queue is emptied before poll() because xcb may have read events from the socket
        // while fetching replies. Such events no longer make the descriptor readable.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // Taken before the window is looked up, so the round trips of IsMainWindowOf are not
            // counted as start-up time.
            const Clock::time_point seen = Clock::now();
            // The top bit marks events sent by another client: 0x93 and 0x13 both count as
            // MapNotify, which is 19.
            const bool map = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const auto* notify = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // The fields of notify mean something just for a MapNotify, hence the test of map
            // first. Override-redirect windows are menus, tooltips and the like, not main windows.
            const bool candidate =
                map && notify->event == Display.Root && !notify->override_redirect;
            // Copied out because the event is freed before the window is examined.
            const xcb_window_t window = notify->window;
            std::free(event);
            if (candidate && IsMainWindowOf(window, pid)) {
                return seen;
            }
        }
        if (xcb_connection_has_error(c) != 0) {
            error = "lost the connection to Xvfb";
            return std::nullopt;
        }
        // WNOWAIT leaves an ended child unreaped, so EndChild can still collect it and its
        // resource usage. With WNOHANG and nothing to report, si_pid stays 0 and does not match.
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid) {
            error = "the program ended before showing its window";
            return std::nullopt;
        }
        if (Clock::now() - start > kMapTimeout) {
            error = "no window within 10 s";
            return std::nullopt;
        }
        // An event ends this wait at once; the 50 ms limit is for noticing an ended program or the
        // timeout.
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 50);
    }
}

std::optional<Launch> Start(const std::string& program, const ProgramHome& home,
                            std::string& error) {
    std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        "DISPLAY=" + Display.Name(),
        "DBUS_SESSION_BUS_ADDRESS=" + Bus.Address,
        "QT_QPA_PLATFORM=xcb",
        "HOME=" + home.Home.string(),
        "XDG_CONFIG_HOME=" + home.Config.string(),
        "XDG_CACHE_HOME=" + home.Cache.string(),
        "XDG_DATA_HOME=" + home.Data.string(),
        "XDG_RUNTIME_DIR=" + home.Runtime.string(),
    };
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    DropPendingEvents();
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(home.Log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (in >= 0) {
            ::dup2(in, STDIN_FILENO);
        }
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        if (::chdir(home.Work.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    const auto mapped = WaitForMainWindow(pid, start, error);
    if (mapped) {
        std::this_thread::sleep_for(kSettle);
    }
    const rusage usage = EndChild(pid);
    if (!mapped) {
        error += "\n" + Tail(home.Log);
        return std::nullopt;
    }
    return Launch{std::chrono::duration<double>(*mapped - start).count(), usage.ru_maxrss};
}

void BM_StartUp(benchmark::State& state, const std::string& name, const std::string& program,
                int round) {
    if (!DisplayUp) {
        state.SkipWithError(Display.Error.c_str());
        return;
    }
    const ProgramHome home = MakeHome(Scratch / name);
    std::string error;
    // Must be determined before the next line, because operator[] creates the entry.
    const bool first = Results.find(name) == Results.end();
    Samples& samples = Results[name];
    if (first && !Start(program, home, error)) {  // warm-up
        state.SkipWithError(error.c_str());
        return;
    }
    double peakTotal = 0;
    for (auto _ : state) {
        const auto launch = Start(program, home, error);
        if (!launch) {
            state.SkipWithError(error.c_str());
            break;
        }
        // With manual timing the report uses this value; the loop's own duration would include the
        // settling time and the program's end.
        state.SetIterationTime(launch->Seconds);
        samples.Seconds.push_back(launch->Seconds);
        samples.RoundSeconds[round].push_back(launch->Seconds);
        samples.PeakKib.push_back(launch->PeakKib);
        peakTotal += static_cast<double>(launch->PeakKib);
    }
    // The counter divides the total by the iterations: 8 starts adding up to 800000 KiB show as
    // 100000.
    state.counters["peak_rss_kib"] =
        benchmark::Counter(peakTotal, benchmark::Counter::kAvgIterations);
}

void PrintRatios() {
    const auto bare = Results.find("bare_window");
    const auto game = Results.find("kelvaro");
    if (bare == Results.end() || game == Results.end() || bare->second.Seconds.empty() ||
        game->second.Seconds.empty()) {
        return;
    }
    std::printf("\nstart-up to the main window mapped; peak RSS %lld ms after it\n",
                static_cast<long long>(kSettle.count()));
    PrintStarts({{bare->first, &bare->second}, {game->first, &game->second}});
    const double time = Median(game->second.Seconds) / Median(bare->second.Seconds);
    const double memory = Median(game->second.PeakKib) / Median(bare->second.PeakKib);
    std::printf("  game/bare: start-up %.3f (limit %.2f), peak memory %.3f (limit %.2f)\n", time,
                kTimeLimit, memory, kMemoryLimit);
    PrintRoundRatios("start-up game/bare by round", game->second, bare->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Scratch = MakeScratch("kelvaro-startup");
    if (Scratch.empty()) {
        return 1;
    }
    DisplayUp = Display.Start(Scratch);
    if (DisplayUp && !Bus.Start()) {
        Display.Error = "no session bus: dbus-daemon is missing or did not start (package dbus)";
        DisplayUp = false;
    }
    if (!DisplayUp) {
        std::fprintf(stderr, "bench_startup: %s\n", Display.Error.c_str());
    }

    const std::pair<std::string, std::string> programs[] = {
        {"bare_window", KELVARO_BARE_PROGRAM},
        {"kelvaro", KELVARO_GAME_PROGRAM},
    };
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& [name, program] : programs) {
            const std::string title = "BM_StartUp/" + name + "/round:" + std::to_string(round + 1);
            benchmark::RegisterBenchmark(title.c_str(), BM_StartUp, name, program, round)
                ->Iterations(kStartsPerRound)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();

    Bus.Stop();
    Display.Stop();
    std::error_code ignored;
    fs::remove_all(Scratch, ignored);
    return 0;
}
