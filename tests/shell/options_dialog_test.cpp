// The custom size dialog: its numbers, its scroll bars and each way out of it.
#include <QScreen>
#include <QScrollBar>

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
            act(dialog);
        });
        w.Form->UserOptionsItem->trigger();
        EXPECT_FALSE(w.Form->FormWithOptions->isVisible());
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

TEST_F(OptionsDialogTest, EveryWayButOkLeavesTheSizeAndTheGame) {
    const std::pair<const char*, std::function<void(TFormWithOptions&)>> ways[] = {
        {"Cancel", [](TFormWithOptions& d) { d.CancelBtn->click(); }},
        {"Esc", [](TFormWithOptions& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TFormWithOptions& d) { d.close(); }},
    };
    for (const auto& [name, way] : ways) {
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

TEST_F(OptionsDialogTest, FirstShowingIsOnTheScreensCentreLaterOnesOverTheGame) {
    w.Form->move(20, 30);
    QPoint first;
    Open([&](TFormWithOptions& d) {
        first = d.frameGeometry().center();
        d.close();
    });
    const QRect screen = w.Form->screen()->geometry();
    EXPECT_LE((first - screen.center()).manhattanLength(), 2);
    Open([&](TFormWithOptions& d) {
        EXPECT_EQ(d.frameGeometry().topLeft(),
                  CenteredOver(w.Form->frameGeometry(), d.frameGeometry().size()));
        d.close();
    });
}

// Over a main window 100 pixels high: 81 high goes 20 below its top, 80 high 10 below, anything
// taller 20 below; across, the halves are truncated toward zero.
TEST(CenteredOverTest, FollowsTheTenAndTwentyPixelRule) {
    const QRect main(100, 200, 300, 100);
    EXPECT_EQ(CenteredOver(main, QSize(100, 81)), QPoint(200, 220));
    EXPECT_EQ(CenteredOver(main, QSize(100, 80)), QPoint(200, 210));
    EXPECT_EQ(CenteredOver(main, QSize(100, 50)), QPoint(200, 225));
    EXPECT_EQ(CenteredOver(main, QSize(401, 300)), QPoint(100 + (300 - 401) / 2, 220));
    EXPECT_EQ(CenteredOver(main, QSize(301, 300)).x(), 100);  // -1 / 2 is 0
}

}  // namespace
}  // namespace kelvaro::test
