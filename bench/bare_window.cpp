// The yardstick for the start-up benchmarks: a bare main window with a one-menu menu bar, its
// titles English, or Russian as the game's where built with KELVARO_BARE_RUSSIAN_MENU.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
#ifdef KELVARO_BARE_RUSSIAN_MENU
    // The game's own titles, whose Cyrillic script Qt shapes with fonts of its own.
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Игра"));
    menu->addAction(QStringLiteral("Новая &игра"));
    QAction* quit = menu->addAction(QStringLiteral("В&ыход"));
#else
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&File"));
    menu->addAction(QStringLiteral("&New"));
    QAction* quit = menu->addAction(QStringLiteral("E&xit"));
#endif
    QObject::connect(quit, &QAction::triggered, &window, &QMainWindow::close);
    window.show();
    return QApplication::exec();
}
