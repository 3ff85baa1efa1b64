// A virtual X server with a window manager on it, started by a test program for itself.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <iostream>
#include <memory>

namespace kelvaro::test {

inline void Pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

// The end of a log, for a failure message.
inline QString Tail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(2000));
}

// Every program started here dies with the test, even when the test itself is killed.
inline void DieWithTheTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A program that runs while the test plays; stopped when it goes out of scope.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
          const QString& workDir, const QString& log) {
        DieWithTheTest(Process);
        Process.setProgram(program);
        Process.setArguments(arguments);
        Process.setProcessEnvironment(env);
        Process.setWorkingDirectory(workDir);
        Process.setStandardErrorFile(log);
        Process.start();
        Process.waitForStarted(5000);
    }
    ~Child() {
        if (Process.state() == QProcess::NotRunning) {
            return;
        }
        Process.terminate();
        if (!Process.waitForFinished(3000)) {
            Process.kill();
            Process.waitForFinished(3000);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Running() const { return Process.state() == QProcess::Running; }

    QProcess Process;
};

// Xvfb with one screen and openbox on it, in a folder of the test's own that also serves as the
// programs' home.
class XSession {
public:
    XSession() = default;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    ~XSession() { Stop(); }

    // Finds a program, or says which package brings it.
    static QString Tool(const char* name, const char* package) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (path.isEmpty()) {
            ADD_FAILURE() << name << " is missing: it comes with the package " << package;
        }
        return path;
    }

    // The server on the first free display of the range, with a screen of the given size, and
    // the window manager, waited for until it manages windows.
    testing::AssertionResult Start(const QString& xvfb, const QString& openbox,
                                   const QString& touch, QSize screen) {
        if (!Home.isValid()) {
            return testing::AssertionFailure() << "no temporary folder";
        }
        MakeEnvironment();
        if (auto started = StartServer(xvfb, screen); !started) {
            return started;
        }
        return StartWindowManager(openbox, touch);
    }

    // The window manager first, the server last; the ends of their logs when asked.
    void Stop(bool showLogs = false) {
        WindowManager.reset();
        Server.reset();
        if (showLogs) {
            for (const QString& log : {WindowManagerLog, ServerLog}) {
                if (const QString tail = Tail(log); !tail.isEmpty()) {
                    std::cout << "--- " << log.toStdString() << ":\n" << tail.toStdString() << '\n';
                }
            }
        }
    }

    QTemporaryDir Home;
    QProcessEnvironment Env;  // for the programs that run in the session
    QString Display;
    QString ServerLog;
    QString WindowManagerLog;

private:
    static constexpr int kServerFirst = 71;  // displays tried for the server
    static constexpr int kServerLast = 89;

    // Nothing of the developer's desktop reaches the programs started here.
    void MakeEnvironment() {
        Env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS",
              "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
              "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_STYLE_OVERRIDE",
              "QT_QPA_PLATFORMTHEME"}) {
            Env.remove(QString::fromLatin1(name));
        }
        QDir home(Home.path());
        home.mkpath(QStringLiteral("config"));
        home.mkpath(QStringLiteral("cache"));
        home.mkpath(QStringLiteral("runtime"));
        home.mkpath(QStringLiteral("play"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Env.insert(QStringLiteral("HOME"), Home.path());
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        Env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    testing::AssertionResult StartServer(const QString& xvfb, QSize screen) {
        const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
        for (int n = kServerFirst; n <= kServerLast; ++n) {
            ServerLog = Home.filePath(QStringLiteral("xvfb-%1.log").arg(n));
            // -displayfd: the server writes the display's number once it takes clients.
            auto server = std::make_unique<Child>(
                xvfb,
                QStringList{QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            size, QStringLiteral("-displayfd"), QStringLiteral("1")},
                Env, Home.path(), ServerLog);
            QElapsedTimer waited;
            waited.start();
            while (server->Running() && !server->Process.canReadLine() &&
                   waited.elapsed() < 10000) {
                server->Process.waitForReadyRead(100);
            }
            if (server->Process.canReadLine()) {
                const QString number = QString::fromLatin1(server->Process.readLine()).trimmed();
                Server = std::move(server);
                Display = QStringLiteral(":") + number;
                Env.insert(QStringLiteral("DISPLAY"), Display);
                return testing::AssertionSuccess();
            }
            // Taken by another server, or it could not start: the next one.
        }
        return testing::AssertionFailure() << "no X server could start on :" << kServerFirst
                                           << " to :" << kServerLast << "; the last one said:\n"
                                           << Tail(ServerLog).toStdString();
    }

    testing::AssertionResult StartWindowManager(const QString& openbox, const QString& touch) {
        const QString ready = Home.filePath(QStringLiteral("wm-ready"));
        WindowManagerLog = Home.filePath(QStringLiteral("openbox.log"));
        WindowManager = std::make_unique<Child>(
            openbox,
            QStringList{QStringLiteral("--startup"), QStringLiteral("'%1' '%2'").arg(touch, ready)},
            Env, Home.path(), WindowManagerLog);
        QElapsedTimer waited;
        waited.start();
        while (WindowManager->Running() && !QFile::exists(ready) && waited.elapsed() < 10000) {
            Pause(50);
        }
        if (!QFile::exists(ready)) {
            return testing::AssertionFailure()
                   << "openbox did not start on " << Display.toStdString();
        }
        return testing::AssertionSuccess();
    }

    std::unique_ptr<Child> Server;
    std::unique_ptr<Child> WindowManager;
};

// Runs the tests of a program of its own; CTest tells a skipped run only by its exit code, 77.
inline int RunTestsTellingSkips() {
    const int failed = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (failed == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0) {
        return 77;
    }
    return failed;
}

}  // namespace kelvaro::test
