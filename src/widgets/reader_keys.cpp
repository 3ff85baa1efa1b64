// The keys a screen reader keeps for its own commands, and whether one runs.
#include "reader_keys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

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

// Where the desktop tells whether a screen reader runs.
const QString kA11yService = QStringLiteral("org.a11y.Bus");
const QString kA11yPath = QStringLiteral("/org/a11y/bus");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kReaderProperty = QStringLiteral("ScreenReaderEnabled");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

bool readerRuns = false;  // a screen reader runs, as last told

// Follows ScreenReaderEnabled on one bus: asks for it without waiting, takes its changes, asks
// again when the accessibility bus comes, and takes no reader when it goes.
class StatusFollower : public QObject {
    Q_OBJECT
public:
    explicit StatusFollower(const QDBusConnection& bus)
        : Bus(bus), Owner(kA11yService, bus, QDBusServiceWatcher::WatchForOwnerChange) {
        readerRuns = false;
        if (!Bus.isConnected()) {
            return;
        }
        // From any sender, so that connecting asks the bus nothing while the game starts; the
        // interface named in the signal picks out the status.
        Bus.connect(QString(), kA11yPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                    this, SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
        connect(&Owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString& /*service*/, const QString& /*before*/, const QString& now) {
                    if (now.isEmpty()) {
                        readerRuns = false;
                    } else {
                        Ask();
                    }
                });
        Ask();
    }
    ~StatusFollower() override {
        if (Bus.isConnected()) {
            Bus.disconnect(QString(), kA11yPath, kPropertiesInterface,
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }

private Q_SLOTS:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated) {
        if (interface != kStatusInterface) {
            return;
        }
        if (const auto told = changed.constFind(kReaderProperty); told != changed.constEnd()) {
            readerRuns = told->toBool();
        } else if (invalidated.contains(kReaderProperty)) {
            Ask();
        }
    }

private:
    void Ask() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kA11yService, kA11yPath, kPropertiesInterface, QStringLiteral("Get"));
        get << kStatusInterface << kReaderProperty;
        // Only asked of a bus that runs: where none does, D-Bus would start one for the
        // question, and a desktop without accessibility would get it from the game.
        get.setAutoStartService(false);
        auto* call = new QDBusPendingCallWatcher(Bus.asyncCall(get), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<QDBusVariant> reply = *done;
            // No accessibility bus, or one that does not know: no reader.
            readerRuns = !reply.isError() && reply.value().variant().toBool();
            done->deleteLater();
        });
    }

    QDBusConnection Bus;
    QDBusServiceWatcher Owner;
};

QPointer<StatusFollower> follower;  // the bus followed; none before the first

}  // namespace

bool ScreenReaderKey(const QKeyEvent& event) {
    return ScreenReaderStatus::Running() &&
           (event.modifiers().testFlag(Qt::KeypadModifier) || ReaderModifier::HoldsKey());
}

namespace ScreenReaderStatus {

bool Running() {
    return readerRuns;
}

void SetRunning(bool running) {
    readerRuns = running;
}

void FollowSessionBus() {
    static bool asked = false;
    if (!asked && follower == nullptr) {
        asked = true;
        Follow(QDBusConnection::sessionBus());
    }
}

void Follow(const QDBusConnection& bus) {
    delete follower;
    follower = new StatusFollower(bus);
    if (QCoreApplication::instance() != nullptr) {
        follower->setParent(QCoreApplication::instance());
    }
}

}  // namespace ScreenReaderStatus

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

#include "reader_keys.moc"
