// The custom size dialog: its numbers, its scroll bars and each way out of it.
#include <qpa/qwindowsysteminterface.h>
#include <QImage>
#include <QScreen>
#include <QScrollBar>

#include <cstdlib>
#include <string>
#include <tuple>

#include "help_windows.h"
#include "options_dialog.h"
#include "placement.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

class OptionsDialogTest : public ::testing::Test {
protected:
    OptionsDialogTest() {
        w.Form->Field.CustomWidth = 12;
        w.Form->Field.CustomHeight = 9;
    }

    // Opens the dialog from the menu and acts in it once it runs.
    void Open(const std::function<void(TFormWithOptions&)>& act) {
        QTimer::singleShot(0, [&] {
            TFormWithOptions& dialog = *w.Form->FormWithOptions;
            EXPECT_TRUE(dialog.isVisible());
            dialog.activateWindow();  // as the desktop makes a new window the active one
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }));
            act(dialog);
            if (dialog.isVisible()) {  // a failed check must not leave the dialog waiting
                dialog.reject();
            }
        });
        w.Form->UserOptionsItem->trigger();
        EXPECT_FALSE(w.Form->FormWithOptions->isVisible());
    }

    // Keys go to the control with the focus, as from the keyboard; unused ones go on to the
    // dialog.
    static void Key(TFormWithOptions& d, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(d.focusWidget(), key, modifiers);
    }

    // Tab (or Shift+Tab for a negative count) moves the focus |moves| controls on.
    static void Tab(TFormWithOptions& d, int moves) {
        for (int i = 0; i < std::abs(moves); ++i) {
            Key(d, Qt::Key_Tab, moves < 0 ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }

    SettingsPlace Settings;
    Window w;
};

TEST_F(OptionsDialogTest, ShowsTheCustomSizeAndMovesOnlyItsNumbers) {
    w.Form->ProfyItem->trigger();
    Open([&](TFormWithOptions& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Размер игрового поля"));
        EXPECT_EQ(d.WidthScrollBar->value(), 12);
        EXPECT_EQ(d.HeightScrollBar->value(), 9);
        EXPECT_EQ(d.WidthLabel->text(), QStringLiteral("12"));
        EXPECT_EQ(d.HeightLabel->text(), QStringLiteral("9"));
        EXPECT_EQ(d.WidthLabel->geometry().right() + 1, 95);
        // An arrow and a click in the track each move one step.
        d.WidthScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        d.WidthScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        d.HeightScrollBar->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(d.WidthLabel->text(), QStringLiteral("14"));
        EXPECT_EQ(d.HeightLabel->text(), QStringLiteral("8"));
        EXPECT_EQ(d.WidthLabel->geometry().right() + 1, 95) << "the number lost its right edge";
        EXPECT_EQ(d.HeightLabel->geometry().right() + 1, 207);
        EXPECT_EQ(w.Form->Field.CustomWidth, 12) << "moving a bar changed the size";
        // The bars end where the sizes do.
        d.WidthScrollBar->setValue(99);
        d.HeightScrollBar->setValue(1);
        EXPECT_EQ(d.WidthLabel->text(), QStringLiteral("35"));
        EXPECT_EQ(d.HeightLabel->text(), QStringLiteral("7"));
        d.CancelBtn->click();
    });
    EXPECT_EQ(w.Form->Field.CustomWidth, 12);
    EXPECT_EQ(w.Form->Field.CustomHeight, 9);
    EXPECT_EQ(w.Form->Field.FieldWidth, 30) << "Cancel changed the game in play";
}

// Each way out of the dialog but OK.
const std::pair<const char*, void (*)(TFormWithOptions&)> kWaysButOk[] = {
    {"Cancel", [](TFormWithOptions& d) { d.CancelBtn->click(); }},
    {"Esc", [](TFormWithOptions& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    {"close box", [](TFormWithOptions& d) { d.close(); }},
};

TEST_F(OptionsDialogTest, EveryWayButOkLeavesTheSizeAndTheGame) {
    for (const auto& entry : kWaysButOk) {
        // No structured binding here: Clang before 16 cannot capture one in the lambda below.
        const char* name = entry.first;
        const auto& way = entry.second;
        SCOPED_TRACE(name);
        w.Click(Qt::LeftButton, 2, 2);
        Open([&](TFormWithOptions& d) {
            d.WidthScrollBar->setValue(30);
            way(d);
        });
        EXPECT_FALSE(w.Form->FormWithOptions->OptionsAccepted);
        EXPECT_EQ(w.Form->Field.CustomWidth, 12);
        EXPECT_FALSE(w.Form->Field.FirstClick) << "the game in play was dropped";
        EXPECT_EQ(w.Form->Field.GameMode, kCustomMode);
        EXPECT_TRUE(w.Form->UserOptionsItem->isChecked());
    }
}

// An OK once does not carry over: each later way out but OK leaves the game in play and the size.
TEST_F(OptionsDialogTest, AfterAnOkEveryWayButOkStillLeavesTheGame) {
    for (const auto& entry : kWaysButOk) {
        const char* name = entry.first;
        const auto& way = entry.second;
        SCOPED_TRACE(name);
        Open([](TFormWithOptions& d) {
            d.WidthScrollBar->setValue(15);
            d.HeightScrollBar->setValue(10);
            d.OKBtn->click();
        });
        ASSERT_EQ(w.Form->Field.FieldWidth, 15);
        w.Click(Qt::LeftButton, 2, 2);
        ASSERT_TRUE(w.Form->GameTimer->isActive());
        Open([&](TFormWithOptions& d) {
            d.WidthScrollBar->setValue(30);
            d.HeightScrollBar->setValue(20);
            way(d);
        });
        EXPECT_FALSE(w.Form->FormWithOptions->OptionsAccepted);
        EXPECT_FALSE(w.Form->Field.FirstClick) << "the game in play was dropped";
        EXPECT_TRUE(w.Form->GameTimer->isActive()) << "the game in play was dropped";
        EXPECT_EQ(w.Form->Field.StateGrid(2, 2), kOpened);
        EXPECT_EQ(w.Form->Field.FieldWidth, 15);
        EXPECT_EQ(w.Form->Field.FieldHeight, 10);
        EXPECT_EQ(w.Form->Field.CustomWidth, 15);
        EXPECT_EQ(w.Form->Field.CustomHeight, 10);
    }
}

TEST_F(OptionsDialogTest, OkAndEnterStartAGameOfTheChosenSize) {
    Open([](TFormWithOptions& d) {
        d.WidthScrollBar->setValue(25);
        d.HeightScrollBar->setValue(11);
        d.OKBtn->click();
    });
    EXPECT_EQ(w.Form->Field.CustomWidth, 25);
    EXPECT_EQ(w.Form->Field.FieldWidth, 25);
    EXPECT_EQ(w.Form->Field.FieldHeight, 11);
    EXPECT_EQ(w.Form->Client->width(), 25 * 20 + 10);

    w.Click(Qt::LeftButton, 2, 2);
    Open([](TFormWithOptions& d) { QTest::keyClick(&d, Qt::Key_Return); });
    EXPECT_TRUE(w.Form->FormWithOptions->OptionsAccepted);
    EXPECT_EQ(w.Form->Field.FieldWidth, 25);
    EXPECT_TRUE(w.Form->Field.FirstClick) << "OK without a change starts a new game too";
}

// Enter and Space press the focused button; Enter anywhere else presses OK.
TEST_F(OptionsDialogTest, TheFocusedButtonTakesEnterAndSpaceElsewhereEnterPressesOk) {
    struct Case {
        const char* name;
        int moves;  // Tab presses from the width bar, negative for Shift+Tab
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool accepted;
    };
    const Case cases[] = {
        {"Enter on Отмена", -1, Qt::Key_Return, Qt::NoModifier, false},
        {"keypad Enter on Отмена", -1, Qt::Key_Enter, Qt::KeypadModifier, false},
        {"Space on Отмена", -1, Qt::Key_Space, Qt::NoModifier, false},
        {"Enter on OK", -2, Qt::Key_Return, Qt::NoModifier, true},
        {"Enter on the width bar", 0, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter on the height bar", 1, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Enter on the width bar, come back past Отмена", 4, Qt::Key_Return, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Form->Field.CustomWidth = 12;
        w.Click(Qt::LeftButton, 2, 2);  // a game in play
        Open([&](TFormWithOptions& d) {
            // The bar's right arrow, clicked, moves the width and takes the focus.
            QScrollBar* bar = d.WidthScrollBar;
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
            EXPECT_EQ(bar->value(), 13);
            EXPECT_EQ(d.focusWidget(), bar);
            Tab(d, c.moves);
            Key(d, c.key, c.modifiers);
            if (d.isVisible()) {
                ADD_FAILURE() << "the key left the dialog open";
                d.reject();
            }
        });
        EXPECT_EQ(w.Form->FormWithOptions->OptionsAccepted, c.accepted);
        EXPECT_EQ(int{w.Form->Field.CustomWidth}, c.accepted ? 13 : 12);
        EXPECT_EQ(w.Form->Field.FirstClick, c.accepted) << "the game in play was dropped or kept";
    }
}

// Each opening starts with the focus on OK, wherever it was when the dialog was last left: after
// Enter on Отмена, or Esc from a bar, Enter at the next opening is OK.
TEST_F(OptionsDialogTest, EachOpeningStartsOnOk) {
    for (const int moves : {1, 2, 3}) {  // Отмена, the width bar, the height bar
        SCOPED_TRACE(moves);
        Open([&](TFormWithOptions& d) {
            Tab(d, moves);
            ASSERT_NE(d.focusWidget(), d.OKBtn);
            Key(d, moves == 1 ? Qt::Key_Return : Qt::Key_Escape);
        });
        ASSERT_FALSE(w.Form->FormWithOptions->OptionsAccepted);
        Open([](TFormWithOptions& d) {
            EXPECT_EQ(d.focusWidget(), d.OKBtn);
            Key(d, Qt::Key_Return);
        });
        EXPECT_TRUE(w.Form->FormWithOptions->OptionsAccepted) << "Enter did not press OK";
    }
}

// The arrow keys go the way the bar's arrow buttons do: right and down raise the number.
TEST_F(OptionsDialogTest, ArrowKeysMoveTheBarsLikeTheirArrows) {
    const std::tuple<const char*, Qt::Key, int> keys[] = {{"Right", Qt::Key_Right, 1},
                                                          {"Down", Qt::Key_Down, 1},
                                                          {"Left", Qt::Key_Left, -1},
                                                          {"Up", Qt::Key_Up, -1}};
    Open([&](TFormWithOptions& d) {
        for (const auto& [moves, bar, label] : {std::tuple{2, d.WidthScrollBar, d.WidthLabel},
                                                std::tuple{1, d.HeightScrollBar, d.HeightLabel}}) {
            Tab(d, moves);
            EXPECT_EQ(d.focusWidget(), bar);
            for (const auto& [name, key, step] : keys) {
                const int before = bar->value();
                Key(d, key);
                EXPECT_EQ(bar->value(), before + step) << name;
                EXPECT_EQ(label->text().toStdString(), std::to_string(before + step));
            }
        }
        d.CancelBtn->click();
    });
}

// The bars end where the sizes do, 7..35 across and 7..20 down, however far they are pushed: End
// on both and OK starts the largest field, Home on both the smallest.
TEST_F(OptionsDialogTest, TheBarsEndWhereTheSizesDo) {
    struct Case {
        const char* Name;
        Qt::Key Key;
        int Width, Height;
    };
    const Case cases[] = {{"End", Qt::Key_End, 35, 20}, {"Home", Qt::Key_Home, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open([&](TFormWithOptions& d) {
            Tab(d, 2);
            ASSERT_EQ(d.focusWidget(), d.WidthScrollBar);
            Key(d, c.Key);
            Key(d, c.Key == Qt::Key_End ? Qt::Key_Right : Qt::Key_Left);
            Tab(d, 1);
            ASSERT_EQ(d.focusWidget(), d.HeightScrollBar);
            Key(d, c.Key);
            Key(d, c.Key == Qt::Key_End ? Qt::Key_Right : Qt::Key_Left);
            EXPECT_EQ(d.WidthLabel->text().toInt(), c.Width);
            EXPECT_EQ(d.HeightLabel->text().toInt(), c.Height);
            // Nor can a bar be set past its end.
            for (QScrollBar* bar : {d.WidthScrollBar, d.HeightScrollBar}) {
                const int end = bar->value();
                bar->setValue(c.Key == Qt::Key_End ? 99 : 0);
                EXPECT_EQ(bar->value(), end);
            }
            Key(d, Qt::Key_Return);
        });
        EXPECT_EQ(w.Form->Field.FieldWidth, c.Width);
        EXPECT_EQ(w.Form->Field.FieldHeight, c.Height);
        EXPECT_EQ(w.Form->Field.CustomWidth, c.Width);
        EXPECT_EQ(w.Form->Field.CustomHeight, c.Height);
    }
}

// A keyboard user sees which bar has the focus: the pixels round the focused bar differ from
// those round it unfocused.
TEST_F(OptionsDialogTest, TheFocusedBarIsMarked) {
    Open([&](TFormWithOptions& d) {
        std::vector<QImage> shots;  // width bar focused, then height bar focused
        for (int moves : {2, 1}) {
            Tab(d, moves);
            shots.push_back(d.grab().toImage());
        }
        EXPECT_TRUE(d.HeightScrollBar->hasFocus());
        // Nothing but the focus changed between the two pictures.
        for (QScrollBar* bar : {d.WidthScrollBar, d.HeightScrollBar}) {
            const QRect inner = bar->geometry().adjusted(2, 2, -2, -2);
            const QRect outer = bar->geometry().adjusted(-2, -2, 2, 2);
            int differing = 0;
            for (int y = outer.top(); y <= outer.bottom(); ++y) {
                for (int x = outer.left(); x <= outer.right(); ++x) {
                    if (!inner.contains(x, y) && shots[0].pixel(x, y) != shots[1].pixel(x, y)) {
                        ++differing;
                    }
                }
            }
            EXPECT_GT(differing, bar->width()) << "no focus mark round the bar at " << bar->x();
        }
        d.CancelBtn->click();
    });
}

// The game minimised while the dialog is open, by an X11 window manager (which takes the dialog
// along and brings it back with the game) or as a Wayland compositor tells it (KWin 6), with the
// rules open too or not: the dialog stays, with the bars where the player left them, the clock is
// paused until the return, and the dialog still has the keys. Enter then starts a game of the
// chosen size, Esc leaves the game in play.
TEST_F(OptionsDialogTest, AMinimiseWithTheDialogOpenLosesNeitherTheDialogNorTheGame) {
    struct Case {
        const char* Name;
        bool Wayland;
        bool RulesOpen;
        Qt::Key Key;
    };
    const Case cases[] = {
        {"X11, Enter", false, false, Qt::Key_Return},
        {"X11, Esc", false, false, Qt::Key_Escape},
        {"X11 with the rules open, Enter", false, true, Qt::Key_Return},
        {"X11 with the rules open, Esc", false, true, Qt::Key_Escape},
        {"KWin 6, Enter", true, false, Qt::Key_Return},
        {"KWin 6 with the rules open, Esc", true, true, Qt::Key_Escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainForm& form = *w.Form;
        form.Away->MinimiseUntold = c.Wayland;
        form.Away->WillMinimise = [] { return std::optional<bool>(true); };
        form.NoviceItem->trigger();
        w.Click(Qt::LeftButton, 2, 2);
        ASSERT_TRUE(form.GameTimer->isActive());
        if (c.RulesOpen) {
            w.Activate();
            w.Key(Qt::Key_F1);
            ASSERT_TRUE(form.GameRules->isVisible());
        }
        w.Activate();
        // The window system's word that the game, and with it the dialog, left the screen or came
        // back.
        const auto away = [&](bool leaves, TFormWithOptions& d) {
            if (c.Wayland) {
                form.Away->ExposureChanged(!leaves);
            } else {
                for (QWindow* window : {form.windowHandle(), d.windowHandle()}) {
                    QWindowSystemInterface::handleWindowStateChanged<
                        QWindowSystemInterface::SynchronousDelivery>(
                        window, leaves ? Qt::WindowMinimized : Qt::WindowNoState);
                }
            }
            QTest::qWait(20);
        };
        Open([&](TFormWithOptions& d) {
            d.WidthScrollBar->setValue(25);
            d.HeightScrollBar->setValue(11);
            away(true, d);
            EXPECT_TRUE(d.isVisible()) << "the minimise ended the dialog";
            EXPECT_FALSE(form.GameTimer->isActive()) << "the clock ran on while minimised";
            const std::int32_t paused = form.Field.GameTime;
            away(false, d);
            ASSERT_TRUE(d.isVisible()) << "the return ended the dialog";
            EXPECT_TRUE(form.GameTimer->isActive()) << "the clock stayed paused";
            EXPECT_EQ(form.Field.GameTime, paused + 1);
            EXPECT_EQ(d.WidthScrollBar->value(), 25) << "the return reset the bars";
            EXPECT_EQ(d.HeightScrollBar->value(), 11);
            EXPECT_EQ(d.WidthLabel->text(), QStringLiteral("25"));
            EXPECT_EQ(d.HeightLabel->text(), QStringLiteral("11"));
            if (c.RulesOpen) {
                EXPECT_TRUE(form.GameRules->isVisible()) << "the rules did not come back";
            }
            QTest::qWait(20);
            EXPECT_EQ(QApplication::activeModalWidget(), &d);
            // Where other windows come back the main window asks for the keyboard, which Qt on an
            // X11 server hands on to the modal dialog that blocks it; the headless platform does
            // not, so the keyboard is looked at where nothing else comes back.
            if (!c.RulesOpen) {
                EXPECT_EQ(QGuiApplication::focusWindow(), d.windowHandle())
                    << "the keyboard is not the dialog's";
            }
            QTest::keyClick(d.windowHandle(), c.Key);
            EXPECT_FALSE(d.isVisible()) << "the key did not close the dialog";
        });
        const bool ok = c.Key == Qt::Key_Return;
        EXPECT_EQ(form.FormWithOptions->OptionsAccepted, ok);
        EXPECT_EQ(form.Field.FieldWidth, ok ? 25 : 8);
        EXPECT_EQ(form.Field.FieldHeight, ok ? 11 : 8);
        EXPECT_EQ(form.Field.CustomWidth, ok ? 25 : 12);
        EXPECT_EQ(form.Field.FirstClick, ok) << "the game in play was dropped or kept";
        EXPECT_EQ(form.GameTimer->isActive(), !ok);
        form.Field.CustomWidth = 12;
        form.Field.CustomHeight = 9;
        form.GameRules->close();
    }
}

TEST_F(OptionsDialogTest, FirstShowingIsOnTheScreensCentreLaterOnesOverTheGame) {
    w.Form->move(200, 130);
    QPoint first;
    Open([&](TFormWithOptions& d) {
        first = d.frameGeometry().center();
        d.close();
    });
    const QRect screen = w.Form->screen()->geometry();
    EXPECT_LE((first - screen.center()).manhattanLength(), 2);
    Open([&](TFormWithOptions& d) {
        EXPECT_EQ(d.frameGeometry().topLeft(),
                  CentredOver(w.Form->frameGeometry(), d.frameGeometry().size()));
        d.close();
    });
    // Over a game at the screen's left edge the dialog, wider than the game, stops at the edge.
    const QRect available = w.Form->screen()->availableGeometry();
    w.Form->move(available.topLeft());
    Open([&](TFormWithOptions& d) {
        const QPoint centred = CentredOver(w.Form->frameGeometry(), d.frameGeometry().size());
        ASSERT_LT(centred.x(), available.left());
        EXPECT_EQ(d.frameGeometry().topLeft(), QPoint(available.left(), centred.y()));
        d.close();
    });
}

// Over a main window 100 pixels high: 81 high goes 20 below its top, 80 high 10 below, anything
// taller 20 below; across, the halves are truncated toward zero.
TEST(CentredOverTest, FollowsTheTenAndTwentyPixelRule) {
    const QRect main(100, 200, 300, 100);
    EXPECT_EQ(CentredOver(main, QSize(100, 81)), QPoint(200, 220));
    EXPECT_EQ(CentredOver(main, QSize(100, 80)), QPoint(200, 210));
    EXPECT_EQ(CentredOver(main, QSize(100, 50)), QPoint(200, 225));
    EXPECT_EQ(CentredOver(main, QSize(401, 300)), QPoint(100 + (300 - 401) / 2, 220));
    EXPECT_EQ(CentredOver(main, QSize(301, 300)).x(), 100);  // -1 / 2 is 0
}

}  // namespace
}  // namespace kelvaro::test
