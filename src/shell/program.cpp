// The game as a program: its command line, the display it needs and its application, then the
// game played.
#include "program.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "data_folder.h"
#include "guarded_application.h"
#include "play.h"
#include "qt_translation.h"
#include "random.h"
#include "window_system.h"

// The window's icon in three sizes, XPM taken in as C, as the field's pictures are.
#include "icons/kelvaro-32.xpm"
#include "icons/kelvaro-48.xpm"
#include "icons/kelvaro-64.xpm"

namespace {

bool Starting = true;
QtMessageHandler QtDefaultHandler = nullptr;

// What Qt said while connecting to the display; shown only when it succeeded.
struct HeldMessage {
    QtMsgType Type;
    QString Text;
};
QList<HeldMessage> Held;

constexpr char kNoDisplay[] =
    "kelvaro: no display to show the game on; start it from a desktop session, or under a "
    "virtual X server: xvfb-run kelvaro\n";

// Without a display Qt explains at length, then gives up with a fatal message and an abort; say
// it plainly in one line and leave.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!Starting) {
        QtDefaultHandler(type, context, message);
    } else if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(EXIT_FAILURE);
    } else {
        Held.append({type, message});
    }
}

// Started from the desktop menu, the game is told to keep its records in the user's data folder.
// Without the option the records stay in the current folder. A folder that cannot be used is
// reported and the current one kept.
void EnterTheDataFolder() {
    const std::filesystem::path folder =
        kelvaro::DataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    const std::string error = kelvaro::EnterDataFolder(folder);
    if (!error.empty()) {
        std::fprintf(stderr, "kelvaro: cannot keep the records in %s (%s); keeping them here\n",
                     folder.empty() ? "the data folder" : folder.c_str(), error.c_str());
    }
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const char* const* xpm : {kelvaro_32_xpm, kelvaro_48_xpm, kelvaro_64_xpm}) {
        icon.addPixmap(QPixmap(xpm));
    }
    return icon;
}

}  // namespace

int kelvaro::RunTheGame(int argc, char** argv) {
    // The command line is read before a display is asked for, so that the help, the version and a
    // mistyped option need none. Qt's own options are let through: the application takes them
    // out of argv below, and leaves the game's, which it ignores.
    const kelvaro::CommandLine line = kelvaro::ReadCommandLine(kelvaro::ArgumentsOf(argc, argv));
    switch (line.What) {
        case kelvaro::CommandLine::Action::ShowHelp:
        case kelvaro::CommandLine::Action::ShowVersion:
            std::fputs(qPrintable(line.Text), stdout);
            return EXIT_SUCCESS;
        case kelvaro::CommandLine::Action::Fail:
            std::fputs(qPrintable(line.Text), stderr);
            return kelvaro::kBadUsage;
        case kelvaro::CommandLine::Action::Run:
            break;
    }
    if (line.DataFolder) {
        EnterTheDataFolder();
    }
    if (!kelvaro::DisplayNamed(line)) {
        std::fputs(kNoDisplay, stderr);
        return EXIT_FAILURE;
    }
    // Where the compositor draws no title bars, the game goes through XWayland to have them;
    // where it draws them, Qt draws none of its own.
    kelvaro::ChooseStartingPlatform();
    QtDefaultHandler = qInstallMessageHandler(StartupMessages);
    // A dialog's native window, made early to ask the window manager for its frame, would
    // otherwise turn the main window's menu bar and client area into native windows as well.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    kelvaro::GuardedApplication app(argc, argv);
    Starting = false;
    for (const HeldMessage& held : std::as_const(Held)) {
        QtDefaultHandler(held.Type, QMessageLogContext(), held.Text);
    }
    Held.clear();
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setOrganizationName(QStringLiteral("Tovrenik"));
    QApplication::setDesktopFileName(QStringLiteral("kelvaro"));
    QApplication::setWindowIcon(ApplicationIcon());
    // Qt's own texts in Russian too; without its translations installed they stay English.
    QTranslator qtTexts;
    kelvaro::InstallQtRussianTexts(qtTexts, QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    // One generator for the whole run, seeded from the clock.
    kelvaro::SeededRandom random(static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return kelvaro::PlayTheGame(app, random);
}
