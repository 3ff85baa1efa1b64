// Where the game's windows open under a real window manager, frame included. The program starts
// an X server and a window manager for each screen size and runs itself inside, where the game's
// windows are shown and measured.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "options_dialog.h"
#include "placement.h"
#include "records_windows.h"
#include "shell_support.h"
#include "x_session.h"

// For the failure messages.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << " x " << rect.height() << " at " << rect.x() << "," << rect.y();
}
void PrintTo(const QPoint& point, std::ostream* out) {
    *out << point.x() << "," << point.y();
}

namespace kelvaro::test {
namespace {

// The first argument of the run inside the session.
constexpr char kInSession[] = "--in-session";

// The outer bounds of a shown window as the X server has them: the window manager's frame
// round it, border included. Qt's own idea of the frame is what is under test, so it is not
// asked.
QRect Outer(QWidget& window) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        ADD_FAILURE() << "not on X11";
        return {};
    }
    xcb_connection_t* connection = x11->connection();
    // The window's ancestor just below the root is the frame.
    auto frame = static_cast<xcb_window_t>(window.winId());
    for (;;) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr);
        if (tree == nullptr) {
            ADD_FAILURE() << "the window is gone";
            return {};
        }
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top) {
            break;
        }
        frame = parent;
    }
    EXPECT_NE(frame, static_cast<xcb_window_t>(window.winId()))
        << "no frame round \"" << window.windowTitle().toStdString() << "\"";
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr);
    if (geometry == nullptr) {
        ADD_FAILURE() << "the frame is gone";
        return {};
    }
    const int border = geometry->border_width;
    const QRect outer(geometry->x, geometry->y, geometry->width + 2 * border,
                      geometry->height + 2 * border);
    std::free(geometry);
    return outer;
}

testing::AssertionResult CentredOn(const QRect& screen, const QRect& outer) {
    const int dx = outer.left() - (screen.left() + (screen.width() - outer.width()) / 2);
    const int dy = outer.top() - (screen.top() + (screen.height() - outer.height()) / 2);
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the window of " << outer.width() << " x " << outer.height() << " at " << outer.x()
           << "," << outer.y() << " is " << dx << " px right of and " << dy
           << " px below the centre of the screen";
}

// A left click on a point of a widget, sent to its window as the window system sends it, so that
// the menu bar and the menus see the press and release that a player gives.
void ClickThroughTheWindow(QWidget& widget, QPoint at) {
    QWidget& window = *widget.window();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget.mapTo(&window, at));
}

// Chooses a game menu item with the mouse, as the player does; a dialog that it opens runs
// inside this call.
void ChooseFromTheGameMenu(TMainForm& form, QAction* item) {
    QMenuBar& bar = *form.menuBar();
    ClickThroughTheWindow(bar, bar.actionGeometry(form.GameItem->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.GameItem));
    ClickThroughTheWindow(*form.GameItem, form.GameItem->actionGeometry(item).center());
}

// The outer bounds of the size dialog at its first showing, opened from the menu.
QRect FirstSizeDialog(Window& w) {
    TFormWithOptions& dialog = *w.Form->FormWithOptions;
    QRect outer;
    WhenShown shown(&dialog, [&] {
        outer = Outer(dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    ChooseFromTheGameMenu(*w.Form, w.Form->UserOptionsItem);
    EXPECT_TRUE(shown.Seen) << "the size dialog did not open";
    EXPECT_FALSE(dialog.isVisible());
    return outer;
}

class LargeScreenWindows : public ::testing::Test {
protected:
    SettingsPlace Settings;
};

TEST_F(LargeScreenWindows, TheGameOpensInTheScreensCentreFrameIncluded) {
    Window w;
    EXPECT_TRUE(CentredOn(w.Form->screen()->geometry(), Outer(*w.Form)));
}

TEST_F(LargeScreenWindows, TheSizeDialogFirstOpensInTheScreensCentreFrameIncluded) {
    Window w;
    Outer(*w.Form);
    const QRect dialog = FirstSizeDialog(w);
    EXPECT_TRUE(CentredOn(w.Form->screen()->geometry(), dialog));
}

// A record won in the first game after the start: the name dialog over the game, as often as the
// game is started.
TEST_F(LargeScreenWindows, TheNameDialogOpensOverTheGameEveryTime) {
    QTemporaryDir folder;  // the records file lives in the current folder
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    for (int start = 1; start <= 30 && !HasFatalFailure(); ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        Window w;
        TMainForm& form = *w.Form;
        const QRect main = Outer(form);
        LayMines(form, kTwoMines);
        w.Click(Qt::LeftButton, 1, 1);
        w.Mark(7, 8, kMini);
        TInputName& dialog = *form.InputName;
        WhenShown shown(&dialog, [&] {
            const QRect outer = Outer(dialog);
            EXPECT_EQ(Outer(form), main) << "the game moved";
            EXPECT_EQ(outer.topLeft(), CentredOver(main, outer.size()));
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        w.Mark(8, 8, kMini);
        ASSERT_TRUE(form.Field.GameOver) << "the game was not won";
        ASSERT_TRUE(shown.Seen) << "no name dialog";
        ASSERT_FALSE(dialog.isVisible());
    }
    QDir::setCurrent(before);
}

class SmallScreenWindows : public ::testing::Test {
protected:
    SettingsPlace Settings;
};

// A custom field of 35 x 20 makes the game taller than the screen: its title bar stays on it.
TEST_F(SmallScreenWindows, NoWindowStartsAboveOrLeftOfTheScreen) {
    Settings.Write("[General]\nMode=0\nSize=" + QByteArray::number(35 * 256 + 20) + "\n");
    Window w;
    ASSERT_EQ(w.Form->Field.FieldWidth, 35);
    const QRect available = w.Form->screen()->availableGeometry();
    const QRect main = Outer(*w.Form);
    EXPECT_GE(main.top(), available.top()) << "the game's title bar is off the screen";
    EXPECT_GE(main.left(), available.left());
    const QRect dialog = FirstSizeDialog(w);
    EXPECT_GE(dialog.top(), available.top()) << "the size dialog's title bar is off the screen";
    EXPECT_GE(dialog.left(), available.left());
}

// The run outside: a session for each screen, and the tests of that screen run inside it.
class X11Placement : public ::testing::Test {
protected:
    void TearDown() override { Session.Stop(HasFailure()); }

    void RunInside(QSize screen, const char* suite) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty()) {
            GTEST_SKIP() << "Xvfb or openbox is not installed (packages xvfb and openbox): no "
                            "window manager to place the windows here";
        }
        const QString touch = XSession::Tool("touch", "coreutils");
        ASSERT_FALSE(touch.isEmpty());
        ASSERT_TRUE(Session.Start(xvfb, openbox, touch, screen));
        QProcess run;
        DieWithTheTest(run);
        run.setProcessEnvironment(Session.Env);
        run.setWorkingDirectory(Session.Home.filePath(QStringLiteral("play")));
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kInSession),
                   QStringLiteral("--gtest_filter=%1.*").arg(QLatin1String(suite))});
        ASSERT_TRUE(run.waitForStarted(5000));
        if (!run.waitForFinished(50000)) {
            run.kill();
            run.waitForFinished(3000);
            FAIL() << "the windows' tests did not end within 50 s";
        }
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << "the windows' tests crashed";
        EXPECT_EQ(run.exitCode(), 0) << "the windows' tests failed (see above)";
    }

    XSession Session;
};

TEST_F(X11Placement, LargeScreen) {
    RunInside(QSize(1280, 1024), "LargeScreenWindows");
}

TEST_F(X11Placement, SmallScreen) {
    RunInside(QSize(800, 480), "SmallScreenWindows");
}

}  // namespace
}  // namespace kelvaro::test

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kelvaro::test::kInSession) == 0) {
        // Inside the session: the game's windows on its screen.
        std::vector<char*> args(argv, argv + argc);
        args.erase(args.begin() + 1);
        int count = argc - 1;
        args.push_back(nullptr);
        QApplication app(count, args.data());
        QApplication::setApplicationName(QStringLiteral("Kelvaro"));
        QApplication::setOrganizationName(QStringLiteral("Tovrenik"));
        testing::InitGoogleTest(&count, args.data());
        return RUN_ALL_TESTS();
    }
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(filter) == "*") {
        GTEST_FLAG_SET(filter, "X11Placement.*");  // the windows' own tests run inside only
    }
    const int failed = RUN_ALL_TESTS();
    // CTest tells a skipped run only by its exit code.
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (failed == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0) {
        return 77;
    }
    return failed;
}
