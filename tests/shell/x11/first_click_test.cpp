// The game in a real X server started here: a first click opens the cell and starts the clock.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "x_session.h"

// For the failure messages; found by argument lookup from inside GoogleTest.
static std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}

namespace {

using kelvaro::test::Child;
using kelvaro::test::DieWithTheTest;
using kelvaro::test::Pause;
using kelvaro::test::Tail;
using kelvaro::test::XSession;

constexpr int kCell = 20;           // pixels of a cell
constexpr int kFieldLeft = 5;       // from the client area's left edge to the field's
constexpr int kFieldBottomGap = 5;  // from the field's bottom edge to the client area's
constexpr int kClientExtraW = 10;   // client area = field + these
constexpr int kClientExtraH = 45;
constexpr int kFieldWidth = 8;  // the first game when nothing is stored
constexpr int kFieldHeight = 8;
constexpr int kClickX = 3;  // the cell clicked, 1-based; off the diagonal, so that
constexpr int kClickY = 5;  // swapped coordinates would miss it

QString Hex(QRgb colour) {
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

struct Outcome {
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs a short command to its end, killing it after timeoutMs.
Outcome RunToEnd(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& env, int timeoutMs) {
    QProcess process;
    DieWithTheTest(process);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForStarted(5000)) {
        outcome.Err = process.errorString();
        return outcome;
    }
    outcome.Finished = process.waitForFinished(timeoutMs);
    if (!outcome.Finished) {
        process.kill();
        process.waitForFinished(3000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        outcome.ExitCode = process.exitCode();
    }
    outcome.Out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.Err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// The seconds that the caption shows while the clock runs.
std::optional<int> ClockSeconds(const QString& caption) {
    static const QRegularExpression clock(QStringLiteral("^Время: (\\d+)$"));
    const QRegularExpressionMatch match = clock.match(caption);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toInt();
}

QImage CellOf(const QImage& shot, QPoint field, int x, int y) {
    return shot.copy(field.x() + (x - 1) * kCell, field.y() + (y - 1) * kCell, kCell, kCell);
}

// A closed cell: a raised tile, one light colour along its top and left edges, one dark colour
// along its bottom and right edges, and a face between the two.
testing::AssertionResult IsRaisedTile(const QImage& cell) {
    const QRgb light = cell.pixel(0, 0);
    const QRgb shadow = cell.pixel(kCell - 1, kCell - 1);
    const QRgb face = cell.pixel(kCell / 2, kCell / 2);
    for (int i = 0; i < kCell - 1; ++i) {
        if (cell.pixel(i, 0) != light || cell.pixel(0, i) != light) {
            return testing::AssertionFailure()
                   << "its top and left edges are not one colour (" << Hex(light) << " at 0,0; "
                   << Hex(cell.pixel(i, 0)) << " at " << i << ",0; " << Hex(cell.pixel(0, i))
                   << " at 0," << i << ")";
        }
    }
    for (int i = 0; i < kCell; ++i) {
        if (cell.pixel(i, kCell - 1) != shadow || cell.pixel(kCell - 1, i) != shadow) {
            return testing::AssertionFailure() << "its bottom and right edges are not one colour";
        }
    }
    if (!(qGray(light) > qGray(face) && qGray(face) > qGray(shadow))) {
        return testing::AssertionFailure() << "it is not raised: edge " << Hex(light) << ", face "
                                           << Hex(face) << ", shadow " << Hex(shadow);
    }
    return testing::AssertionSuccess();
}

bool IsBlue(QRgb colour) {
    return qBlue(colour) - std::max(qRed(colour), qGreen(colour)) >= 96;
}

// An opened cell: flat in the face colour, the right and bottom edges dotted, and inside
// nothing but the face and, where it has mined neighbours, a blue number.
testing::AssertionResult IsOpenedCell(const QImage& cell, QRgb face, bool* numbered = nullptr) {
    for (int i = 0; i < kCell - 1; ++i) {
        if (cell.pixel(i, 0) != face || cell.pixel(0, i) != face) {
            return testing::AssertionFailure()
                   << "its top or left edge is not the flat face " << Hex(face) << " ("
                   << Hex(cell.pixel(i, 0)) << " at " << i << ",0; " << Hex(cell.pixel(0, i))
                   << " at 0," << i << ")";
        }
    }
    const QRgb dot = cell.pixel(kCell - 1, kCell - 1);
    if (qGray(dot) >= qGray(face)) {
        return testing::AssertionFailure()
               << "its corner dot " << Hex(dot) << " is not darker than "
               << "the face " << Hex(face);
    }
    for (int i = 0; i + 1 < kCell; ++i) {
        const QRgb right = cell.pixel(kCell - 1, i);
        const QRgb bottom = cell.pixel(i, kCell - 1);
        const bool rightDotted =
            (right == face || right == dot) && right != cell.pixel(kCell - 1, i + 1);
        const bool bottomDotted =
            (bottom == face || bottom == dot) && bottom != cell.pixel(i + 1, kCell - 1);
        if (!rightDotted || !bottomDotted) {
            return testing::AssertionFailure()
                   << "its right and bottom edges are not dotted in " << Hex(face) << " and "
                   << Hex(dot) << " (at " << i << ": right " << Hex(right) << ", bottom "
                   << Hex(bottom) << ")";
        }
    }
    bool glyph = false;
    for (int y = 1; y < kCell - 1; ++y) {
        for (int x = 1; x < kCell - 1; ++x) {
            const QRgb pixel = cell.pixel(x, y);
            if (IsBlue(pixel)) {
                glyph = true;
            } else if (pixel != face) {
                return testing::AssertionFailure() << "it shows " << Hex(pixel) << " at " << x
                                                   << "," << y << ", neither face nor number";
            }
        }
    }
    if (numbered != nullptr) {
        *numbered = glyph;
    }
    return testing::AssertionSuccess();
}

class X11Game : public testing::Test {
protected:
    void TearDown() override {
        // The game first, the server last.
        Game.reset();
        Session.Stop(HasFailure());
        if (HasFailure()) {
            if (const QString tail = Tail(GameLog); !tail.isEmpty()) {
                std::cout << "--- " << GameLog << ":\n" << tail << '\n';
            }
        }
    }

    testing::AssertionResult StartGame() {
        GameLog = Session.Home.filePath(QStringLiteral("kelvaro.log"));
        // The records file lives in the current folder: a folder of the test's own.
        Game = std::make_unique<Child>(QStringLiteral(KELVARO_PROGRAM), QStringList{}, Session.Env,
                                       Session.Home.filePath(QStringLiteral("play")), GameLog);
        if (!Game->Running()) {
            return testing::AssertionFailure()
                   << "the game did not start: " << Game->Process.errorString();
        }
        return testing::AssertionSuccess();
    }

    // The window of the new game, by its caption.
    testing::AssertionResult FindWindow() {
        const Outcome found = RunToEnd(
            Xdotool,
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--name"), QStringLiteral("^Kelvaro$")},
            Session.Env, 20000);
        const QString first = found.Out.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!found.Finished || found.ExitCode != 0 || first.isEmpty()) {
            return testing::AssertionFailure()
                   << "no visible window named \"Kelvaro\" within 20 s (the game is "
                   << (Game->Running() ? "running" : "gone") << ") " << found.Err;
        }
        Window = first;
        return testing::AssertionSuccess();
    }

    // The window's client area on the screen (inside the frame the window manager adds).
    std::optional<QRect> WindowRect() {
        const Outcome info = RunToEnd(Xwininfo, {QStringLiteral("-id"), Window}, Session.Env, 5000);
        if (info.ExitCode != 0) {
            return std::nullopt;
        }
        const auto number = [&info](const char* label) -> std::optional<int> {
            const QRegularExpression line(QString::fromLatin1(label) +
                                          QStringLiteral(":\\s+(-?\\d+)"));
            const QRegularExpressionMatch match = line.match(info.Out);
            if (!match.hasMatch()) {
                return std::nullopt;
            }
            return match.captured(1).toInt();
        };
        const auto x = number("Absolute upper-left X");
        const auto y = number("Absolute upper-left Y");
        const auto width = number("Width");
        const auto height = number("Height");
        if (!x || !y || !width || !height) {
            return std::nullopt;
        }
        return QRect(*x, *y, *width, *height);
    }

    // Waits until the window stays where it is.
    std::optional<QRect> SettledWindowRect() {
        QElapsedTimer waited;
        waited.start();
        std::optional<QRect> last = WindowRect();
        while (waited.elapsed() < 5000) {
            Pause(200);
            const std::optional<QRect> now = WindowRect();
            if (now && last && *now == *last) {
                return now;
            }
            last = now;
        }
        return std::nullopt;
    }

    QString WindowName() {
        const Outcome name =
            RunToEnd(Xdotool, {QStringLiteral("getwindowname"), Window}, Session.Env, 5000);
        return name.Out.trimmed();
    }

    // Where a screenshot is left for a look: next to this program.
    static QString ShotPath(const QString& name) {
        return QStringLiteral(KELVARO_SHOTS_DIR "/") + name;
    }

    // The whole screen, as the X server shows it. Taken in the test's own folder, then copied
    // next to this program.
    QImage Screenshot(const QString& name) {
        const QString taken = Session.Home.filePath(name);
        QFile::remove(taken);
        const Outcome import = RunToEnd(
            Import, {QStringLiteral("-window"), QStringLiteral("root"), taken}, Session.Env, 15000);
        QImage shot(taken);
        if (import.ExitCode != 0 || shot.isNull()) {
            ADD_FAILURE() << "no screenshot in " << taken << ": " << import.Err;
            return {};
        }
        QFile::remove(ShotPath(name));
        QFile::copy(taken, ShotPath(name));
        return shot.convertToFormat(QImage::Format_RGB32);
    }

    XSession Session;
    QString Xdotool;
    QString Xwininfo;
    QString Import;
    QString Window;
    QString GameLog;
    std::unique_ptr<Child> Game;
};

TEST_F(X11Game, FirstClickOpensTheCellAndStartsTheClock) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed (package xvfb): the game cannot be played in a "
                        "real X server here";
    }
    const QString openbox = XSession::Tool("openbox", "openbox");
    const QString touch = XSession::Tool("touch", "coreutils");
    Xdotool = XSession::Tool("xdotool", "xdotool");
    Xwininfo = XSession::Tool("xwininfo", "x11-utils");
    Import = XSession::Tool("import", "imagemagick");
    if (HasFailure()) {
        return;  // what is missing is said above
    }
    ASSERT_TRUE(Session.Start(xvfb, openbox, touch, QSize(1024, 768)));
    ASSERT_TRUE(StartGame());
    ASSERT_TRUE(FindWindow());

    // The best players window shown and closed first: the game's other windows coming and going
    // must not move where a click on the field lands.
    const auto tool = [&](const QStringList& arguments) {
        return RunToEnd(Xdotool, arguments, Session.Env, 10000).ExitCode;
    };
    const QString records = QStringLiteral("^Лучшие игроки$");
    ASSERT_EQ(tool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Window}), 0);
    ASSERT_EQ(tool({QStringLiteral("key"), QStringLiteral("alt+r")}), 0);
    ASSERT_EQ(tool({QStringLiteral("search"), QStringLiteral("--sync"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"), records}),
              0)
        << "the best players window did not open";
    ASSERT_EQ(tool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    QElapsedTimer closing;
    closing.start();
    while (tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), records}) == 0) {
        ASSERT_LT(closing.elapsed(), 5000) << "the best players window did not close";
        Pause(50);
    }

    // The client area of an 8 x 8 game: the menu bar, then the counters and the field.
    const std::optional<QRect> window = SettledWindowRect();
    ASSERT_TRUE(window) << "the window of the game keeps moving or cannot be measured";
    std::cout << "window " << Window << " on " << Session.Display << " at " << window->x() << ","
              << window->y() << ", " << window->width() << " x " << window->height() << '\n';
    ASSERT_EQ(window->width(), kFieldWidth * kCell + kClientExtraW);
    const int menuBar = window->height() - (kFieldHeight * kCell + kClientExtraH);
    ASSERT_GT(menuBar, 0) << "no room for the menu bar";
    ASSERT_LT(menuBar, 80) << "the window is taller than a menu bar and an 8 x 8 game";
    const QPoint field(window->x() + kFieldLeft,
                       window->y() + window->height() - kFieldBottomGap - kFieldHeight * kCell);

    // Before the click: every cell is the same raised tile, once the window has been painted.
    const QString beforeName = QStringLiteral("x11_before_click.png");
    QImage before;
    QImage closed;
    testing::AssertionResult allClosed = testing::AssertionFailure() << "no screenshot";
    QElapsedTimer painting;
    painting.start();
    do {
        if (!before.isNull()) {
            Pause(200);
        }
        before = Screenshot(beforeName);
        ASSERT_FALSE(before.isNull());
        closed = CellOf(before, field, 1, 1);
        allClosed = testing::AssertionSuccess();
        for (int y = 1; y <= kFieldHeight && allClosed; ++y) {
            for (int x = 1; x <= kFieldWidth && allClosed; ++x) {
                const QImage cell = CellOf(before, field, x, y);
                if (const auto raised = IsRaisedTile(cell); !raised) {
                    allClosed = testing::AssertionFailure()
                                << "cell " << x << "," << y
                                << " is not closed: " << raised.message();
                } else if (cell != closed) {
                    allClosed = testing::AssertionFailure()
                                << "cell " << x << "," << y << " differs from cell 1,1";
                }
            }
        }
    } while (!allClosed && painting.elapsed() < 10000);
    std::cout << "screenshot before the click: " << ShotPath(beforeName) << '\n';
    ASSERT_TRUE(allClosed) << "(field expected at " << field.x() << "," << field.y() << ")";
    ASSERT_EQ(WindowName(), QStringLiteral("Kelvaro"));
    const QRgb light = closed.pixel(0, 0);
    const QRgb face = closed.pixel(kCell / 2, kCell / 2);

    // A left click in the middle of the cell.
    const QPoint target =
        field + QPoint((kClickX - 1) * kCell + kCell / 2, (kClickY - 1) * kCell + kCell / 2);
    const Outcome clicked = RunToEnd(
        Xdotool,
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(target.x()),
         QString::number(target.y()), QStringLiteral("click"), QStringLiteral("1")},
        Session.Env, 5000);
    ASSERT_EQ(clicked.ExitCode, 0) << "xdotool could not click: " << clicked.Err;
    QElapsedTimer sinceClick;
    sinceClick.start();
    Pause(1500);
    const qint64 firstAsked = sinceClick.elapsed();
    const QString firstCaption = WindowName();
    const qint64 firstRead = sinceClick.elapsed();
    const QString afterName = QStringLiteral("x11_after_click.png");
    const QImage after = Screenshot(afterName);
    std::cout << "screenshot after the click:  " << ShotPath(afterName) << '\n';
    ASSERT_FALSE(after.isNull());

    // The clicked cell is open: no light edge left, flat, dotted edges, a number or nothing.
    const QImage cell = CellOf(after, field, kClickX, kClickY);
    bool numbered = false;
    EXPECT_NE(Hex(cell.pixel(0, 0)), Hex(light)) << "the clicked cell keeps its light edge";
    ASSERT_TRUE(IsOpenedCell(cell, face, &numbered))
        << "the clicked cell " << kClickX << "," << kClickY << " is not open";
    // A blank cell has no mine around it, so all its neighbours open with it.
    if (!numbered) {
        for (int y = kClickY - 1; y <= kClickY + 1; ++y) {
            for (int x = kClickX - 1; x <= kClickX + 1; ++x) {
                if (x >= 1 && x <= kFieldWidth && y >= 1 && y <= kFieldHeight) {
                    EXPECT_TRUE(IsOpenedCell(CellOf(after, field, x, y), face))
                        << "cell " << x << "," << y << " beside the blank clicked cell";
                }
            }
        }
    }
    // Every other cell is either still the closed tile or open; the mines stay covered.
    int stillClosed = 0;
    for (int y = 1; y <= kFieldHeight; ++y) {
        for (int x = 1; x <= kFieldWidth; ++x) {
            const QImage other = CellOf(after, field, x, y);
            if (other == closed) {
                ++stillClosed;
            } else {
                EXPECT_TRUE(IsOpenedCell(other, face))
                    << "cell " << x << "," << y << " is neither closed nor open";
            }
        }
    }
    EXPECT_GT(stillClosed, 0) << "the first click uncovered the whole field";
    std::cout << "the click opened " << kFieldWidth * kFieldHeight - stillClosed << " cell(s), "
              << (numbered ? "the clicked one with a number" : "the clicked one blank") << '\n';

    // The caption runs the clock: whole seconds since the click, counting on.
    const std::optional<int> first = ClockSeconds(firstCaption);
    ASSERT_TRUE(first) << "caption 1.5 s after the click: \"" << firstCaption << "\"";
    EXPECT_LE(*first, firstRead / 1000 + 1) << "the clock runs ahead";
    // More than a second after the first reading (the screenshot came in between).
    Pause(static_cast<int>(std::max<qint64>(0, firstRead + 1200 - sinceClick.elapsed())));
    QString secondCaption = WindowName();
    std::optional<int> second = ClockSeconds(secondCaption);
    // A busy machine may deliver the ticks late; the clock still has to move on.
    while (second && *second <= *first && sinceClick.elapsed() - firstRead < 6000) {
        Pause(200);
        secondCaption = WindowName();
        second = ClockSeconds(secondCaption);
    }
    // At most the whole seconds between the two readings, give or take the one in progress.
    const qint64 between = sinceClick.elapsed() - firstAsked;
    ASSERT_TRUE(second) << "caption later on: \"" << secondCaption << "\"";
    EXPECT_GT(*second, *first) << "the clock stands still at \"" << firstCaption << "\"";
    EXPECT_LE(*second - *first, between / 1000 + 1) << "the clock runs ahead";
    EXPECT_TRUE(Game->Running()) << "the game quit during play";
    std::cout << "captions: \"" << firstCaption << "\" " << firstRead << " ms after the click, \""
              << secondCaption << "\" " << sinceClick.elapsed() << " ms after it\n";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return kelvaro::test::RunTestsTellingSkips();
}
