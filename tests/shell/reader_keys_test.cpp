// The keypad is the field's unless a screen reader runs, as the desktop's accessibility bus tells,
// whether or not the desktop's accessibility is on for some other tool; a reader's modifier held
// as the game is left holds back no key on the return.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface.h>

#include "reader_keys.h"
#include "screen_reader_status.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

// A mini mine beside the top-left cell, so that opening it opens nothing else.
const std::vector<std::string> kBesideTheCorner = {
    "........",  //
    ".1......",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",
};

class ReaderKeysTest : public ::testing::Test {
protected:
    ReaderKeysTest() {
        // On, as any accessibility tool of the desktop turns it on.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        ScreenReaderStatus::Follow(QDBusConnection(QString()));  // the desktop's bus tells nothing
        w = std::make_unique<Window>();
        w->Activate();
    }
    ~ReaderKeysTest() override {
        w.reset();
        ScreenReaderStatus::Follow(QDBusConnection(QString()));
        ScreenReaderStatus::SetRunning(false);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }

    // What the 2 does to a closed cell, (3, 3) of a new game whose first opening came before:
    // the state it leaves.
    std::uint8_t MarkWith(Qt::KeyboardModifiers modifiers) {
        w->Key(Qt::Key_F2);
        LayMines(*w->Form, kBesideTheCorner);
        w->GoTo(1, 1);
        w->Key(Qt::Key_Space);
        w->GoTo(3, 3);
        w->Key(Qt::Key_2, modifiers);
        return w->Form->Field.StateGrid(3, 3);
    }

    SettingsPlace Settings;
    std::unique_ptr<Window> w;
};

// The 2 marks a mid mine, from the main keyboard always, from the keypad unless a reader runs.
TEST_F(ReaderKeysTest, TheKeypadIsTheFieldsUnlessAReaderRuns) {
    const struct {
        bool readerRuns;
        Qt::KeyboardModifiers modifiers;
        std::uint8_t after;
    } table[] = {
        {false, Qt::KeypadModifier, kMid},
        {false, Qt::NoModifier, kMid},
        {true, Qt::KeypadModifier, kClosed},
        {true, Qt::NoModifier, kMid},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.readerRuns << " " << row.modifiers);
        ScreenReaderStatus::SetRunning(row.readerRuns);
        EXPECT_EQ(MarkWith(row.modifiers), row.after);
    }
}

// A screen reader's modifier held as the game loses the keyboard to another program: its release
// goes there, and the field's keys are the game's again once it is back. Each main window follows
// the modifier on its own: a press that the one before saw holds nothing back in the next.
TEST_F(ReaderKeysTest, AModifierHeldAsTheGameIsLeftHoldsBackNoKeyOnTheReturn) {
    ScreenReaderStatus::SetRunning(true);
    for (const Qt::Key modifier : {Qt::Key_Insert, Qt::Key_CapsLock}) {
        SCOPED_TRACE(modifier);
        w->Key(Qt::Key_F2);
        LayMines(*w->Form, kBesideTheCorner);
        w->GoTo(1, 1);
        QTest::keyPress(w->Handle(), modifier);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
        QWindowSystemInterface::handleFocusWindowChanged(nullptr, Qt::ActiveWindowFocusReason);
#else
        QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
#endif
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }));
        w->Activate();
        w->Key(Qt::Key_Space);
        EXPECT_EQ(w->Form->Field.StateGrid(1, 1), kOpened) << "the first key back was held back";
    }

    QTest::keyPress(w->Handle(), Qt::Key_Insert);  // and no release
    w = std::make_unique<Window>();
    w->Activate();
    LayMines(*w->Form, kBesideTheCorner);
    w->Key(Qt::Key_Space);
    EXPECT_EQ(w->Form->Field.StateGrid(1, 1), kOpened)
        << "the window before held the modifier for this one";
}

// The accessibility bus of a desktop, as far as the game asks of it: the status of its screen
// reader, told as it changes.
class FakeStatus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool ScreenReaderEnabled READ ScreenReaderEnabled)
public:
    FakeStatus(QObject* parent, QDBusConnection bus) : QDBusAbstractAdaptor(parent), Bus(bus) {}

    bool ScreenReaderEnabled() const { return Enabled; }

    void Set(bool enabled) {
        Enabled = enabled;
        QDBusMessage changed = QDBusMessage::createSignal(
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.a11y.Status")
                << QVariantMap{{QStringLiteral("ScreenReaderEnabled"), enabled}} << QStringList();
        EXPECT_TRUE(Bus.send(changed));
    }

    bool Enabled = false;

private:
    QDBusConnection Bus;
};

// A session bus of the test's own, left when it goes.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        Daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address")});
        while (Daemon.waitForReadyRead(5000) && !Daemon.canReadLine()) {
        }
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : Connections) {
            QDBusConnection::disconnectFromBus(name);
        }
        Daemon.kill();
        Daemon.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QDBusConnection Connect(const QString& name) {
        Connections << name;
        return QDBusConnection::connectToBus(Address, name);
    }

    QString Address;

private:
    QProcess Daemon;
    QStringList Connections;
};

// A reader that starts and stops while the game runs: the keypad follows it, as the bus tells.
TEST_F(ReaderKeysTest, TheKeypadFollowsAReaderThatStartsAndStops) {
    PrivateBus bus;
    if (bus.Address.isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon to run a session bus";
    }
    QDBusConnection desktop = bus.Connect(QStringLiteral("desktop"));
    ASSERT_TRUE(desktop.isConnected());
    QObject accessibility;
    auto* status = new FakeStatus(&accessibility, desktop);
    status->Enabled = true;  // a reader runs already as the game starts
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/a11y/bus"), &accessibility));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.a11y.Bus")));

    QDBusConnection game = bus.Connect(QStringLiteral("game"));
    ASSERT_TRUE(game.isConnected());
    ScreenReaderStatus::Follow(game);
    ASSERT_TRUE(QTest::qWaitFor([] { return ScreenReaderStatus::Running(); }))
        << "the running reader was not asked for";
    EXPECT_EQ(MarkWith(Qt::KeypadModifier), kClosed);

    const struct {
        bool readerRuns;
        std::uint8_t after;
    } table[] = {{false, kMid}, {true, kClosed}, {false, kMid}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.readerRuns);
        status->Set(row.readerRuns);
        EXPECT_TRUE(
            QTest::qWaitFor([&row] { return ScreenReaderStatus::Running() == row.readerRuns; }));
        EXPECT_EQ(MarkWith(Qt::KeypadModifier), row.after);
    }

    // The accessibility bus leaving takes its reader with it.
    status->Set(true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ScreenReaderStatus::Running(); }));
    ASSERT_TRUE(desktop.unregisterService(QStringLiteral("org.a11y.Bus")));
    EXPECT_TRUE(QTest::qWaitFor([] { return !ScreenReaderStatus::Running(); }));
    EXPECT_EQ(MarkWith(Qt::KeypadModifier), kMid);
    ScreenReaderStatus::Follow(QDBusConnection(QString()));
}

}  // namespace
}  // namespace kelvaro::test

#include "reader_keys_test.moc"
