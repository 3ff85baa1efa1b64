// The X server behind the game on X11: its connection, the window manager's frames (EWMH
// _NET_FRAME_EXTENTS), whether a window manager runs, and the keys held down.
#include "x11_server.h"

#include "window_system.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef KELVARO_X11_FRAMES
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace kelvaro {

#ifdef KELVARO_X11_FRAMES

namespace {

constexpr int kAnswerWaitMs = 250;  // how long the window manager may take to tell a frame

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// _NET_FRAME_EXTENTS of window in native pixels: left, right, top, bottom.
std::optional<QMargins> FrameExtents(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t extents) {
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (reply == nullptr || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4 * 4) {
        return std::nullopt;
    }
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]),
                    static_cast<int>(value[1]), static_cast<int>(value[3]));
}

// Whether the window manager running on root says it answers the request of atom.
bool Supports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (reply == nullptr || reply->type != XCB_ATOM_ATOM || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

// Asks the window manager for the frame that it will give the unmapped window, and waits a
// moment for it to tell it.
std::optional<QMargins> AskForFrame(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_window_t root, xcb_atom_t extents) {
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || !Supports(connection, root, request)) {
        return std::nullopt;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (const auto frame = FrameExtents(connection, window, extents)) {
            return frame;
        }
        if (waited.elapsed() >= kAnswerWaitMs) {
            return std::nullopt;
        }
        QThread::msleep(1);
    }
}

}  // namespace

xcb_connection_t* X11Connection() {
    if (!OnX11()) {
        return nullptr;  // other platforms, and the headless one that may also talk X11
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

std::optional<QMargins> WindowManagerFrame(const QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || !window.isWindow()) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    if (id == XCB_WINDOW_NONE || extents == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    std::optional<QMargins> frame = FrameExtents(connection, id, extents);
    if (!frame) {
        // Only a window that the window manager does not manage yet is given a frame on request.
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id),
                                            nullptr));
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
        if (attributes == nullptr || tree == nullptr ||
            attributes->map_state != XCB_MAP_STATE_UNMAPPED || tree->parent != tree->root) {
            return std::nullopt;
        }
        frame = AskForFrame(connection, id, tree->root, extents);
        if (!frame) {
            return std::nullopt;
        }
    }
    // The X server counts device pixels.
    const qreal ratio = window.devicePixelRatio();
    const auto scaled = [ratio](int pixels) {
        return static_cast<int>(std::lround(pixels / ratio));
    };
    return QMargins(scaled(frame->left()), scaled(frame->top()), scaled(frame->right()),
                    scaled(frame->bottom()));
}

bool WindowManagerRuns() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) {
        return true;  // the window system manages the windows itself, or cannot be asked
    }
    // A window manager owns the manager selection of the screen it manages.
    const xcb_atom_t selection = Atom(connection, "WM_S0");
    if (selection == XCB_ATOM_NONE) {
        return true;
    }
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner == nullptr || owner->owner != XCB_WINDOW_NONE;
}

void MapNormallyNextTime(const QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window.windowHandle() == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    // WM_HINTS (ICCCM 4.1.2.4): nine 32-bit fields, the flags first and the initial state third;
    // the flags' bit 1 says that the state is given, 3 is iconic and 1 normal.
    constexpr std::uint32_t kStateHint = 1U << 1;
    constexpr std::uint32_t kIconic = 3;
    constexpr std::uint32_t kNormal = 1;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
        nullptr));
    if (reply == nullptr || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 3 * 4) {
        return;
    }
    const int fields = xcb_get_property_value_length(reply.get()) / 4;
    std::uint32_t hints[9] = {};
    std::memcpy(hints, xcb_get_property_value(reply.get()),
                static_cast<std::size_t>(std::min(fields, 9)) * 4);
    if ((hints[0] & kStateHint) == 0 || hints[2] != kIconic) {
        return;
    }
    hints[2] = kNormal;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, static_cast<std::uint32_t>(std::min(fields, 9)), hints);
    xcb_flush(connection);
}

std::optional<bool> X11KeyDown(std::uint32_t code) {
    xcb_connection_t* connection = X11Connection();
    if (code == 0 || code > 255 || connection == nullptr) {
        return std::nullopt;
    }
    const ReplyPtr<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
    if (keymap == nullptr) {
        return std::nullopt;
    }
    // 256 bits, one a keycode, the lowest bit of each byte first.
    return (keymap->keys[code / 8] >> (code % 8) & 1) != 0;
}

#else

std::optional<bool> X11KeyDown(std::uint32_t /*code*/) {
    return std::nullopt;
}

std::optional<QMargins> WindowManagerFrame(const QWidget&) {
    return std::nullopt;
}

void MapNormallyNextTime(const QWidget& /*window*/) {}

bool WindowManagerRuns() {
    return true;
}

xcb_connection_t* X11Connection() {
    return nullptr;
}

#endif

}  // namespace kelvaro
