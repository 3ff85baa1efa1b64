// The game in a real X server started here, under a dark desktop palette that qt6ct hands it: the
// numbers of the opened cells and the counter digits stand out from what lies behind them.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "x_session.h"

namespace {

using kelvaro::test::Child;
using kelvaro::test::DieWithTheTest;
using kelvaro::test::Pause;
using kelvaro::test::XSession;

constexpr int kCell = 20;
constexpr int kFieldLeft = 5;  // the field's place in the client area
constexpr int kFieldTop = 40;
constexpr int kFieldCells = 8;  // the first game when nothing is stored: 8 x 8
constexpr int kMenuBarMost = 80;

// The colour scheme that qt6ct ships: the window darker than the buttons.
const char* const kScheme = "/usr/share/qt6ct/colors/darker.conf";

// The WCAG contrast of two colours, from their relative luminances.
double Contrast(QRgb a, QRgb b) {
    const auto luminance = [](QRgb c) {
        const auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a short command printed, run to its end; nothing when it failed.
std::optional<QString> Output(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& env) {
    QProcess process;
    DieWithTheTest(process);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(3000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One role of the scheme's active colours, in QPalette's order of roles.
std::optional<QRgb> SchemeColour(int role) {
    const QSettings scheme(QString::fromLatin1(kScheme), QSettings::IniFormat);
    const QStringList colours =
        scheme.value(QStringLiteral("ColorScheme/active_colors")).toStringList();
    if (role >= colours.size()) {
        return std::nullopt;
    }
    return QColor::fromString(colours[role].trimmed()).rgb();
}

TEST(X11DarkPalette, NumbersAndDigitsStandOut) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platformthemes/libqt6ct.so");
    if (xvfb.isEmpty() || !QFile::exists(plugin) || !QFile::exists(QString::fromLatin1(kScheme))) {
        GTEST_SKIP() << "Xvfb or qt6ct is not installed (packages xvfb, qt6ct)";
    }
    const QString openbox = XSession::Tool("openbox", "openbox");
    const QString touch = XSession::Tool("touch", "coreutils");
    const QString xdotool = XSession::Tool("xdotool", "xdotool");
    const QString xwininfo = XSession::Tool("xwininfo", "x11-utils");
    const QString import = XSession::Tool("import", "imagemagick");
    const std::optional<QRgb> face = SchemeColour(1);     // QPalette::Button
    const std::optional<QRgb> window = SchemeColour(10);  // QPalette::Window
    ASSERT_TRUE(face && window) << "no Button or Window colour in " << kScheme;
    if (HasFailure()) {
        return;  // what is missing is said above
    }

    XSession session;
    ASSERT_TRUE(session.Start(xvfb, openbox, touch, QSize(800, 600)));
    // qt6ct with the scheme as its own palette, in the session's own configuration.
    QDir config(session.Env.value(QStringLiteral("XDG_CONFIG_HOME")));
    config.mkpath(QStringLiteral("qt6ct"));
    {
        QFile conf(config.filePath(QStringLiteral("qt6ct/qt6ct.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[Appearance]\ncolor_scheme_path=%1\ncustom_palette=true\n")
                       .arg(QString::fromLatin1(kScheme))
                       .toUtf8());
    }
    session.Env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
    const QString log = session.Home.filePath(QStringLiteral("kelvaro.log"));
    Child game(QStringLiteral(KELVARO_PROGRAM), {}, session.Env,
               session.Home.filePath(QStringLiteral("play")), log);
    ASSERT_TRUE(game.Running()) << game.Process.errorString().toStdString();

    const std::optional<QString> found =
        Output(xdotool,
               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), QStringLiteral("^Kelvaro$")},
               session.Env);
    ASSERT_TRUE(found) << "no window of the game";
    const QString id = found->section(QLatin1Char('\n'), 0, 0).trimmed();

    // The client area, menu bar included, of a settled window that shows the dark palette.
    QImage shot;
    QPoint client;
    const auto take = [&] {
        const QString path = session.Home.filePath(QStringLiteral("dark.png"));
        QFile::remove(path);
        if (!Output(import, {QStringLiteral("-window"), QStringLiteral("root"), path},
                    session.Env)) {
            return false;
        }
        shot = QImage(path).convertToFormat(QImage::Format_RGB32);
        const QString info =
            Output(xwininfo, {QStringLiteral("-id"), id}, session.Env).value_or(QString());
        const auto number = [&info](const char* label) {
            const QRegularExpression line(QString::fromLatin1(label) +
                                          QStringLiteral(":\\s+(-?\\d+)"));
            const QRegularExpressionMatch match = line.match(info);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        // The window holds the menu bar and the client area of an 8 x 8 game.
        const int menuBar = number("Height") - (kFieldCells * kCell + 45);
        client = QPoint(number("Absolute upper-left X"), number("Absolute upper-left Y") + menuBar);
        const QPoint middle = client + QPoint(kFieldLeft + kCell / 2, kFieldTop + kCell / 2);
        return !shot.isNull() && menuBar > 0 && menuBar < kMenuBarMost && shot.valid(middle) &&
               shot.pixel(middle) == *face;
    };
    QElapsedTimer waited;
    waited.start();
    bool shown = take();
    while (!shown && waited.elapsed() < 15000) {
        Pause(200);
        shown = take();
    }
    ASSERT_TRUE(shown) << "the game does not show the scheme's face colour; its log:\n"
                       << kelvaro::test::Tail(log).toStdString();

    // A first click never finds a mine; it leaves at least one number open.
    const QPoint field = client + QPoint(kFieldLeft, kFieldTop);
    const QPoint target = field + QPoint(2 * kCell + kCell / 2, 4 * kCell + kCell / 2);
    ASSERT_TRUE(
        Output(xdotool,
               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(target.x()),
                QString::number(target.y()), QStringLiteral("click"), QStringLiteral("1")},
               session.Env));
    int numbers = 0;
    waited.restart();
    while (numbers == 0 && waited.elapsed() < 10000) {
        Pause(300);
        ASSERT_TRUE(take());
        for (int y = 0; y < kFieldCells; ++y) {
            for (int x = 0; x < kFieldCells; ++x) {
                const QPoint cell = field + QPoint(x * kCell, y * kCell);
                if (shot.pixel(cell) != *face) {
                    continue;  // closed: its top left edge is lit
                }
                int ink = 0;
                for (int oy = 5; oy <= 14; ++oy) {
                    for (int ox = 3; ox <= 15; ++ox) {
                        const QRgb pixel = shot.pixel(cell + QPoint(ox, oy));
                        if (pixel != *face) {
                            ++ink;
                            EXPECT_GE(Contrast(pixel, *face), 4.5)
                                << "cell " << x + 1 << "," << y + 1 << " at " << ox << "," << oy;
                        }
                    }
                }
                numbers += ink > 0;
            }
        }
    }
    const QString kept = QStringLiteral(KELVARO_SHOTS_DIR "/x11_dark_palette.png");
    QFile::remove(kept);
    shot.save(kept);
    std::cout << "screenshot: " << kept.toStdString() << '\n';
    EXPECT_GT(numbers, 0) << "no number opened";

    // The counter digits (the big counter's, at 24 and 39) on the window's colour, no box.
    for (const int left : {24, 39}) {
        int ink = 0;
        for (int y = 9; y < 22; ++y) {
            for (int x = left; x < left + 13; ++x) {
                const QRgb pixel = shot.pixel(client + QPoint(x, y));
                if (pixel != *window) {
                    ++ink;
                    EXPECT_GE(Contrast(pixel, *window), 4.5) << "digit at " << x << "," << y;
                }
            }
        }
        EXPECT_GT(ink, 0) << "no digit at " << left;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return kelvaro::test::RunTestsTellingSkips();
}
