// The keys a screen reader keeps for its own commands.
#include "reader_keys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>

namespace kelvaro {

namespace {

bool held = false;  // a reader's modifier is down, as last seen

bool IsReaderModifier(int key) {
    return key == Qt::Key_Insert || key == Qt::Key_CapsLock;
}

}  // namespace

bool ScreenReaderKey(Qt::KeyboardModifiers modifiers, bool readerModifierHeld) {
    return modifiers.testFlag(Qt::KeypadModifier) || readerModifierHeld;
}

bool ScreenReaderKey(const QKeyEvent& event) {
    return QAccessible::isActive() && ScreenReaderKey(event.modifiers(), ReaderModifier::Held());
}

void ReaderModifier::Install() {
    static ReaderModifier* installed = nullptr;
    if (installed == nullptr && QCoreApplication::instance() != nullptr) {
        installed = new ReaderModifier(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
}

bool ReaderModifier::Held() {
    return held;
}

bool ReaderModifier::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // A held key repeats as releases and presses; only the last release lets it go.
            if (IsReaderModifier(key->key()) && !key->isAutoRepeat()) {
                held = event->type() == QEvent::KeyPress;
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
