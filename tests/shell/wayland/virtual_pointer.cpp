// A mouse for the Wayland tests: a virtual pointer that moves, presses and waits as it is told.
#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "step_tool.h"
#include "virtual-pointer-client-protocol.h"
#include "xdg-output-client-protocol.h"

namespace {

// Connects to the compositor as an ordinary Wayland client and turns words such as "move 10 20"
// into virtual pointer requests. Construction collects the globals and the first output's size
// through listener callbacks, which write into one shared record while a roundtrip runs. That size
// bounds the coordinates a move may have and is also the extent sent with them. A list of words is
// checked as a whole, then sent step by step, each step ending in a roundtrip so that the
// compositor has handled it before the next begins.
constexpr char kUsage[] =
    "virtual_pointer [STEP...]\n"
    "Makes a virtual pointer on the compositor of WAYLAND_DISPLAY, mapped to its first output,\n"
    "and takes these steps in turn:\n"
    "  move X Y        the pointer to X, Y of the output, in the compositor's logical pixels\n"
    "                  (the output's size in them is read once, at the start)\n"
    "  press BUTTON    left, right or middle\n"
    "  release BUTTON\n"
    "  click BUTTON    press and release\n"
    "  wait MS         milliseconds\n"
    "With no step given, reads lines of steps from standard input until its end and writes\n"
    "\"ok\" after each line once the compositor has handled them, keeping one pointer for all.\n";

// The newest version of the manager that the protocol file describes; 2 maps to an output.
constexpr std::uint32_t kManagerVersion = 2;
// wl_output version 2 brings the scale and the end of a burst of output events.
constexpr std::uint32_t kOutputVersion = 2;

// Filled by the callbacks of both the wl_output and its xdg output, which get its address as their
// data. The defaults stand for whatever the compositor does not send; a ModeWidth still at 0 means
// that no current mode came.
struct Output {
    wl_output* Proxy = nullptr;
    std::int32_t ModeWidth = 0;  // the current mode, in device pixels
    std::int32_t ModeHeight = 0;
    std::int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;
    std::int32_t Scale = 1;         // wl_output rounds a fractional scale up
    std::int32_t LogicalWidth = 0;  // from the xdg output, 0 where there is none
    std::int32_t LogicalHeight = 0;
};

// What the registry offered, bound as it was announced. Manager and First.Proxy must be set for a
// Pointer to be built; Seat and Outputs may stay null.
struct Globals {
    wl_seat* Seat = nullptr;
    zwlr_virtual_pointer_manager_v1* Manager = nullptr;
    std::uint32_t ManagerVersion = 0;
    zxdg_output_manager_v1* Outputs = nullptr;
    Output First;
};

void OutputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t transform) {
    static_cast<Output*>(data)->Transform = transform;
}

void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t) {
    // An output may list several modes; those without the current flag are passed over, so that a
    // later one cannot replace the size in use.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Output*>(data)->ModeWidth = width;
        static_cast<Output*>(data)->ModeHeight = height;
    }
}

// Nothing to do at the end of a burst: the constructor's second roundtrip already guarantees that
// the first burst is in.
void OutputDone(void*, wl_output*) {}

void OutputScale(void* data, wl_output*, std::int32_t factor) {
    // Scale later divides the mode's size, so it is kept at 1 or more.
    static_cast<Output*>(data)->Scale = factor > 0 ? factor : 1;
}

// Names and descriptions came with a later wl_output version than the one bound here, so these two
// only fill their slots in the listener.
void OutputName(void*, wl_output*, const char*) {}

void OutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {
    .geometry = OutputGeometry,
    .mode = OutputMode,
    .done = OutputDone,
    .scale = OutputScale,
    .name = OutputName,
    .description = OutputDescription,
};

void LogicalPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}

void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    static_cast<Output*>(data)->LogicalWidth = width;
    static_cast<Output*>(data)->LogicalHeight = height;
}

void LogicalDone(void*, zxdg_output_v1*) {}

const zxdg_output_v1_listener kLogicalListener = {
    .logical_position = LogicalPosition,
    .logical_size = LogicalSize,
    .done = LogicalDone,
};

// Runs once for each global while a roundtrip dispatches events. The first seat and the first
// output of a sufficient version are kept, later ones ignored. Asking for a higher version than
// the one announced is a protocol error that ends the connection, hence the version test for the
// output and the minimum for the manager.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& globals = *static_cast<Globals*>(data);
    const std::string which = interface;
    if (which == wl_seat_interface.name && globals.Seat == nullptr) {
        globals.Seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (which == wl_output_interface.name && globals.First.Proxy == nullptr &&
               version >= kOutputVersion) {
        globals.First.Proxy = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, kOutputVersion));
        // The listener is added right after the bind, before the output's first events can be
        // dispatched; events without a listener are dropped.
        wl_output_add_listener(globals.First.Proxy, &kOutputListener, &globals.First);
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
        // Kept for the constructor, which chooses the creating request by it: with version 1
        // announced this is 1, with version 3 it is 2.
        globals.ManagerVersion = std::min(version, kManagerVersion);
        globals.Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_virtual_pointer_manager_v1_interface, globals.ManagerVersion));
    } else if (which == zxdg_output_manager_v1_interface.name) {
        globals.Outputs = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
    }
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {.global = Global, .global_remove = GlobalRemove};

// Event times need only count milliseconds from some fixed point, so the steady clock serves. The
// cast keeps the low 32 bits, which wrap after about 49.7 days.
std::uint32_t NowMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The Linux input event code of a button by its name.
std::uint32_t ButtonCode(const std::string& name) {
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

// Accepts a text only if the whole of it is a number that fits 32 bits. "12px" stops after 2 of 4
// characters and is refused. "-1" needs its own test, as stoul negates it into a huge value
// instead of throwing. An empty text makes stoul throw, which leaves used at 0, so text[0] is not
// reached.
std::uint32_t Number(const std::string& text) {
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

class Pointer {
public:
    // The display is borrowed: it must outlive this object and is not disconnected here.
    explicit Pointer(wl_display* display) : Display(display) {
        Registry = wl_display_get_registry(Display);
        wl_registry_add_listener(Registry, &kRegistryListener, &Found);
        Roundtrip();  // the globals
        // The output is bound only while the first roundtrip dispatches the registry's events, so
        // its mode, scale and transform need a second one to arrive.
        Roundtrip();  // the output's events
        if (Found.Manager == nullptr) {
            throw std::runtime_error("the compositor makes no virtual pointers");
        }
        if (Found.First.Proxy == nullptr || Found.First.ModeWidth <= 0) {
            throw std::runtime_error("the compositor has no output");
        }
        // Waits until all globals are in, because the xdg output manager may be announced before
        // the output it is asked about.
        ReadLogicalSize();
        if (Found.First.LogicalWidth > 0 && Found.First.LogicalHeight > 0) {
            Width = Found.First.LogicalWidth;
            Height = Found.First.LogicalHeight;
        } else {                                                   // right at whole scales
            // The odd transforms are the quarter turns, flipped or not, and they swap the sides. A
            // 1920 x 1080 mode turned by 90 degrees at scale 2 gives Width 1080 / 2 = 540 and
            // Height 1920 / 2 = 960.
            const bool turned = (Found.First.Transform & 1) != 0;  // 90 or 270 degrees
            Width = (turned ? Found.First.ModeHeight : Found.First.ModeWidth) / Found.First.Scale;
            Height = (turned ? Found.First.ModeWidth : Found.First.ModeHeight) / Found.First.Scale;
        }
        if (Found.ManagerVersion >= 2) {
            Proxy = zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
                Found.Manager, Found.Seat, Found.First.Proxy);
        } else {
            Proxy =
                zwlr_virtual_pointer_manager_v1_create_virtual_pointer(Found.Manager, Found.Seat);
        }
        // A refusal of the new pointer shows up here, as an exception from the constructor, rather
        // than at the first step.
        Roundtrip();
    }

    // Runs only after a complete construction, so Proxy, Manager and the output are set and only
    // the optional globals are tested.
    ~Pointer() {
        zwlr_virtual_pointer_v1_destroy(Proxy);
        zwlr_virtual_pointer_manager_v1_destroy(Found.Manager);
        if (Found.Outputs != nullptr) {
            zxdg_output_manager_v1_destroy(Found.Outputs);
        }
        if (Found.Seat != nullptr) {
            wl_seat_destroy(Found.Seat);
        }
        wl_output_destroy(Found.First.Proxy);
        wl_registry_destroy(Registry);
        // Sends the destroy requests off and waits for them. The plain library call is used
        // because Roundtrip throws, and an exception leaving a destructor ends the program.
        wl_display_roundtrip(Display);
    }

    // The listeners hold the address of Found and the destructor destroys the proxies, so a copy
    // would share both.
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // Takes the steps in words, all of them checked before the first is taken.
    void Take(const std::vector<std::string>& words) {
        // With "click left wait" nothing is clicked, since the missing argument is found first.
        // The loop below relies on this when it reads words[i + 1] and words[i + 2] without a
        // bounds test.
        Check(words);
        for (std::size_t i = 0; i < words.size();) {
            const std::string& step = words[i];
            if (step == "move") {
                zwlr_virtual_pointer_v1_motion_absolute(Proxy, NowMs(), Number(words[i + 1]),
                                                        Number(words[i + 2]), Width, Height);
                // A frame closes a group of pointer events that belong together; here the group is
                // the single motion.
                zwlr_virtual_pointer_v1_frame(Proxy);
                i += 3;
            } else if (step == "wait") {
                Wait(Number(words[i + 1]));
                i += 2;
                // Wait has just ended with a roundtrip of its own, so the one below is skipped.
                continue;
            } else {
                const std::uint32_t button = ButtonCode(words[i + 1]);
                // "click" passes both this test and the next, giving a press and then a release;
                // "press" and "release" pass one each.
                if (step != "release") {
                    Button(button, WL_POINTER_BUTTON_STATE_PRESSED);
                }
                if (step != "press") {
                    Button(button, WL_POINTER_BUTTON_STATE_RELEASED);
                }
                i += 2;
            }
            Roundtrip();
        }
    }

private:
    // The first output's size in the compositor's logical pixels, where it tells it.
    void ReadLogicalSize() {
        if (Found.Outputs == nullptr) {
            return;
        }
        zxdg_output_v1* logical =
            zxdg_output_manager_v1_get_xdg_output(Found.Outputs, Found.First.Proxy);
        // The same Output record as for the wl_output, so both sources end up side by side.
        zxdg_output_v1_add_listener(logical, &kLogicalListener, &Found.First);
        Roundtrip();
        zxdg_output_v1_destroy(logical);
    }

    // Walks the words exactly as Take does but sends nothing, throwing at the first bad one. Both
    // walks must advance by the same number of words for each step.
    void Check(const std::vector<std::string>& words) const {
        for (std::size_t i = 0; i < words.size();) {
            const std::string& step = words[i];
            const std::size_t arguments = step == "move" ? 2 : 1;
            if (step != "move" && step != "press" && step != "release" && step != "click" &&
                step != "wait") {
                throw std::invalid_argument("no step \"" + step + "\"");
            }
            // For "move 5" alone, 0 + 2 >= 2 holds, so the missing Y is caught before it is read.
            if (i + arguments >= words.size()) {
                throw std::invalid_argument("\"" + step + "\" lacks its argument");
            }
            if (step == "move") {
                // The last valid X is Width - 1: on an output 1920 wide, 1919 passes and 1920
                // throws.
                if (Number(words[i + 1]) >= Width || Number(words[i + 2]) >= Height) {
                    throw std::invalid_argument("\"move " + words[i + 1] + " " + words[i + 2] +
                                                "\" is off the output of " + std::to_string(Width) +
                                                " x " + std::to_string(Height));
                }
            } else if (step == "wait") {
                // Called only for its exception; the value is read again when the step is taken.
                Number(words[i + 1]);
            } else {
                ButtonCode(words[i + 1]);
            }
            i += arguments + 1;
        }
    }

    void Button(std::uint32_t button, wl_pointer_button_state state) {
        zwlr_virtual_pointer_v1_button(Proxy, NowMs(), button, state);
        zwlr_virtual_pointer_v1_frame(Proxy);
    }

    // Waits while still reading what the compositor sends.
    void Wait(std::uint32_t ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            // Comes before the time is looked at, so even "wait 0" makes one full roundtrip.
            Roundtrip();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            // What is left is cut to whole milliseconds, so a rest below one counts as 0 and ends
            // the wait.
            if (left.count() <= 0) {
                return;
            }
            pollfd socket = {wl_display_get_fd(Display), POLLIN, 0};
            // Returns early when the compositor sends something. The result is not needed: the
            // next turn reads the events and works out the remaining time anew.
            poll(&socket, 1, static_cast<int>(left.count()));
        }
    }

    // Blocks until the compositor has handled every request sent so far, running the listener
    // callbacks meanwhile. Requests return no status of their own, so a protocol error or a lost
    // connection surfaces here.
    void Roundtrip() {
        if (wl_display_roundtrip(Display) < 0) {
            const int code = wl_display_get_error(Display);
            throw std::runtime_error(std::string("the connection failed: ") + std::strerror(code));
        }
    }

    wl_display* Display;
    wl_registry* Registry = nullptr;
    Globals Found;
    zwlr_virtual_pointer_v1* Proxy = nullptr;
    std::uint32_t Width = 0;  // the output in logical pixels, the extent of absolute motion
    std::uint32_t Height = 0;
};

}  // namespace

int main(int argc, char** argv) {
    return kelvaro::test::RunSteps<Pointer>("virtual_pointer", kUsage, argc, argv);
}
