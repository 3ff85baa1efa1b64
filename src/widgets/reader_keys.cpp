// The keys a screen reader keeps for its own commands.
#include "reader_keys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdint>
#include <optional>

#include "window_frame.h"

#ifdef KELVARO_X11_FRAMES
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace kelvaro {

namespace {

bool held = false;           // a reader's modifier is down, as last seen
std::uint32_t heldCode = 0;  // its native key code as pressed (X11's keycode); 0 when unknown

bool IsReaderModifier(int key) {
    return key == Qt::Key_Insert || key == Qt::Key_CapsLock;
}

// Whether the X server has the key of this keycode down now; nothing where it cannot be asked
// (another platform, no keycode).
std::optional<bool> KeyDownOnServer(std::uint32_t code) {
#ifdef KELVARO_X11_FRAMES
    xcb_connection_t* connection = X11Connection();
    if (code == 0 || code > 255 || connection == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    if (keymap == nullptr) {
        return std::nullopt;
    }
    // 256 bits, one a keycode, the lowest bit of each byte first.
    return (keymap->keys[code / 8] >> (code % 8) & 1) != 0;
#else
    (void)code;
    return std::nullopt;
#endif
}

}  // namespace

bool ScreenReaderKey(const QKeyEvent& event) {
    return QAccessible::isActive() &&
           (event.modifiers().testFlag(Qt::KeypadModifier) || ReaderModifier::HoldsKey());
}

void ReaderModifier::Install() {
    static ReaderModifier* installed = nullptr;
    if (installed == nullptr && QCoreApplication::instance() != nullptr) {
        installed = new ReaderModifier(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
}

bool ReaderModifier::HoldsKey() {
    if (!held) {
        return false;
    }
    const std::optional<bool> down = KeyDownOnServer(heldCode);
    // Where nobody can tell, the modifier holds back this key only: a release the reader kept
    // for itself must not leave the field deaf.
    held = down.value_or(false);
    return down.value_or(true);
}

bool ReaderModifier::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // A held key repeats as releases and presses; only the last release lets it go.
            if (IsReaderModifier(key->key()) && !key->isAutoRepeat()) {
                held = event->type() == QEvent::KeyPress;
                heldCode = key->nativeScanCode();
            }
            break;
        }
        case QEvent::ApplicationDeactivate:
            held = false;  // its release goes elsewhere
            break;
        default:
            break;
    }
    return false;
}

}  // namespace kelvaro
