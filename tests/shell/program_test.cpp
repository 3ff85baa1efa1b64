// The program's start: its command line, read here and by the built game with no display, the
// data folder it is sent to, and the main window's first frame.
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <utility>

#include "command_line.h"
#include "guarded_application.h"
#include "main_form.h"
#include "play.h"
#include "random.h"
#include "shell_support.h"

namespace kelvaro {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ReadsTheGamesOptionsAndLetsQtsOwnThrough) {
    const struct {
        QStringList arguments;  // after the program's name
        Action what;
        bool dataFolder;
        bool displayNamed;
    } table[] = {
        {{}, Action::Run, false, false},
        {{"--data-folder"}, Action::Run, true, false},
        {{"--data-folder", "--data-folder"}, Action::Run, true, false},
        {{"--help"}, Action::ShowHelp, false, false},
        {{"-h", "--data-folder"}, Action::ShowHelp, true, false},
        {{"--version"}, Action::ShowVersion, false, false},
        {{"-v"}, Action::ShowVersion, false, false},
        {{"--version", "--help"}, Action::ShowHelp, false, false},
        // What the game does not know, before anything else.
        {{"--bogus"}, Action::Fail, false, false},
        {{"-x"}, Action::Fail, false, false},
        {{"-hv"}, Action::Fail, false, false},
        {{"--help", "--bogus"}, Action::Fail, false, false},
        {{"--version", "-x"}, Action::Fail, false, false},
        {{"Hiscore.dat"}, Action::Fail, false, false},
        {{"--data-folder=/tmp"}, Action::Fail, true, false},
        {{"-style"}, Action::Fail, false, false},  // Qt's own option without its value
        // Qt's own options, with their values, one dash or two.
        {{"-platform", "offscreen"}, Action::Run, false, true},
        {{"--platform", "xcb", "--data-folder"}, Action::Run, true, true},
        {{"-display", ":1"}, Action::Run, false, true},
        {{"-style=fusion", "-reverse", "--help"}, Action::ShowHelp, false, false},
        {{"-style", "fusion", "-stylesheet", "game.qss", "-stylesheet=dark.qss"},
         Action::Run,
         false,
         false},
        {{"-qwindowgeometry", "300x200+0+0", "-qwindowtitle", "Mines", "-qwindowicon", "m.png"},
         Action::Run,
         false,
         false},
        {{"-geometry", "300x200", "-title", "Mines", "-icon", "m.png", "-name", "mines"},
         Action::Run,
         false,
         false},
        {{"-session", "10ab_cd", "-platformtheme", "gtk3", "-platformpluginpath", "/opt/qt"},
         Action::Run,
         false,
         false},
        {{"-plugin", "evdevkeyboard", "-visual", "0x21", "-qmljsdebugger=port:1234"},
         Action::Run,
         false,
         false},
        {{"-testability", "-widgetcount", "-nograb", "-dograb", "-qdevel", "-qdebug"},
         Action::Run,
         false,
         false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = ReadCommandLine(QStringList{"kelvaro"} + row.arguments);
        EXPECT_EQ(line.What, row.what) << line.Text.toStdString();
        if (row.what != Action::Fail) {
            EXPECT_EQ(line.DataFolder, row.dataFolder);
            EXPECT_EQ(line.DisplayNamed, row.displayNamed);
        }
    }
}

TEST(CommandLineTest, TellsTheHelpTheVersionAndTheMistake) {
    const CommandLine help = ReadCommandLine({"kelvaro", "--help"});
    EXPECT_TRUE(help.Text.startsWith("Usage: kelvaro [options]\n")) << help.Text.toStdString();
    for (const char* option : {"-h, --help", "-v, --version", "--data-folder", "-platform"}) {
        EXPECT_TRUE(help.Text.contains(QLatin1String(option))) << option;
    }
    EXPECT_EQ(ReadCommandLine({"kelvaro", "-v"}).Text, "kelvaro " KELVARO_PROJECT_VERSION "\n");

    const struct {
        QStringList arguments;
        const char* said;
    } mistakes[] = {
        {{"kelvaro", "--bogus"}, "kelvaro: Unknown option 'bogus'.\n"},
        {{"kelvaro", "-x", "--help"}, "kelvaro: Unknown option 'x'.\n"},
        {{"kelvaro", "records"}, "kelvaro: Unexpected argument 'records'.\n"},
    };
    for (const auto& mistake : mistakes) {
        const QString text = ReadCommandLine(mistake.arguments).Text;
        EXPECT_TRUE(text.startsWith(QLatin1String(mistake.said))) << text.toStdString();
        EXPECT_TRUE(text.contains("\nUsage: kelvaro [options]\n")) << text.toStdString();
    }
}

// While it lives, the environment variables the display is named by are the test's.
class DisplayEnvironment {
public:
    DisplayEnvironment() {
        for (const char* name : kNames) {
            if (qEnvironmentVariableIsSet(name)) {
                Kept.insert(name, qgetenv(name));
            }
            qunsetenv(name);
        }
    }
    ~DisplayEnvironment() {
        for (const char* name : kNames) {
            if (Kept.contains(name)) {
                qputenv(name, Kept.value(name));
            } else {
                qunsetenv(name);
            }
        }
    }
    DisplayEnvironment(const DisplayEnvironment&) = delete;
    DisplayEnvironment& operator=(const DisplayEnvironment&) = delete;

    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

private:
    QHash<QByteArray, QByteArray> Kept;
};

TEST(CommandLineTest, ADisplayIsNamedByTheEnvironmentOrByQtsOptions) {
    const struct {
        const char* variable;  // set to value, or none
        const char* value;
        QStringList arguments;
        bool named;
    } table[] = {
        {nullptr, nullptr, {}, false},
        {"DISPLAY", ":0", {}, true},
        {"DISPLAY", "", {}, false},
        {"WAYLAND_DISPLAY", "wayland-0", {}, true},
        {"WAYLAND_DISPLAY", "", {}, false},
        {"QT_QPA_PLATFORM", "offscreen", {}, true},
        {nullptr, nullptr, {"-platform", "offscreen"}, true},
        {nullptr, nullptr, {"-display", ":1"}, true},
        {nullptr, nullptr, {"-style", "fusion"}, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << (row.variable ? row.variable : "nothing") << "="
                                        << (row.value ? row.value : "") << " "
                                        << row.arguments.join(QLatin1Char(' ')).toStdString());
        const DisplayEnvironment environment;
        if (row.variable != nullptr) {
            qputenv(row.variable, row.value);
        }
        EXPECT_EQ(DisplayNamed(ReadCommandLine(QStringList{"kelvaro"} + row.arguments)), row.named);
    }
}

// The built game, run as a player runs it from a terminal: no display in its environment unless
// asked for, a home and a current folder of its own.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        for (const char* folder : {"home", "config", "data", "play"}) {
            QDir(Scratch.path()).mkdir(QLatin1String(folder));
        }
        for (const char* name : DisplayEnvironment::kNames) {
            Environment.remove(QLatin1String(name));
        }
        // Nor a session bus: whatever the game asks there is not this test's.
        Environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        Environment.remove(QStringLiteral("XDG_DATA_HOME"));
        Environment.insert(QStringLiteral("HOME"), Path("home"));
        Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        Game.setWorkingDirectory(Path("play"));
    }
    ~ProgramTest() override {
        if (Game.state() != QProcess::NotRunning) {
            Game.kill();
            Game.waitForFinished();
        }
    }

    QString Path(const char* name) const { return QDir(Scratch.path()).filePath(name); }

    void Start(const QStringList& arguments) {
        Game.setProcessEnvironment(Environment);
        Game.start(QStringLiteral(KELVARO_PROGRAM), arguments);
        ASSERT_TRUE(Game.waitForStarted());
    }

    // Runs the game to its end, which comes at once for what it is asked here; one that keeps
    // running is ended after a generous while and fails the test.
    void RunToTheEnd(const QStringList& arguments) {
        Start(arguments);
        if (!Game.waitForFinished(kGenerousMs)) {
            Game.kill();
            Game.waitForFinished();
            ADD_FAILURE() << "the game started";
        }
        Out = QString::fromLocal8Bit(Game.readAllStandardOutput());
        Err = QString::fromLocal8Bit(Game.readAllStandardError());
    }

    // Starts the game on Qt's offscreen platform, named on its command line alone, and waits
    // until its application is made: the platform's plugin, loaded as the application is made,
    // is logged once it is. False when the game ended before that.
    bool StartOffscreen(const QStringList& arguments) {
        Environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
        Start(QStringList{"-platform", "offscreen"} + arguments);
        const bool made = QTest::qWaitFor(
            [this] {
                Err += QString::fromLocal8Bit(Game.readAllStandardError());
                return Err.contains(QLatin1String("libqoffscreen")) ||
                       Game.state() == QProcess::NotRunning;
            },
            kGenerousMs);
        return made && Game.state() == QProcess::Running;
    }

    // The running game's current folder, where it reads and writes its records file.
    QString CurrentFolder() const {
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(Game.processId()));
    }

    static constexpr int kGenerousMs = 30000;

    QTemporaryDir Scratch;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    QProcess Game;
    QString Out;
    QString Err;
};

// The help, the version and a mistyped option need no display, and start no game with one.
TEST_F(ProgramTest, HelpVersionAndAnUnknownOptionAnswerAndEndWithOrWithoutADisplay) {
    const struct {
        QStringList arguments;
        int status;
        const char* out;  // what the standard output starts with
        const char* err;  // and the standard error
    } table[] = {
        {{"--help"}, 0, "Usage: kelvaro [options]\n", ""},
        {{"-h"}, 0, "Usage: kelvaro [options]\n", ""},
        {{"--version"}, 0, "kelvaro " KELVARO_PROJECT_VERSION "\n", ""},
        {{"--bogus"}, kBadUsage, "", "kelvaro: Unknown option 'bogus'.\nUsage: kelvaro"},
        {{"-x"}, kBadUsage, "", "kelvaro: Unknown option 'x'.\nUsage: kelvaro"},
    };
    for (const bool display : {false, true}) {
        if (display) {
            // A display Qt can always reach.
            Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        for (const auto& row : table) {
            SCOPED_TRACE(testing::Message() << (display ? "with" : "without") << " a display: "
                                            << row.arguments.join(' ').toStdString());
            RunToTheEnd(row.arguments);
            EXPECT_EQ(Game.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(Game.exitCode(), row.status);
            // Each says what it is asked on its own stream, and nothing else anywhere.
            for (const auto& [got, wanted] : {std::pair{&Out, row.out}, std::pair{&Err, row.err}}) {
                if (*wanted == '\0') {
                    EXPECT_TRUE(got->isEmpty()) << got->toStdString();
                } else {
                    EXPECT_TRUE(got->startsWith(QLatin1String(wanted))) << got->toStdString();
                }
            }
        }
    }
}

// Qt's own options reach Qt: the platform named on the command line alone is a display to show
// the game on.
TEST_F(ProgramTest, QtsPlatformOptionStartsTheGameWithoutADisplayInTheEnvironment) {
    EXPECT_TRUE(StartOffscreen({"-style", "fusion"})) << Err.toStdString();
    EXPECT_FALSE(Err.contains(QLatin1String("no display"))) << Err.toStdString();
}

// The desktop menu's option: the game plays in the data folder, made as it starts; without the
// option, or with a data folder that cannot be made, in the folder it was started in, the latter
// said.
TEST_F(ProgramTest, TheDataFolderOptionPlaysInTheDataFolder) {
    QFile(Path("file")).open(QIODevice::WriteOnly);
    const struct {
        const char* what;
        QStringList arguments;
        const char* dataHome;  // XDG_DATA_HOME within the scratch folder; none without
        bool hasHome;
        const char* playsIn;  // within the scratch folder
        const char* said;     // on the standard error, after "kelvaro: cannot keep the records in "
    } table[] = {
        {"the data home", {"--data-folder"}, "data", true, "data/Kelvaro", nullptr},
        {"the home", {"--data-folder"}, nullptr, true, "home/.local/share/Kelvaro", nullptr},
        {"no option", {}, "data", true, "play", nullptr},
        {"no home",
         {"--data-folder"},
         nullptr,
         false,
         "play",
         "the data folder (neither XDG_DATA_HOME nor HOME names an absolute folder); keeping "
         "them here"},
        {"a file for a data home", {"--data-folder"}, "file", true, "play", "/file/Kelvaro ("},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        Environment.remove(QStringLiteral("XDG_DATA_HOME"));
        if (row.dataHome != nullptr) {
            Environment.insert(QStringLiteral("XDG_DATA_HOME"), Path(row.dataHome));
        }
        Environment.insert(QStringLiteral("HOME"), Path("home"));
        if (!row.hasHome) {
            Environment.remove(QStringLiteral("HOME"));
        }
        Err.clear();
        ASSERT_TRUE(StartOffscreen(row.arguments)) << Err.toStdString();
        EXPECT_EQ(CurrentFolder(), QDir(Path(row.playsIn)).canonicalPath());
        const bool said = Err.contains(QLatin1String("kelvaro: cannot keep the records in "));
        EXPECT_EQ(said, row.said != nullptr) << Err.toStdString();
        if (row.said != nullptr) {
            EXPECT_TRUE(Err.contains(QLatin1String(row.said))) << Err.toStdString();
        }
        Game.kill();
        Game.waitForFinished();
    }
}

// Counts the frames it paints and the presses it is given.
class CountingWindow : public QWidget {
public:
    int Paints = 0;
    int Presses = 0;

protected:
    void paintEvent(QPaintEvent* /*event*/) override { ++Paints; }
    void mousePressEvent(QMouseEvent* /*event*/) override { ++Presses; }
};

// The shown window's first frame is waited for, a click on its way held until the game is made.
TEST(FirstFrameTest, WaitsForTheFirstFrameAndHoldsTheInput) {
    CountingWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_EQ(window.Paints, 0) << "painted before its first frame was waited for";
    const QPointF at(20, 20);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window.windowHandle(), at, window.windowHandle()->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, QEvent::MouseButtonPress);
    QElapsedTimer took;
    took.start();
    ShowFirstFrame(window, std::chrono::seconds(20));
    EXPECT_GE(window.Paints, 1) << "the wait ended before the first frame";
    EXPECT_LT(took.elapsed(), 10000) << "the wait went on after the first frame";
    EXPECT_EQ(window.Presses, 0) << "the click was taken before the rest of the game was made";
    QWindowSystemInterface::flushWindowSystemEvents();
    EXPECT_EQ(window.Presses, 1) << "the click held back was lost";
}

// A window that never paints holds the game back no longer than the wait.
TEST(FirstFrameTest, AWindowThatNeverPaintsIsNotWaitedForPastTheWait) {
    CountingWindow window;  // never shown, so never painted
    // Should the wait not end, showing the window after a generous while ends it, and the test
    // fails.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, &window, [&window] { window.show(); });
    rescue.start(30000);
    ShowFirstFrame(window, std::chrono::milliseconds(1));
    EXPECT_EQ(window.Paints, 0);
}

// Throws from its handler of every user event, as a handler the game did not foresee failing.
class FailingHandler : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        throw std::runtime_error("no room for the field");
    }
};

// While it lives, the application's ways with errors and its clock are the test's to change.
class KeptApplication {
public:
    KeptApplication()
        : App(*static_cast<GuardedApplication*>(QCoreApplication::instance())),
          ShowError(App.ShowError),
          Recover(App.Recover),
          CloseForGood(App.CloseForGood),
          Now(App.Now) {}
    ~KeptApplication() {
        App.ShowError = ShowError;
        App.Recover = Recover;
        App.CloseForGood = CloseForGood;
        App.Now = Now;
        QCoreApplication::removePostedEvents(nullptr, QEvent::Quit);  // the last window's close
    }
    KeptApplication(const KeptApplication&) = delete;
    KeptApplication& operator=(const KeptApplication&) = delete;

    GuardedApplication& App;

private:
    std::function<void(const QString&)> ShowError;
    std::function<void()> Recover;
    std::function<void()> CloseForGood;
    std::function<std::chrono::milliseconds()> Now;
};

// Sees the main window's first paint, and whether its other windows were made by then.
class MainWindowsFirstPaint : public QObject {
public:
    MainWindowsFirstPaint() { QCoreApplication::instance()->installEventFilter(this); }
    ~MainWindowsFirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool Seen = false;
    bool OthersMade = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (const auto* form = qobject_cast<TMainForm*>(watched);
            form != nullptr && event->type() == QEvent::Paint && !Seen) {
            Seen = true;
            OthersMade = form->RecordsForm != nullptr;
        }
        return false;
    }
};

// The game played as the program plays it, in the tests' own application: the main window's first
// frame before the other windows are made; an error told over the main window, and the same error
// again right after its new game closing the window, its settings written, and ending the loop
// with a failure.
TEST(PlayTheGameTest, TheFirstFrameComesFirstAndARecurringErrorEndsTheGame) {
    const test::SettingsPlace settings;
    KeptApplication kept;
    kept.App.Now = [] { return std::chrono::milliseconds(0); };  // each error right after the last
    const MainWindowsFirstPaint paint;
    FailingHandler handler;
    QStringList told;
    static constexpr int kStillOpen = 99;  // the loop's status when the test had to end it

    // Once the loop runs, every window made: the main window's errors caught rather than shown in
    // a message box, a choice made that only the close writes to the settings, then an error and,
    // once the game recovered from it, the same again.
    QTimer play;
    QObject::connect(&play, &QTimer::timeout, [&play, &handler, &told] {
        TMainForm* form = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            form = form != nullptr ? form : qobject_cast<TMainForm*>(window);
        }
        if (form == nullptr || form->RecordsForm == nullptr) {
            return;
        }
        play.stop();
        form->ProfyItemClick();
        form->ShowError = [&handler, &told](const QString& text) {
            told << text;
            QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        };
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    });
    play.start(0);
    // Should the game stay open, its loop is ended after a generous while.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] { QCoreApplication::exit(kStillOpen); });
    rescue.start(30000);

    SeededRandom random(20260517);
    EXPECT_EQ(PlayTheGame(kept.App, random), EXIT_FAILURE);
    EXPECT_EQ(told, QStringList{QStringLiteral("Ошибка: no room for the field")});
    EXPECT_TRUE(paint.Seen);
    EXPECT_FALSE(paint.OthersMade) << "the other windows were made before the main window's first "
                                      "frame";
    EXPECT_EQ(QSettings().value(QStringLiteral("Mode")).toInt(), kProfyMode)
        << "the settings were not written";
}

}  // namespace
}  // namespace kelvaro
