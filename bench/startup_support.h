// What the start-up benchmarks share: finding programs, ending them, their folders and samples.
#pragma once

#include <signal.h>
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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvaro::startup {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The rounds in which the two programs take turns, and the measured starts of each in a round.
constexpr int kRounds = 10;
constexpr int kStartsPerRound = 8;
// How long a program runs on once its window is up, so that its first paint is in its peak.
constexpr auto kSettle = std::chrono::milliseconds(200);
// How long an ended program has to leave after SIGTERM before it gets SIGKILL.
constexpr auto kExitTimeout = std::chrono::seconds(5);
// The characters of a log's end that an error message quotes.
constexpr std::size_t kTailChars = 2000;

inline std::optional<std::string> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

// The last kTailChars characters of a text.
inline std::string Last(const std::string& text) {
    return text.size() > kTailChars ? text.substr(text.size() - kTailChars) : text;
}

// The end of a log file.
inline std::string Tail(const fs::path& log) {
    std::ifstream in(log);
    return Last(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Ends a child: SIGTERM, then SIGKILL if it lingers. Returns its resource usage. Where drain is
// the non-blocking read end of a pipe the child writes to, what it writes meanwhile is read and
// dropped, so that the child never blocks on a full pipe on its way out.
inline rusage EndChild(pid_t pid, int drain = -1) {
    rusage usage{};
    int status = 0;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kExitTimeout;
    while (true) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return usage;
        }
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            return usage;
        }
        if (drain >= 0) {
            char dropped[4096];
            if (::read(drain, dropped, sizeof dropped) > 0) {
                continue;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

template <typename T>
double Median(std::vector<T> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1
               ? static_cast<double>(values[n / 2])
               : (static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) / 2;
}

// The folders one program runs in, kept for the whole run.
struct ProgramHome {
    fs::path Work, Home, Config, Cache, Data, Runtime, Log;
};

inline ProgramHome MakeHome(const fs::path& root) {
    ProgramHome home{root / "work", root / "home",    root / "config",     root / "cache",
                     root / "data", root / "runtime", root / "program.log"};
    for (const fs::path& dir :
         {home.Work, home.Home, home.Config, home.Cache, home.Data, home.Runtime}) {
        fs::create_directories(dir);
    }
    fs::permissions(home.Runtime, fs::perms::owner_all, fs::perm_options::replace);
    return home;
}

// One program's measured starts: all of them, and the start-up times of each round apart.
struct Samples {
    std::vector<double> Seconds;
    std::vector<long> PeakKib;
    std::vector<double> RoundSeconds[kRounds];
};

// Prints a row per program: its starts, its median and fastest start-up, its median peak.
inline void PrintStarts(const std::vector<std::pair<std::string, const Samples*>>& programs) {
    std::printf("  %-12s %6s %12s %12s %16s\n", "program", "starts", "median ms", "fastest ms",
                "median peak KiB");
    for (const auto& [name, samples] : programs) {
        std::printf("  %-12s %6zu %12.1f %12.1f %16.0f\n", name.c_str(), samples->Seconds.size(),
                    Median(samples->Seconds) * 1000,
                    *std::min_element(samples->Seconds.begin(), samples->Seconds.end()) * 1000,
                    Median(samples->PeakKib));
    }
}

// Prints the game's start-up against the bare window's, round by round, after label.
inline void PrintRoundRatios(const char* label, const Samples& game, const Samples& bare) {
    std::printf("  %s:", label);
    for (int round = 0; round < kRounds; ++round) {
        const double bareRound = Median(bare.RoundSeconds[round]);
        const double gameRound = Median(game.RoundSeconds[round]);
        if (bareRound > 0 && gameRound > 0) {
            std::printf(" %.2f", gameRound / bareRound);
        }
    }
    std::printf("\n");
}

// A scratch folder of the run's own in the temporary folder, named after prefix; empty where
// none could be made.
inline fs::path MakeScratch(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    return pattern;
}

}  // namespace kelvaro::startup
