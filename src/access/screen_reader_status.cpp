// Whether a screen reader runs on the desktop, as its accessibility bus tells.
#include "screen_reader_status.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace kelvaro {

namespace {

// Where the desktop tells whether a screen reader runs.
const QString kA11yService = QStringLiteral("org.a11y.Bus");
const QString kA11yPath = QStringLiteral("/org/a11y/bus");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kReaderProperty = QStringLiteral("ScreenReaderEnabled");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Whether a screen reader runs, as last told; empty while the bus followed has not answered.
std::optional<bool> readerRuns;

// Follows ScreenReaderEnabled on one bus: asks for it without waiting, takes its changes, asks
// again when the accessibility bus comes, and takes no reader when it goes.
class StatusFollower : public QObject {
    Q_OBJECT
public:
    explicit StatusFollower(const QDBusConnection& bus)
        : Bus(bus), Owner(kA11yService, bus, QDBusServiceWatcher::WatchForOwnerChange) {
        if (!Bus.isConnected()) {
            readerRuns = false;  // nobody to tell of one
            return;
        }
        readerRuns.reset();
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

namespace ScreenReaderStatus {

bool Running() {
    return readerRuns.value_or(false);
}

bool Known() {
    return readerRuns.has_value();
}

void SetRunning(bool running) {
    readerRuns = running;
}

void Forget() {
    readerRuns.reset();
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

}  // namespace kelvaro

#include "screen_reader_status.moc"
