// The program's command line: the game's own options and Qt's, read before a display is needed.
#pragma once

#include <QString>
#include <QStringList>

namespace kelvaro {

// The exit status of a command line the game cannot read, as command-line programs give it.
inline constexpr int kBadUsage = 2;

// What the command line asks the program to do.
struct CommandLine {
    enum class Action {
        Run,          // play the game
        ShowHelp,     // --help: the usage and the options on the standard output, status 0
        ShowVersion,  // --version: "kelvaro <version>" on the standard output, status 0
        Fail,         // an unknown option or an argument the game takes none of: the error and
                      // the usage on the standard error, status kBadUsage
    };
    Action What = Action::Run;
    bool DataFolder = false;    // kDataFolderOption: the records are kept in the data folder
    bool DisplayNamed = false;  // Qt's -platform or -display says where the game is shown
    QString Text;               // what ShowHelp, ShowVersion and Fail print, in whole lines
};

// Reads main()'s arguments, the program's own name first. Qt's own options (-platform xcb,
// -style=fusion, --display :1 and the rest its application takes out of the arguments) are let
// through with their values; help comes before the version, an error before both.
CommandLine ReadCommandLine(const QStringList& arguments);

// main()'s arguments as text, decoded as Qt decodes them.
QStringList ArgumentsOf(int argc, char** argv);

// Whether there is a display to try: Qt's platform chosen (QT_QPA_PLATFORM, or -platform), an X
// display (DISPLAY, or -display) or a Wayland one (WAYLAND_DISPLAY) named.
bool DisplayNamed(const CommandLine& line);

}  // namespace kelvaro
