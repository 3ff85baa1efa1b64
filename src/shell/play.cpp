// The game played: its main window on the screen first, then its other windows, then the message
// loop until the main window closes.
#include "play.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "guarded_application.h"
#include "main_form.h"
#include "window_system.h"

namespace kelvaro {

namespace {

// Sees the window's first paint; the frame goes to the screen as the paint ends.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) : Window(window) { Window.installEventFilter(this); }
    ~FirstPaint() override { Window.removeEventFilter(this); }
    bool Seen = false;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        Seen = Seen || event->type() == QEvent::Paint;
        return false;
    }

private:
    QWidget& Window;
};

}  // namespace

void ShowFirstFrame(QWidget& window, std::chrono::milliseconds wait) {
    FirstPaint paint(window);
    QTimer deadline;  // wakes the wait below however quiet the window system is
    deadline.setSingleShot(true);
    deadline.start(wait);
    while (!paint.Seen && deadline.isActive()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
}

int PlayTheGame(GuardedApplication& app, RandomSource& random) {
    TMainForm MainForm(random);
    GuardTheGame(app, MainForm);
    MainForm.show();
    // Qt has read the platform and the title bars' switch by now; the programs the game starts
    // get the environment it was started with.
    GiveBackTheStartingEnvironment();
    // The main window goes to the screen before the other five windows are made, so the player
    // sees the game at once; no input is taken until they all exist.
    ShowFirstFrame(MainForm);
    MainForm.CreateSecondaryForms();
    return QApplication::exec();
}

}  // namespace kelvaro
