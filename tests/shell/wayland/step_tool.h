// The command line of the Wayland tests' input tools: steps from the arguments or line by line.
#pragma once

#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

inline std::uint32_t Number(const std::string& text) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || text[0] == '-' || value > UINT32_MAX) {
        throw std::invalid_argument("not a number: \"" + text + "\"");
    }
    return static_cast<std::uint32_t>(value);
}

// The Linux input event code of a button by its name.
inline std::uint32_t ButtonCode(const std::string& name) {
    if (name == "left") {
        return BTN_LEFT;
    }
    if (name == "right") {
        return BTN_RIGHT;
    }
    if (name == "middle") {
        return BTN_MIDDLE;
    }
    throw std::invalid_argument("no button \"" + name + "\"");
}

// A tool's connection to the compositor, which its device shares.
class Connection {
public:
    explicit Connection(wl_display* display) : Display(display) {}

    void Roundtrip() {
        if (wl_display_roundtrip(Display) < 0) {
            const int code = wl_display_get_error(Display);
            throw std::runtime_error(std::string("the connection failed: ") + std::strerror(code));
        }
    }

    // Waits while still reading what the compositor sends.
    void Wait(std::uint32_t ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            Roundtrip();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return;
            }
            pollfd socket = {wl_display_get_fd(Display), POLLIN, 0};
            poll(&socket, 1, static_cast<int>(left.count()));
        }
    }

protected:
    wl_display* Display;
};

// What a step does to the device, read from its words before any step of the line is taken.
template <typename Device>
using Action = std::function<void(Device&)>;

// A step of a tool: its name, the number of words after it, and the reading of those words into
// what it does, which throws std::invalid_argument where they are wrong. Every tool also has
// "wait MS".
template <typename Device>
struct Step {
    std::string_view Name;
    std::size_t Arguments;
    Action<Device> (*Read)(const Device& device, std::span<const std::string> arguments);
};

// The step that every tool has: a wait, which reads what the compositor sends all along.
template <typename Device>
Action<Device> ReadWait(const Device&, std::span<const std::string> arguments) {
    const std::uint32_t ms = Number(arguments[0]);
    return [ms](Device& device) { device.Wait(ms); };
}

// Takes the steps in words, all of them read before the first is taken; the compositor has
// handled each once it is done.
template <typename Device>
void TakeSteps(Device& device, const std::vector<Step<Device>>& steps,
               const std::vector<std::string>& words) {
    static const Step<Device> kWait = {"wait", 1, ReadWait<Device>};
    std::vector<Action<Device>> actions;
    for (std::size_t i = 0; i < words.size();) {
        const std::string& name = words[i];
        const auto known =
            std::find_if(steps.begin(), steps.end(),
                         [&name](const Step<Device>& own) { return own.Name == name; });
        const Step<Device>* step =
            name == kWait.Name ? &kWait : (known != steps.end() ? &*known : nullptr);
        if (step == nullptr) {
            throw std::invalid_argument("no step \"" + name + "\"");
        }
        if (i + step->Arguments >= words.size()) {
            throw std::invalid_argument("\"" + name + "\" lacks its argument");
        }
        Action<Device> done = step->Read(device, std::span(words).subspan(i + 1, step->Arguments));
        if (step == &kWait) {
            actions.push_back(std::move(done));
        } else {
            actions.push_back([done = std::move(done)](Device& taking) {
                done(taking);
                taking.Roundtrip();
            });
        }
        i += step->Arguments + 1;
    }
    for (const Action<Device>& action : actions) {
        action(device);
    }
}

// A press and a release of a button by its name, or one of them, by device.Button(code, pressed).
template <typename Device>
Action<Device> ReadButton(std::span<const std::string> arguments, bool press, bool release) {
    const std::uint32_t button = ButtonCode(arguments[0]);
    return [button, press, release](Device& device) {
        if (press) {
            device.Button(button, true);
        }
        if (release) {
            device.Button(button, false);
        }
    };
}

// The steps of a device with buttons, its own and press, release and click BUTTON after them.
template <typename Device>
std::vector<Step<Device>> WithButtons(std::vector<Step<Device>> steps) {
    using Arguments = std::span<const std::string>;
    steps.push_back({"press", 1, [](const Device&, Arguments arguments) {
                         return ReadButton<Device>(arguments, true, false);
                     }});
    steps.push_back({"release", 1, [](const Device&, Arguments arguments) {
                         return ReadButton<Device>(arguments, false, true);
                     }});
    steps.push_back({"click", 1, [](const Device&, Arguments arguments) {
                         return ReadButton<Device>(arguments, true, true);
                     }});
    return steps;
}

// Connects to the compositor of WAYLAND_DISPLAY and makes a Device(display) there, a Connection,
// which takes the steps given as arguments, or else each line of standard input until its end,
// writing "ok" once a line's steps are done. name prefixes the tool's messages.
template <typename Device>
int RunSteps(const char* name, const char* usage, const std::vector<Step<Device>>& known, int argc,
             char** argv) {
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
            TakeSteps(device, known, steps);
        } else {
            for (std::string line; std::getline(std::cin, line);) {
                TakeSteps(device, known, Words(line));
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
