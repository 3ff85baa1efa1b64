// The keys a screen reader keeps for its own commands.
#include "reader_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdint>
#include <optional>

#include "screen_reader_status.h"
#include "x11_server.h"

namespace kelvaro {

namespace {

bool held = false;           // a reader's modifier is down, as last seen
std::uint32_t heldCode = 0;  // its native key code as pressed (X11's keycode); 0 when unknown

bool IsReaderModifier(int key) {
    return key == Qt::Key_Insert || key == Qt::Key_CapsLock;
}

}  // namespace

bool ScreenReaderKey(const QKeyEvent& event) {
    return ScreenReaderStatus::Running() &&
           (event.modifiers().testFlag(Qt::KeypadModifier) || ReaderModifier::HoldsKey());
}

void ReaderModifier::Install() {
    static ReaderModifier* installed = nullptr;
    if (installed == nullptr && QCoreApplication::instance() != nullptr) {
        installed = new ReaderModifier(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
    ScreenReaderStatus::FollowSessionBus();
}

bool ReaderModifier::HoldsKey() {
    if (!held) {
        return false;
    }
    const std::optional<bool> down = X11KeyDown(heldCode);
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
