// A mouse for the Wayland tests: a virtual pointer that moves, presses and waits as it is told.
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "step_tool.h"
#include "virtual-pointer-client-protocol.h"
#include "xdg-output-client-protocol.h"

namespace {

// Drives one virtual pointer through the compositor's zwlr_virtual_pointer_manager_v1. main gives
// kSteps to RunSteps, which builds a Pointer on its connection and reads each line into Actions
// that call Move and Button. The constructor collects the globals and the first output's
// properties through listeners, over several roundtrips, and settles OutputWidth and OutputHeight
// from them. That size is used twice, as the limit the "move" step checks against and as the
// extent Move sends, so both have to stay in the same unit.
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

// Filled by the wl_output and xdg output listeners, which get its address as data. The defaults
// stand where an event does not come: unturned, scale 1, sizes 0.
struct Output {
    wl_output* Proxy = nullptr;
    std::int32_t ModeWidth = 0;  // the current mode, in device pixels
    std::int32_t ModeHeight = 0;
    std::int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;
    std::int32_t Scale = 1;         // wl_output rounds a fractional scale up
    std::int32_t LogicalWidth = 0;  // from the xdg output, 0 where there is none
    std::int32_t LogicalHeight = 0;
};

// A null pointer means the interface was not announced. The constructor insists on Manager and
// First.Proxy; Seat and Outputs may stay null.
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
    // An output may also list modes it is not using, and their sizes must not overwrite the
    // current one.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Output*>(data)->ModeWidth = width;
        static_cast<Output*>(data)->ModeHeight = height;
    }
}

// The constructor reads the values after whole roundtrips, so the end of a burst needs no action,
// but libwayland aborts on a null handler.
void OutputDone(void*, wl_output*) {}

void OutputScale(void* data, wl_output*, std::int32_t factor) {
    // The constructor divides by Scale, so it is kept at 1 or more.
    static_cast<Output*>(data)->Scale = factor > 0 ? factor : 1;
}

// Name and description events came with wl_output version 4; the output is bound at 2, so these
// two only complete the listener.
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

// This size already has scale and rotation worked in: a 3840 x 2160 mode at scale 1.5 is told as
// 2560 x 1440.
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

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& globals = *static_cast<Globals*>(data);
    const std::string which = interface;
    if (which == wl_seat_interface.name && globals.Seat == nullptr) {
        globals.Seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (which == wl_output_interface.name && globals.First.Proxy == nullptr &&
               version >= kOutputVersion) {
        // The first output announced with version 2 or later is kept, and later ones are passed
        // over.
        globals.First.Proxy = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, kOutputVersion));
        // The listener is attached in the same callback as the binding, before the output's first
        // events can be dispatched.
        wl_output_add_listener(globals.First.Proxy, &kOutputListener, &globals.First);
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
        // An announced 1 stays 1, which makes the constructor create a pointer that is not tied to
        // an output.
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

// Protocol times are 32-bit milliseconds from no fixed start. The cast drops the high bits, so the
// value wraps after about 49.7 days.
std::uint32_t NowMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

using kelvaro::test::Action;
using kelvaro::test::Number;
using Arguments = std::span<const std::string>;

// Owns the proxies made on the connection, while the display stays with RunSteps.
class Pointer : public kelvaro::test::Connection {
public:
    explicit Pointer(wl_display* display) : Connection(display) {
        Registry = wl_display_get_registry(Display);
        wl_registry_add_listener(Registry, &kRegistryListener, &Found);
        Roundtrip();  // the globals
        // The output is bound during the first roundtrip, so only a second one is sure to bring
        // its events.
        Roundtrip();  // the output's events
        if (Found.Manager == nullptr) {
            throw std::runtime_error("the compositor makes no virtual pointers");
        }
        // ModeWidth is still 0 if no current mode was told, which counts as having no output.
        if (Found.First.Proxy == nullptr || Found.First.ModeWidth <= 0) {
            throw std::runtime_error("the compositor has no output");
        }
        ReadLogicalSize();
        if (Found.First.LogicalWidth > 0 && Found.First.LogicalHeight > 0) {
            OutputWidth = Found.First.LogicalWidth;
            OutputHeight = Found.First.LogicalHeight;
        } else {                                                   // right at whole scales
            // The odd transforms 1, 3, 5 and 7 are the quarter turns, flipped or not, and swap
            // width and height.
            const bool turned = (Found.First.Transform & 1) != 0;  // 90 or 270 degrees
            // A 2560 x 1440 mode turned by 90 degrees at scale 2 gives 720 x 1280.
            OutputWidth =
                (turned ? Found.First.ModeHeight : Found.First.ModeWidth) / Found.First.Scale;
            OutputHeight =
                (turned ? Found.First.ModeWidth : Found.First.ModeHeight) / Found.First.Scale;
        }
        // The request that names an output exists from version 2 of the manager; sending it on
        // version 1 would be a protocol error.
        if (Found.ManagerVersion >= 2) {
            Proxy = zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
                Found.Manager, Found.Seat, Found.First.Proxy);
        } else {
            Proxy =
                zwlr_virtual_pointer_manager_v1_create_virtual_pointer(Found.Manager, Found.Seat);
        }
        // Lets a refusal of the new pointer show here, before a step is read.
        Roundtrip();
    }

    // Runs only after a completed constructor, so Proxy, Manager and First.Proxy are set and just
    // the optional globals are tested. The closing roundtrip is the plain one, as Roundtrip may
    // throw.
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
        wl_display_roundtrip(Display);
    }

    // A copy would destroy the proxies twice, and the listeners point into this object's Found.
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // The output in logical pixels, the extent of absolute motion.
    std::uint32_t Width() const { return OutputWidth; }
    std::uint32_t Height() const { return OutputHeight; }

    void Move(std::uint32_t x, std::uint32_t y) {
        // The compositor takes x and y as a share of the extent: 960 of 1920 is the middle of the
        // output, whatever its device pixels.
        zwlr_virtual_pointer_v1_motion_absolute(Proxy, NowMs(), x, y, OutputWidth, OutputHeight);
        // A frame closes the group of events that belong together, so each motion or button change
        // stands as its own act.
        zwlr_virtual_pointer_v1_frame(Proxy);
    }

    void Button(std::uint32_t button, bool pressed) {
        zwlr_virtual_pointer_v1_button(
            Proxy, NowMs(), button,
            pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(Proxy);
    }

private:
    // The first output's size in the compositor's logical pixels, where it tells it.
    void ReadLogicalSize() {
        // The logical size then stays 0 and the constructor works it out from the mode, transform
        // and scale.
        if (Found.Outputs == nullptr) {
            return;
        }
        zxdg_output_v1* logical =
            zxdg_output_manager_v1_get_xdg_output(Found.Outputs, Found.First.Proxy);
        zxdg_output_v1_add_listener(logical, &kLogicalListener, &Found.First);
        Roundtrip();
        // Only the size told during that roundtrip is wanted, so a later change of the output's
        // size does not reach OutputWidth and OutputHeight.
        zxdg_output_v1_destroy(logical);
    }

    wl_registry* Registry = nullptr;
    Globals Found;
    zwlr_virtual_pointer_v1* Proxy = nullptr;
    std::uint32_t OutputWidth = 0;
    std::uint32_t OutputHeight = 0;
};

// The steps as kUsage tells them, the wait left to the command line.
const std::vector<kelvaro::test::Step<Pointer>> kSteps = kelvaro::test::WithButtons<Pointer>({
    {"move", 2,
     [](const Pointer& pointer, Arguments arguments) -> Action<Pointer> {
         const std::uint32_t x = Number(arguments[0]);
         // Positions count from 0, so an output 1920 wide takes 0 to 1919. The check runs while
         // the line is read, so a bad move stops the line before its first step.
         if (x >= pointer.Width() || Number(arguments[1]) >= pointer.Height()) {
             throw std::invalid_argument(
                 "\"move " + arguments[0] + " " + arguments[1] + "\" is off the output of " +
                 std::to_string(pointer.Width()) + " x " + std::to_string(pointer.Height()));
         }
         return [x, y = Number(arguments[1])](Pointer& moving) { moving.Move(x, y); };
     }},
});

}  // namespace

int main(int argc, char** argv) {
    return kelvaro::test::RunSteps("virtual_pointer", kUsage, kSteps, argc, argv);
}
