// The program's command line: the game's own options and Qt's, read before a display is needed.
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QtGlobal>

#include "about_config.h"
#include "data_folder.h"

namespace kelvaro {

namespace {

// Qt's own options that take a value, as Qt's application and its X11 platform take them out of
// the arguments on Linux (-geometry, -title and -icon on X11 alone; elsewhere they do nothing).
constexpr const char* kQtOptionsWithValue[] = {"platform",        "platformpluginpath",
                                               "platformtheme",   "plugin",
                                               "qwindowgeometry", "geometry",
                                               "qwindowtitle",    "title",
                                               "qwindowicon",     "icon",
                                               "session",         "style",
                                               "stylesheet",      "qmljsdebugger",
                                               "display",         "name",
                                               "visual"};
// And those that take none.
constexpr const char* kQtSwitches[] = {"reverse", "testability", "widgetcount", "qdevel",
                                       "qdebug",  "nograb",      "dograb"};

constexpr char kUsage[] = "Usage: kelvaro [options]\n";

constexpr char kHelp[] =
    "A mine field with three sizes of mine.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help and exit.\n"
    "  -v, --version  Show the version and exit.\n"
    "  --data-folder  Keep the records in the data folder, $XDG_DATA_HOME/Kelvaro or\n"
    "                 ~/.local/share/Kelvaro, made when missing; the desktop menu starts the\n"
    "                 game so. Without it they are kept in the current folder.\n"
    "\n"
    "Qt's own options, such as -platform, -display and -style, are taken too.\n";

constexpr char kVersion[] = "kelvaro " KELVARO_VERSION "\n";

bool Named(const char* variable) {
    return !qEnvironmentVariableIsEmpty(variable);
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options are words after one dash (-platform), so the game's are read alike: -h is the
    // help, -hv an unknown option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    // The option's name, without its two dashes.
    const QCommandLineOption dataFolder(QString::fromLatin1(kDataFolderOption + 2));
    parser.addOptions({help, version, dataFolder});
    for (const char* name : kQtOptionsWithValue) {
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    }
    for (const char* name : kQtSwitches) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    }

    CommandLine line;
    QString error;
    if (!parser.parse(arguments)) {
        error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.")
                    .arg(parser.positionalArguments().constFirst());
    }
    if (!error.isEmpty()) {
        line.What = CommandLine::Action::Fail;
        line.Text = QStringLiteral("kelvaro: ") + error + QLatin1Char('\n') +
                    QString::fromLatin1(kUsage) +
                    QStringLiteral("kelvaro --help lists the options.\n");
    } else if (parser.isSet(help)) {
        line.What = CommandLine::Action::ShowHelp;
        line.Text = QString::fromLatin1(kUsage) + QString::fromLatin1(kHelp);
    } else if (parser.isSet(version)) {
        line.What = CommandLine::Action::ShowVersion;
        line.Text = QString::fromLatin1(kVersion);
    }
    line.DataFolder = parser.isSet(dataFolder);
    line.DisplayNamed =
        parser.isSet(QStringLiteral("platform")) || parser.isSet(QStringLiteral("display"));
    return line;
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

bool DisplayNamed(const CommandLine& line) {
    return line.DisplayNamed || qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || Named("DISPLAY") ||
           Named("WAYLAND_DISPLAY");
}

}  // namespace kelvaro
