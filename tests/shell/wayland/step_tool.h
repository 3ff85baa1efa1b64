// The command line of the Wayland tests' input tools: steps from the arguments or line by line.
#pragma once

#include <wayland-client.h>

#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvaro::test {

// Exit statuses besides 0.
inline constexpr int kToolFailed = 1;    // no compositor, no device there, or a protocol error
inline constexpr int kToolBadUsage = 2;  // a step it does not know (std::invalid_argument)

inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Connects to the compositor of WAYLAND_DISPLAY and makes a Device(display) there, which takes
// the steps given as arguments, or else each line of standard input until its end, writing "ok"
// once a line's steps are done. name prefixes the tool's messages.
template <typename Device>
int RunSteps(const char* name, const char* usage, int argc, char** argv) {
    const std::vector<std::string> steps(argv + 1, argv + argc);
    if (!steps.empty() && (steps[0] == "-h" || steps[0] == "--help")) {
        std::cout << usage;
        return 0;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::cerr << name << ": no Wayland compositor to connect to\n";
        return kToolFailed;
    }
    int status = 0;
    try {
        Device device(display);
        if (!steps.empty()) {
            device.Take(steps);
        } else {
            for (std::string line; std::getline(std::cin, line);) {
                device.Take(Words(line));
                std::cout << "ok" << std::endl;
            }
        }
    } catch (const std::invalid_argument& wrong) {
        std::cerr << name << ": " << wrong.what() << "\n" << usage;
        status = kToolBadUsage;
    } catch (const std::exception& failure) {
        std::cerr << name << ": " << failure.what() << "\n";
        status = kToolFailed;
    }
    wl_display_disconnect(display);
    return status;
}

}  // namespace kelvaro::test
