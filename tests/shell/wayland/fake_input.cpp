// Keys and a mouse for the KWin tests: KWin's fake input, pressing, moving and waiting as told.
#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"
#include "step_tool.h"

namespace {

// Turns words such as "key alt+x" or "move 20 30" into requests of KWin's fake input protocol.
// RunSteps connects to the compositor, builds the device on that connection and hands it the words
// of the command line or of one input line at a time. The device finds the protocol through the
// registry, announces itself, and then checks a whole list of words before it sends the first
// request. After each step it waits for the compositor to catch up, so steps arrive one by one and
// a broken connection shows at once. Bad words and connection failures leave as different
// exceptions, which RunSteps turns into different exit statuses.
constexpr char kUsage[] =
    "fake_input [STEP...]\n"
    "Asks KWin of WAYLAND_DISPLAY for its fake input and takes these steps in turn:\n"
    "  key KEY[+KEY...]  presses the keys in turn and releases them the other way round, as\n"
    "                    \"alt+x\"; a key is a letter, a digit, f1 to f12 or one of escape,\n"
    "                    space, return, tab, left, right, up, down, alt, ctrl, shift, insert\n"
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

// Filled in by the registry listener. Input stays null if the compositor does not offer the
// interface; Version is the one bound, not the one offered.
struct Globals {
    org_kde_kwin_fake_input* Input = nullptr;
    std::uint32_t Version = 0;
};

// Runs inside a roundtrip, once for each global announced; data is the Globals given with the
// listener. The first match is kept and later ones are passed over.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& globals = *static_cast<Globals*>(data);
    if (std::string(interface) == org_kde_kwin_fake_input_interface.name &&
        globals.Input == nullptr) {
        // The lower of the two versions, since binding above the offered one is a protocol error.
        // An offer of 5 binds 4; an offer of 2 binds 2, which the constructor then refuses.
        globals.Version = version < kFakeInputVersion ? version : kFakeInputVersion;
        globals.Input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals.Version));
    }
}

// Does nothing, but must exist: libwayland aborts when an event meets a null listener entry.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

// The registry keeps a pointer to this table, so it must outlive the registry.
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
    // Names match in lower case only, so "F1" is not found here and, being two characters long,
    // ends in the exception.
    if (const auto named = kNamed.find(name); named != kNamed.end()) {
        return named->second;
    }
    // A single character is taken in either case: "X" gives the same code as "x" and adds no
    // Shift.
    if (name.size() == 1) {
        if (const auto typed = kTyped.find(static_cast<char>(std::tolower(name[0])));
            typed != kTyped.end()) {
            return typed->second;
        }
    }
    throw std::invalid_argument("no key \"" + name + "\"");
}

// The codes of the keys of a combination such as "alt+x", in the order they are pressed.
std::vector<std::uint32_t> KeyCodes(const std::string& combination) {
    std::vector<std::uint32_t> codes;
    std::istringstream in(combination);
    for (std::string name; std::getline(in, name, '+');) {
        codes.push_back(KeyCode(name));
    }
    // getline yields no empty piece after a final '+', so "alt+" would otherwise pass as plain
    // alt. An empty piece elsewhere, as in "alt++x", is refused by KeyCode. Testing codes first
    // keeps back() off an empty string.
    if (codes.empty() || combination.back() == '+') {
        throw std::invalid_argument("no key in \"" + combination + "\"");
    }
    return codes;
}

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

std::uint32_t Number(const std::string& text) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        // Text that stoul rejects or finds too large then fails the test below with the same
        // message.
        used = 0;
    }
    // stoul stops quietly at the first odd character, so "12px" uses 2 of 4 characters and is
    // refused. It also accepts a minus sign and wraps the value round, hence the test for '-'.
    if (used == 0 || used != text.size() || text[0] == '-' || value > UINT32_MAX) {
        throw std::invalid_argument("not a number: \"" + text + "\"");
    }
    return static_cast<std::uint32_t>(value);
}

// Borrows the display: whoever connected it must keep it open until this object is destroyed, and
// disconnect it afterwards.
class FakeInput {
public:
    explicit FakeInput(wl_display* display) : Display(display) {
        Registry = wl_display_get_registry(Display);
        wl_registry_add_listener(Registry, &kRegistryListener, &Found);
        // The listener has to be in place before this, as the globals are announced during the
        // roundtrip. Once it returns, a null Input means there is no such interface.
        Roundtrip();
        if (Found.Input == nullptr) {
            throw std::runtime_error("the compositor offers no org_kde_kwin_fake_input");
        }
        if (Found.Version < kFakeInputVersion) {
            throw std::runtime_error("the compositor's fake input has no keyboard (version " +
                                     std::to_string(Found.Version) + ")");
        }
        // KWin takes no fake input from a client that has not said who it is.
        org_kde_kwin_fake_input_authenticate(Found.Input, "Kelvaro tests",
                                             "plays the game in a test session");
        // Brings out a connection error here rather than at the first step.
        Roundtrip();
    }

    ~FakeInput() {
        org_kde_kwin_fake_input_destroy(Found.Input);
        wl_registry_destroy(Registry);
        // Sends the requests still queued. It calls the library directly because Roundtrip() may
        // throw, which a destructor must not do.
        wl_display_roundtrip(Display);
    }

    // A copy would destroy the same Wayland objects a second time.
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    // Takes the steps in words, all of them checked before the first is taken.
    void Take(const std::vector<std::string>& words) {
        // The code below reads words[i + 1] and words[i + 2] without looking at the size, relying
        // on this check. It also means that a mistyped later step cannot leave an earlier key held
        // down.
        Check(words);
        for (std::size_t i = 0; i < words.size();) {
            const std::string& step = words[i];
            if (step == "key") {
                const std::vector<std::uint32_t> codes = KeyCodes(words[i + 1]);
                for (const std::uint32_t code : codes) {
                    org_kde_kwin_fake_input_keyboard_key(Found.Input, code, kPressed);
                }
                // Backwards, so that a modifier covers the whole stroke: "alt+x" sends alt down, x
                // down, x up, alt up.
                for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
                    org_kde_kwin_fake_input_keyboard_key(Found.Input, *code, kReleased);
                }
                i += 2;
            } else if (step == "keydown" || step == "keyup") {
                // A key pressed by "keydown" stays down across later steps and lines until a
                // "keyup" names it.
                org_kde_kwin_fake_input_keyboard_key(Found.Input, KeyCode(words[i + 1]),
                                                     step == "keydown" ? kPressed : kReleased);
                i += 2;
            } else if (step == "move") {
                // Coordinates travel as fixed point with 8 fraction bits, so 20 is sent as 5120.
                // Number takes no minus sign, so they start at 0.
                org_kde_kwin_fake_input_pointer_motion_absolute(
                    Found.Input, wl_fixed_from_int(static_cast<int>(Number(words[i + 1]))),
                    wl_fixed_from_int(static_cast<int>(Number(words[i + 2]))));
                i += 3;
            } else if (step == "wait") {
                Wait(Number(words[i + 1]));
                i += 2;
                // Wait has made at least one roundtrip itself.
                continue;
            } else {
                // Just press, release and click get this far. Click matches neither exclusion
                // below, so it sends both states.
                const std::uint32_t button = ButtonCode(words[i + 1]);
                if (step != "release") {
                    org_kde_kwin_fake_input_button(Found.Input, button, kPressed);
                }
                if (step != "press") {
                    org_kde_kwin_fake_input_button(Found.Input, button, kReleased);
                }
                i += 2;
            }
            Roundtrip();
        }
    }

private:
    // Calls the same parsers as Take and drops their results; what counts is the
    // std::invalid_argument they throw. A new step has to be added in both places.
    static void Check(const std::vector<std::string>& words) {
        for (std::size_t i = 0; i < words.size();) {
            const std::string& step = words[i];
            const std::size_t arguments = step == "move" ? 2 : 1;
            if (step != "key" && step != "keydown" && step != "keyup" && step != "move" &&
                step != "press" && step != "release" && step != "click" && step != "wait") {
                throw std::invalid_argument("no step \"" + step + "\"");
            }
            // For "move 5" alone, 0 + 2 >= 2 holds and the step is refused. In "move 5 press left"
            // there are words enough, but Number then rejects "press".
            if (i + arguments >= words.size()) {
                throw std::invalid_argument("\"" + step + "\" lacks its argument");
            }
            if (step == "key") {
                KeyCodes(words[i + 1]);
            } else if (step == "keydown" || step == "keyup") {
                KeyCode(words[i + 1]);
            } else if (step == "move") {
                Number(words[i + 1]);
                Number(words[i + 2]);
            } else if (step == "wait") {
                Number(words[i + 1]);
            } else {
                ButtonCode(words[i + 1]);
            }
            i += arguments + 1;
        }
    }

    // Waits while still reading what the compositor sends.
    void Wait(std::uint32_t ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            // Comes before the time is looked at, so even "wait 0" reads what has arrived.
            Roundtrip();
            // Worked out afresh on each pass, because poll returns early when the compositor sends
            // something: in a wait of 100 ms with an event after 30, the next pass polls for about
            // 70. A rest below one millisecond rounds to 0 and ends the wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return;
            }
            pollfd socket = {wl_display_get_fd(Display), POLLIN, 0};
            poll(&socket, 1, static_cast<int>(left.count()));
        }
    }

    // Blocks until the compositor has handled everything sent so far, and dispatches the events
    // that come in meanwhile. The runtime_error ends the tool with kToolFailed, without the usage
    // text.
    void Roundtrip() {
        if (wl_display_roundtrip(Display) < 0) {
            const int code = wl_display_get_error(Display);
            throw std::runtime_error(std::string("the connection failed: ") + std::strerror(code));
        }
    }

    wl_display* Display;
    wl_registry* Registry = nullptr;
    // The listener holds this member's address, so it has to live as long as Registry does.
    Globals Found;
};

}  // namespace

int main(int argc, char** argv) {
    return kelvaro::test::RunSteps<FakeInput>("fake_input", kUsage, argc, argv);
}
