// Keys and a mouse for the KWin tests: KWin's fake input, pressing, moving and waiting as told.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"
#include "step_tool.h"

namespace {

// Turns the names of keys and buttons and whole pixel positions into requests of
// org_kde_kwin_fake_input. main gives kSteps to RunSteps, which connects, builds a FakeInput on
// that connection and feeds it the words of the command line or of each line of input. An entry of
// kSteps first reads its words into an Action, so a wrong name throws before a step of that line
// is sent; the Action then calls Key, Move or Button. Those rely on the constructor having bound
// Found.Input and introduced the client to KWin.
constexpr char kUsage[] =
    "fake_input [STEP...]\n"
    "Asks KWin of WAYLAND_DISPLAY for its fake input and takes these steps in turn:\n"
    "  key KEY[+KEY...]  presses the keys in turn and releases them the other way round, as\n"
    "                    \"alt+x\"; a key is a letter, a digit, f1 to f12 or one of escape,\n"
    "                    space, return, tab, left, right, up, down, alt, ctrl, shift, insert,\n"
    "                    home, end, pageup, pagedown\n"
    "  keydown KEY       presses the key and holds it down\n"
    "  keyup KEY         releases it\n"
    "  move X Y          the pointer to X, Y of the desktop, in KWin's logical pixels\n"
    "  press BUTTON      left, right or middle\n"
    "  release BUTTON\n"
    "  click BUTTON      press and release\n"
    "  wait MS           milliseconds\n"
    "With no step given, reads lines of steps from standard input until its end and writes\n"
    "\"ok\" after each line once KWin has handled them.\n";

// Version 4 brings the keyboard; 3 the pointer's absolute motion.
constexpr std::uint32_t kFakeInputVersion = 4;

// The pressed and released states of a key or a button, as wl_pointer and wl_keyboard name them.
constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kReleased = 0;

// Filled by Global while the constructor waits in its first Roundtrip. Input stays null if the
// interface is not announced; Version is the version bound, which may be lower than the one
// announced.
struct Globals {
    org_kde_kwin_fake_input* Input = nullptr;
    std::uint32_t Version = 0;
};

// libwayland calls this while events are dispatched, once for each global announced; data is the
// pointer handed to wl_registry_add_listener.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& globals = *static_cast<Globals*>(data);
    // The null check keeps the first match, so a second announcement cannot replace a proxy that
    // the destructor has to destroy.
    if (std::string(interface) == org_kde_kwin_fake_input_interface.name &&
        globals.Input == nullptr) {
        // Binding a version above the announced one is a protocol error, so the smaller is taken:
        // an announced 5 gives 4, an announced 3 gives 3, which the constructor then refuses.
        globals.Version = version < kFakeInputVersion ? version : kFakeInputVersion;
        globals.Input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals.Version));
    }
}

// libwayland aborts on an event whose handler is null, so the entry is needed even though a
// removal changes nothing here.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

// libwayland keeps the pointer and not a copy, so the listener has to outlive the registry.
const wl_registry_listener kRegistryListener = {.global = Global, .global_remove = GlobalRemove};

// The Linux input event code of a key by its name.
std::uint32_t KeyCode(const std::string& name) {
    static const std::map<std::string, std::uint32_t> kNamed = {
        {"escape", KEY_ESC},    {"space", KEY_SPACE},     {"return", KEY_ENTER},
        {"tab", KEY_TAB},       {"left", KEY_LEFT},       {"right", KEY_RIGHT},
        {"up", KEY_UP},         {"down", KEY_DOWN},       {"alt", KEY_LEFTALT},
        {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT}, {"f1", KEY_F1},
        {"f2", KEY_F2},         {"f3", KEY_F3},           {"f4", KEY_F4},
        {"f5", KEY_F5},         {"f6", KEY_F6},           {"f7", KEY_F7},
        {"f8", KEY_F8},         {"f9", KEY_F9},           {"f10", KEY_F10},
        {"f11", KEY_F11},       {"f12", KEY_F12},         {"insert", KEY_INSERT},
    };
    // The letters and digits in the order of a US keyboard's rows, as the codes run.
    static const std::map<char, std::uint32_t> kTyped = {
        {'1', KEY_1}, {'2', KEY_2}, {'3', KEY_3}, {'4', KEY_4}, {'5', KEY_5}, {'6', KEY_6},
        {'7', KEY_7}, {'8', KEY_8}, {'9', KEY_9}, {'0', KEY_0}, {'q', KEY_Q}, {'w', KEY_W},
        {'e', KEY_E}, {'r', KEY_R}, {'t', KEY_T}, {'y', KEY_Y}, {'u', KEY_U}, {'i', KEY_I},
        {'o', KEY_O}, {'p', KEY_P}, {'a', KEY_A}, {'s', KEY_S}, {'d', KEY_D}, {'f', KEY_F},
        {'g', KEY_G}, {'h', KEY_H}, {'j', KEY_J}, {'k', KEY_K}, {'l', KEY_L}, {'z', KEY_Z},
        {'x', KEY_X}, {'c', KEY_C}, {'v', KEY_V}, {'b', KEY_B}, {'n', KEY_N}, {'m', KEY_M},
    };
    // The keys that jump to the ends of a row or a column.
    static const std::map<std::string, std::uint32_t> kJumps = {
        {"home", KEY_HOME}, {"end", KEY_END}, {"pageup", KEY_PAGEUP}, {"pagedown", KEY_PAGEDOWN}};
    // Names in this table and in kJumps are matched exactly, so "alt" is found and "Alt" is not.
    if (const auto named = kNamed.find(name); named != kNamed.end()) {
        return named->second;
    }
    if (const auto jump = kJumps.find(name); jump != kJumps.end()) {
        return jump->second;
    }
    // A single character is folded to lower case, so "X" and "x" both give KEY_X and no shift is
    // added. An empty name, as in the middle of "alt++x", gets past this test to the throw.
    if (name.size() == 1) {
        if (const auto typed = kTyped.find(static_cast<char>(std::tolower(name[0])));
            typed != kTyped.end()) {
            return typed->second;
        }
    }
    // RunSteps answers std::invalid_argument with the usage text and kToolBadUsage, unlike the
    // runtime errors of the connection.
    throw std::invalid_argument("no key \"" + name + "\"");
}

// The codes of the keys of a combination such as "alt+x", in the order they are pressed.
std::vector<std::uint32_t> KeyCodes(const std::string& combination) {
    std::vector<std::uint32_t> codes;
    std::istringstream in(combination);
    for (std::string name; std::getline(in, name, '+');) {
        codes.push_back(KeyCode(name));
    }
    // std::getline gives no empty last piece, so "alt+" would pass as plain "alt" without the look
    // at the last character. An empty combination gives no codes, and testing that first keeps
    // back() off an empty string.
    if (codes.empty() || combination.back() == '+') {
        throw std::invalid_argument("no key in \"" + combination + "\"");
    }
    return codes;
}

using kelvaro::test::Action;
using kelvaro::test::Number;
using Arguments = std::span<const std::string>;

// Owns the registry and the fake input proxy but not the display, which RunSteps disconnects after
// this object is gone.
class FakeInput : public kelvaro::test::Connection {
public:
    explicit FakeInput(wl_display* display) : Connection(display) {
        Registry = wl_display_get_registry(Display);
        wl_registry_add_listener(Registry, &kRegistryListener, &Found);
        // The announcements are handled only while events are dispatched, so Found can be judged
        // only after this wait.
        Roundtrip();
        if (Found.Input == nullptr) {
            throw std::runtime_error("the compositor offers no org_kde_kwin_fake_input");
        }
        // The keyboard request does not exist below version 4, and sending it on an older binding
        // would be a protocol error that ends the connection.
        if (Found.Version < kFakeInputVersion) {
            throw std::runtime_error("the compositor's fake input has no keyboard (version " +
                                     std::to_string(Found.Version) + ")");
        }
        // KWin takes no fake input from a client that has not said who it is.
        org_kde_kwin_fake_input_authenticate(Found.Input, "Kelvaro tests",
                                             "plays the game in a test session");
        // Sends the introduction now and lets a connection error show here instead of at the first
        // step.
        Roundtrip();
    }

    // Runs only after a completed constructor, so Found.Input is set. The last call is the plain
    // libwayland one because Roundtrip throws, which a destructor must not do.
    ~FakeInput() {
        org_kde_kwin_fake_input_destroy(Found.Input);
        wl_registry_destroy(Registry);
        wl_display_roundtrip(Display);
    }

    // A copy would destroy the same proxies twice, and the registry listener holds the address of
    // this object's Found.
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    // Only queues the request; the Roundtrip that TakeSteps adds after each step makes sure KWin
    // has handled it.
    void Key(std::uint32_t code, std::uint32_t state) {
        org_kde_kwin_fake_input_keyboard_key(Found.Input, code, state);
    }

    // The protocol takes 24.8 fixed point numbers, so 100 is sent as 25600.
    void Move(std::uint32_t x, std::uint32_t y) {
        org_kde_kwin_fake_input_pointer_motion_absolute(Found.Input,
                                                        wl_fixed_from_int(static_cast<int>(x)),
                                                        wl_fixed_from_int(static_cast<int>(y)));
    }

    void Button(std::uint32_t button, bool pressed) {
        org_kde_kwin_fake_input_button(Found.Input, button, pressed ? kPressed : kReleased);
    }

private:
    wl_registry* Registry = nullptr;
    Globals Found;
};

// The steps as kUsage tells them, the wait left to the command line.
const std::vector<kelvaro::test::Step<FakeInput>> kSteps = kelvaro::test::WithButtons<FakeInput>({
    {"key", 1,
     [](const FakeInput&, Arguments arguments) -> Action<FakeInput> {
         // The names are looked up while the line is being read, and the Action keeps its own copy
         // of the codes.
         return [codes = KeyCodes(arguments[0])](FakeInput& input) {
             for (const std::uint32_t code : codes) {
                 input.Key(code, kPressed);
             }
             // Going backwards keeps the modifier down around the key: "alt+x" sends Alt down, X
             // down, X up, Alt up.
             for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
                 input.Key(*code, kReleased);
             }
         };
     }},
    {"keydown", 1,
     [](const FakeInput&, Arguments arguments) -> Action<FakeInput> {
         // Takes one key and not a combination: KeyCode finds no key called "alt+x" and throws.
         return [code = KeyCode(arguments[0])](FakeInput& input) { input.Key(code, kPressed); };
     }},
    {"keyup", 1,
     [](const FakeInput&, Arguments arguments) -> Action<FakeInput> {
         return [code = KeyCode(arguments[0])](FakeInput& input) { input.Key(code, kReleased); };
     }},
    {"move", 2,
     [](const FakeInput&, Arguments arguments) -> Action<FakeInput> {
         // Number refuses "-5" and "1.5", so positions are whole and start at 0; they are not
         // compared with the size of the desktop.
         return [x = Number(arguments[0]), y = Number(arguments[1])](FakeInput& input) {
             input.Move(x, y);
         };
     }},
});

}  // namespace

int main(int argc, char** argv) {
    return kelvaro::test::RunSteps("fake_input", kUsage, kSteps, argc, argv);
}
