// The keys a screen reader keeps for its own commands.
#include "reader_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <optional>

#include "screen_reader_status.h"
#include "x11_server.h"

namespace kelvaro {

namespace {

bool IsReaderModifier(int key) {
    return key == Qt::Key_Insert || key == Qt::Key_CapsLock;
}

}  // namespace

bool ScreenReaderKey(const QKeyEvent& event, ReaderModifier& modifier) {
    return ScreenReaderStatus::Running() &&
           (event.modifiers().testFlag(Qt::KeypadModifier) || modifier.HoldsKey());
}

ReaderModifier::ReaderModifier() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

ReaderModifier::~ReaderModifier() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool ReaderModifier::HoldsKey() {
    if (!Held) {
        return false;
    }
    const std::optional<bool> down = X11KeyDown(HeldCode);
    // Where nobody can tell, the modifier holds back this key only: a release the reader kept
    // for itself must not leave the field deaf.
    Held = down.value_or(false);
    return down.value_or(true);
}

bool ReaderModifier::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // A held key repeats as releases and presses; only the last release lets it go.
            if (IsReaderModifier(key->key()) && !key->isAutoRepeat()) {
                Held = event->type() == QEvent::KeyPress;
                HeldCode = key->nativeScanCode();
            }
            break;
        }
        case QEvent::ApplicationDeactivate:
            Held = false;  // its release goes elsewhere
            break;
        default:
            break;
    }
    return false;
}

}  // namespace kelvaro
