// The main window: layout, mouse, menu, clock across minimise and its place on the screen.
#include <qpa/qwindowsysteminterface.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "help_windows.h"
#include "options_dialog.h"
#include "records_windows.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

class MainFormTest : public ::testing::Test {
protected:
    SettingsPlace Settings;
};

using namespace std::chrono_literals;

// A compositor of which the game does not know whether it minimises a window when asked.
std::optional<bool> NotKnownWhetherItMinimises() {
    return std::nullopt;
}

// Counts the events of one type that reach an object.
class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type, int& count)
        : Watched(watched), Type(type), Count(count) {
        Watched->installEventFilter(this);
    }
    ~EventCounter() override { Watched->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        Count += event->type() == Type ? 1 : 0;
        return false;
    }

private:
    QObject* Watched;
    QEvent::Type Type;
    int& Count;
};

// Calls a function as a widget is shown, before the window system shows it.
class ShownHook : public QObject {
public:
    ShownHook(QWidget* watched, std::function<void()> shown)
        : Watched(watched), Shown(std::move(shown)) {
        Watched->installEventFilter(this);
    }
    ~ShownHook() override { Watched->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            Shown();
        }
        return false;
    }

private:
    QWidget* Watched;
    std::function<void()> Shown;
};

// A game under way with the rules open and the main window given the keyboard: the rules.
QWidget* PlayingWithTheRulesOpen(Window& w) {
    w.Click(Qt::LeftButton, 4, 4);
    w.Activate();
    w.Key(Qt::Key_F1);
    w.Activate();
    return w.Form->GameRules;
}

struct Geometry {
    int W, H;
    int ClientWidth, ClientHeight;
    int Mid[3];
    int Mini[3];
};

// The window's layout for six field sizes, straight from a new game of each.
TEST_F(MainFormTest, LaysOutEveryFieldSize) {
    const Geometry table[] = {
        {8, 8, 170, 205, {61, 77, 92}, {114, 130, 145}},
        {16, 16, 330, 365, {141, 157, 172}, {274, 290, 305}},
        {30, 18, 610, 405, {281, 297, 312}, {554, 570, 585}},
        {7, 7, 150, 185, {51, 67, 82}, {94, 110, 125}},
        {35, 20, 710, 445, {331, 347, 362}, {654, 670, 685}},
        {21, 14, 430, 325, {191, 207, 222}, {374, 390, 405}},
    };
    Window w;
    TMainForm& form = *w.Form;
    for (const Geometry& g : table) {
        SCOPED_TRACE(testing::Message() << g.W << " x " << g.H);
        form.DrawForm(static_cast<std::uint8_t>(g.W), static_cast<std::uint8_t>(g.H));
        EXPECT_EQ(form.Client->size(), QSize(g.ClientWidth, g.ClientHeight));
        EXPECT_EQ(form.Client->y(), form.menuBar()->height());
        EXPECT_EQ(form.size(), QSize(g.ClientWidth, form.menuBar()->height() + g.ClientHeight));
        EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the user could resize the window";
        EXPECT_LE(form.width(), 716);
        EXPECT_EQ(form.UpBevel->geometry(), QRect(3, 0, g.W * 20 + 4, 33));
        EXPECT_EQ(form.BigBevel->geometry(), QRect(3, 38, g.W * 20 + 4, g.H * 20 + 4));
        EXPECT_EQ(form.FieldPicture->geometry(), QRect(5, 40, g.W * 20, g.H * 20));
        EXPECT_EQ(form.FieldPicture->Picture().size(), QSize(g.W * 20, g.H * 20));
        const CounterStrip& c = form.Screen->Counters;
        EXPECT_EQ(c.OriginalBigBomb.Left, 8);
        EXPECT_EQ(c.BigBombDigit1.Left, 24);
        EXPECT_EQ(c.BigBombDigit2.Left, 39);
        EXPECT_EQ(c.OriginalMidBomb.Left, g.Mid[0]);
        EXPECT_EQ(c.MidBombDigit1.Left, g.Mid[1]);
        EXPECT_EQ(c.MidBombDigit2.Left, g.Mid[2]);
        EXPECT_EQ(c.OriginalMiniBomb.Left, g.Mini[0]);
        EXPECT_EQ(c.MiniBombDigit1.Left, g.Mini[1]);
        EXPECT_EQ(c.MiniBombDigit2.Left, g.Mini[2]);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Kelvaro"));
    }
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// A field where cell (1, 1) is a 3 beside a mini and a mid mine; one more mine far away keeps
// the game from being won by the marks around it.
const std::vector<std::string> kCorner = {
    ".1......",  //
    "2.......",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    ".......3",
};

TEST_F(MainFormTest, LeftReleaseWithTheRightHeldChords) {
    Window w;
    LayMines(*w.Form, kCorner);
    w.Click(Qt::LeftButton, 1, 1);  // the first click opens the 3 alone
    ASSERT_EQ(w.Form->Field.StateGrid(1, 1), kOpened);
    w.Mark(2, 1, kMini);
    w.Mark(1, 2, kMid);

    w.Press(Qt::LeftButton, w.Cell(1, 1));
    w.Press(Qt::RightButton, w.Cell(1, 1));
    w.Release(Qt::LeftButton, w.Cell(1, 1));
    EXPECT_EQ(w.Form->Field.StateGrid(2, 2), kOpened) << "the chord did not open (2, 2)";
    w.Release(Qt::RightButton, w.Cell(1, 1));
    EXPECT_FALSE(w.Form->Field.GameOver);
}

TEST_F(MainFormTest, MiddleButtonChords) {
    Window w;
    LayMines(*w.Form, kCorner);
    w.Click(Qt::LeftButton, 1, 1);
    w.Mark(2, 1, kMid);   // wrong: a mini mine lies there
    w.Mark(1, 2, kMini);  // wrong: a mid mine lies there
    w.Click(Qt::MiddleButton, 1, 1);
    EXPECT_TRUE(w.Form->Field.GameOver) << "a chord over a wrong mark loses";
    EXPECT_TRUE(w.Form->Screen->Counters.LoseImage.Visible);
    EXPECT_FALSE(w.Form->GameTimer->isActive());
}

TEST_F(MainFormTest, ReleaseOutsideAfterPressInsideReachesTheField) {
    Window w;
    QSignalSpy ups(w.Form->FieldPicture, &FieldPictureWidget::MouseUp);
    w.Press(Qt::LeftButton, w.Cell(2, 2));
    const QPoint outside(w.Form->width() / 2, w.Form->menuBar()->height() + 10);  // counters
    QTest::mouseMove(w.Handle(), outside);
    w.Release(Qt::LeftButton, outside);
    ASSERT_EQ(ups.count(), 1) << "the field lost the mouse when it left the field";
    EXPECT_LT(ups.at(0).at(3).toInt(), 0) << "the release was not reported where it happened";
    EXPECT_TRUE(w.Form->Field.FirstClick) << "a release outside the field opened a cell";
    EXPECT_FALSE(w.Form->GameTimer->isActive());
}

// A quick second click arrives as a double click: each of its presses is a press to the game, so
// a fast double right click goes on to the second mark, mid.
TEST_F(MainFormTest, AQuickSecondClickIsAPressLikeAnyOther) {
    Window w;
    TMainForm& form = *w.Form;
    LayMines(form, kCorner);
    w.Click(Qt::LeftButton, 1, 1);
    ASSERT_EQ(form.Field.StateGrid(1, 1), kOpened);
    const QSignalSpy presses(form.FieldPicture, &FieldPictureWidget::MouseDown);
    QTest::mouseDClick(w.Handle(), Qt::RightButton, {}, w.Cell(4, 4));
    EXPECT_EQ(presses.count(), 2) << "a press of the double click was lost";
    EXPECT_EQ(form.Field.StateGrid(4, 4), kMid);
    QTest::mouseDClick(w.Handle(), Qt::RightButton, {}, w.Cell(4, 4));
    EXPECT_EQ(form.Field.StateGrid(4, 4), kClosed) << "big, then none";
    EXPECT_EQ(presses.count(), 4);
}

// Only the left, right and middle buttons play: a mouse's side buttons neither open, mark nor
// chord.
TEST_F(MainFormTest, TheMousesOtherButtonsLeaveTheField) {
    Window w;
    TMainForm& form = *w.Form;
    LayMines(form, kCorner);
    w.Click(Qt::LeftButton, 1, 1);
    ASSERT_EQ(form.Field.StateGrid(1, 1), kOpened);
    w.Mark(2, 1, kMini);
    w.Mark(1, 2, kMid);
    const QSignalSpy presses(form.FieldPicture, &FieldPictureWidget::MouseDown);
    const QSignalSpy releases(form.FieldPicture, &FieldPictureWidget::MouseUp);
    for (const Qt::MouseButton button : {Qt::BackButton, Qt::ForwardButton, Qt::ExtraButton3}) {
        SCOPED_TRACE(button);
        for (const QPoint cell : {QPoint(4, 4), QPoint(2, 1), QPoint(1, 1)}) {
            w.Click(button, cell.x(), cell.y());
        }
    }
    EXPECT_EQ(presses.count(), 0);
    EXPECT_EQ(releases.count(), 0);
    EXPECT_EQ(form.Field.StateGrid(4, 4), kClosed);
    EXPECT_EQ(form.Field.StateGrid(2, 1), kMini);
    EXPECT_EQ(form.Field.StateGrid(2, 2), kClosed) << "a side button chorded";
    EXPECT_FALSE(form.Field.GameOver);
}

TEST_F(MainFormTest, MenuItemsStartGamesAndSetTheirMarks) {
    Window w;
    TMainForm& form = *w.Form;
    struct Case {
        QAction* Item;
        std::int32_t Mode;
        int W, H;
    };
    const Case cases[] = {{form.ProfyItem, kProfyMode, 30, 18},
                          {form.DiletantItem, kDiletantMode, 16, 16},
                          {form.DiletantItem, kDiletantMode, 16, 16},  // already checked
                          {form.NoviceItem, kNoviceMode, 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item->text().toStdString());
        w.Click(Qt::LeftButton, 3, 3);
        ASSERT_FALSE(form.Field.FirstClick);
        c.Item->trigger();
        EXPECT_EQ(form.Field.GameMode, c.Mode);
        EXPECT_EQ(form.Field.FieldWidth, c.W);
        EXPECT_EQ(form.Field.FieldHeight, c.H);
        EXPECT_TRUE(form.Field.FirstClick) << "no new game";
        for (QAction* item :
             {form.NoviceItem, form.DiletantItem, form.ProfyItem, form.UserOptionsItem}) {
            EXPECT_EQ(item->isChecked(), item == c.Item) << item->text().toStdString();
        }
    }
}

TEST_F(MainFormTest, F2StartsANewGameOfTheSameSizeAndLeavesTheMarks) {
    Window w;
    TMainForm& form = *w.Form;
    form.DiletantItem->trigger();
    w.Click(Qt::LeftButton, 5, 5);
    ASSERT_TRUE(form.GameTimer->isActive());
    QTest::keyClick(form.windowHandle(), Qt::Key_F2);
    EXPECT_TRUE(form.Field.FirstClick);
    EXPECT_FALSE(form.GameTimer->isActive());
    EXPECT_EQ(form.Field.GameTime, 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kelvaro"));
    EXPECT_EQ(form.Field.FieldWidth, 16);
    EXPECT_TRUE(form.DiletantItem->isChecked());
    EXPECT_FALSE(form.NoviceItem->isChecked());
    for (int x = 1; x <= 16; ++x) {
        for (int y = 1; y <= 16; ++y) {
            ASSERT_EQ(form.Field.StateGrid(x, y), kClosed);
        }
    }
}

TEST_F(MainFormTest, TheMenuHasItsCaptionsAndShortcuts) {
    Window w;
    TMainForm& form = *w.Form;
    EXPECT_EQ(form.GameItem->title(), QStringLiteral("&Игра"));
    EXPECT_EQ(form.HelpItem->title(), QStringLiteral("&?"));
    const std::pair<QAction*, const char*> items[] = {{form.NewGameItem, "Новая &игра"},
                                                      {form.NoviceItem, "&Новичок"},
                                                      {form.DiletantItem, "&Любитель"},
                                                      {form.ProfyItem, "&Профессионал"},
                                                      {form.UserOptionsItem, "Н&астройка"},
                                                      {form.RecordsItem, "&Рекорды"},
                                                      {form.ExitItem, "В&ыход"},
                                                      {form.RulesItem, "&Правила"},
                                                      {form.AboutItem, "&О программе"}};
    for (const auto& [item, caption] : items) {
        EXPECT_EQ(item->text(), QString::fromUtf8(caption));
    }
    EXPECT_EQ(form.NewGameItem->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(form.RulesItem->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(form.RecordsItem->shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_EQ(form.ExitItem->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_EQ(form.GameItem->actions().size(), 10);  // with the separators N3, N1 and N8
    EXPECT_EQ(form.HelpItem->actions().size(), 3);
}

// The clock ticks a tenth every 100 ms from the first click, the caption showing each whole
// second; minimising pauses it; restoring adds a tenth and runs it on.
TEST_F(MainFormTest, ClockPausesWhileMinimised) {
    Window w;
    TMainForm& form = *w.Form;
    HandedTime time(form.Time);
    w.Click(Qt::LeftButton, 4, 4);
    ASSERT_TRUE(form.GameTimer->isActive());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Время: 0"));
    for (int tenth = 1; tenth <= 10; ++tenth) {
        time.Pass(99ms);
        ASSERT_EQ(form.Field.GameTime, tenth - 1) << "a tick came early";
        time.Pass(1ms);
        ASSERT_EQ(form.Field.GameTime, tenth) << "no tick 100 ms after the one before";
        EXPECT_EQ(form.windowTitle(),
                  tenth < 10 ? QStringLiteral("Время: 0") : QStringLiteral("Время: 1"));
    }

    QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized)) << "Esc did not minimise";
    EXPECT_FALSE(form.GameTimer->isActive());
    const std::int32_t paused = form.Field.GameTime;
    for (int wait = 0; wait < 3; ++wait) {
        time.Pass(100ms);
    }
    EXPECT_EQ(form.Field.GameTime, paused) << "the clock ran while minimised";
    form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    EXPECT_EQ(form.Field.GameTime, paused + 1);
    EXPECT_TRUE(form.GameTimer->isActive());
    time.Pass(99ms);
    EXPECT_EQ(form.Field.GameTime, paused + 1);
    time.Pass(1ms);
    EXPECT_EQ(form.Field.GameTime, paused + 2) << "the clock did not run on 100 ms after";
}

// The clock counts the ticks it gets, not the time that went by: where the game was held up past
// its ticks, one late tick comes, and the next one 100 ms after it.
TEST_F(MainFormTest, TheClockCountsTheTicksItGetsNotTheTimeThatWentBy) {
    Window w;
    TMainForm& form = *w.Form;
    HandedTime time(form.Time);
    w.Click(Qt::LeftButton, 4, 4);
    time.Pass(1000ms);
    EXPECT_EQ(form.Field.GameTime, 1) << "the ticks the game missed were counted";
    time.Pass(99ms);
    EXPECT_EQ(form.Field.GameTime, 1);
    time.Pass(1ms);
    EXPECT_EQ(form.Field.GameTime, 2);
}

// Esc takes the whole game off the screen, the rules and the best players with it; the restore
// from the taskbar brings back the windows that were open, where they were.
TEST_F(MainFormTest, EscHidesEveryWindowOfTheGameAndTheRestoreBringsThemBack) {
    Window w;
    TMainForm& form = *w.Form;
    w.Click(Qt::LeftButton, 4, 4);
    ASSERT_TRUE(form.GameTimer->isActive());
    w.Activate();
    QTest::keyClick(w.Handle(), Qt::Key_F1);
    w.Activate();
    QTest::keyClick(w.Handle(), Qt::Key_R, Qt::AltModifier);
    QWidget* const rules = form.GameRules;
    QWidget* const records = form.RecordsForm;
    ASSERT_TRUE(rules->isVisible());
    ASSERT_TRUE(records->isVisible());
    // The player has moved them apart.
    rules->move(form.frameGeometry().topLeft() + QPoint(30, 40));
    records->move(form.frameGeometry().topLeft() + QPoint(90, 20));
    const QPoint rulesAt = rules->pos();
    const QPoint recordsAt = records->pos();

    w.Activate();
    QTest::keyClick(w.Handle(), Qt::Key_Escape);
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
    for (const QWidget* other : {rules, records}) {
        EXPECT_TRUE(!other->isVisible() || other->windowState().testFlag(Qt::WindowMinimized))
            << other->windowTitle().toStdString() << " stayed on the screen";
    }
    EXPECT_FALSE(form.GameTimer->isActive());
    const std::int32_t paused = form.Field.GameTime;

    form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    for (const QWidget* other : {rules, records}) {
        EXPECT_TRUE(other->isVisible() && !other->windowState().testFlag(Qt::WindowMinimized))
            << other->windowTitle().toStdString() << " did not come back";
    }
    EXPECT_EQ(rules->pos(), rulesAt);
    EXPECT_EQ(records->pos(), recordsAt);
    EXPECT_FALSE(form.About->isVisible());
    EXPECT_FALSE(form.FormWithOptions->isVisible());
    EXPECT_FALSE(form.InputName->isVisible());
    EXPECT_EQ(form.Field.GameTime, paused + 1) << "the clock was not resumed exactly once";
    EXPECT_TRUE(form.GameTimer->isActive());
}

TEST_F(MainFormTest, AFreshGameStaysStoppedAcrossMinimiseAndNothingTicksIdle) {
    Window w;
    TMainForm& form = *w.Form;
    form.setWindowState(Qt::WindowMinimized);
    form.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(form.Field.GameTime, 0);
    for (const QTimer* timer : form.findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive()) << "a timer runs with no game running";
    }
}

TEST_F(MainFormTest, EscInADialogDoesNotMinimiseTheGame) {
    Window w;
    QTimer::singleShot(0, [&] { QTest::keyClick(w.Form->FormWithOptions, Qt::Key_Escape); });
    w.Form->UserOptionsItem->trigger();
    EXPECT_FALSE(w.Form->windowState().testFlag(Qt::WindowMinimized));
}

// Where the window system never tells of minimising (Wayland), Esc pauses the clock and hides the
// other windows until the player is back: a key, a click, or the window active again after being
// inactive. No window state that Qt reports in between, gone or come back, resumes the clock.
TEST_F(MainFormTest, WhereMinimisingGoesUntoldEscPausesUntilThePlayerIsBack) {
    struct Case {
        const char* Name;
        std::function<void(Window&)> Back;
    };
    const Case cases[] = {
        {"a key", [](Window& w) { w.Key(Qt::Key_Right); }},
        {"a click on the field", [](Window& w) { w.Click(Qt::RightButton, 8, 8); }},
        {"the window active again after another one",
         [](Window& w) {
             QWidget elsewhere;
             elsewhere.show();
             elsewhere.windowHandle()->requestActivate();
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
             ASSERT_FALSE(w.Form->GameTimer->isActive()) << "the clock ran on when away";
             w.Activate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Window w;
        TMainForm& form = *w.Form;
        HandedTime time(*form.Away);
        form.Away->MinimiseUntold = true;
        form.Away->WillMinimise = NotKnownWhetherItMinimises;
        w.Click(Qt::LeftButton, 4, 4);
        ASSERT_TRUE(form.GameTimer->isActive());
        w.Activate();
        w.Key(Qt::Key_F1);
        QWidget* const rules = form.GameRules;
        ASSERT_TRUE(rules->isVisible());

        w.Activate();
        w.Key(Qt::Key_Escape);
        EXPECT_FALSE(form.GameTimer->isActive()) << "Esc did not pause the clock";
        // The compositor has its while to minimise the window, which would take the keyboard.
        time.Pass(kMinimiseAnswerWait - 1ms);
        EXPECT_TRUE(rules->isVisible()) << "the rules left before the compositor could answer";
        time.Pass(1ms);
        EXPECT_FALSE(rules->isVisible())
            << "the rules stayed on the screen, where the compositor left the game there";
        EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized)) << "no minimise was asked";
        const std::int32_t paused = form.Field.GameTime;
        // What Qt reports on Wayland: the window normal again at once, then states that come and
        // go. None of it is the player's return.
        form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
        form.setWindowState(Qt::WindowMinimized);
        form.setWindowState(Qt::WindowNoState);
        QTest::qWait(20);  // the window system's answers to those requests, the game still away
        w.Activate();
        EXPECT_FALSE(form.GameTimer->isActive()) << "a window state resumed the clock";
        EXPECT_FALSE(rules->isVisible());

        c.Back(w);
        EXPECT_TRUE(form.GameTimer->isActive()) << "the clock stayed paused";
        EXPECT_EQ(form.Field.GameTime, paused + 1) << "the clock was not resumed exactly once";
        EXPECT_TRUE(rules->isVisible()) << "the rules did not come back";
        EXPECT_FALSE(form.windowState().testFlag(Qt::WindowMinimized));

        // The next Esc leaves again, and asks again for the minimise.
        w.Activate();
        w.Key(Qt::Key_Escape);
        EXPECT_FALSE(form.GameTimer->isActive()) << "a second Esc did not pause the clock";
        EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
    }
}

// A Wayland compositor may give the keyboard to a window as it appears. A window that came back
// after Esc and took the keyboard before the main window had it again makes the main window ask
// for it back. Where the compositor gives it, the main window stays where it is; where it does
// not, the main window appears anew after the other one, once no button is held (the click that
// brought the player back still ends on the field). Once the main window has had the keyboard, a
// window the player goes to keeps it, with no key or click first (Alt+Tab), and Esc there is
// that window's.
TEST_F(MainFormTest, AWindowThatComesBackAfterEscDoesNotKeepTheKeyboardFromTheGame) {
    enum class Desktop { Honours, Ignores, IgnoresWithAButtonHeld };
    for (const Desktop desktop :
         {Desktop::Honours, Desktop::Ignores, Desktop::IgnoresWithAButtonHeld}) {
        SCOPED_TRACE(static_cast<int>(desktop));
        Window w;
        TMainForm& form = *w.Form;
        HandedTime time(*form.Away);
        form.Away->MinimiseUntold = true;
        form.Away->WillMinimise = NotKnownWhetherItMinimises;
        form.Away->NewWindowsTakeTheKeyboard = true;
        int asked = 0;
        const auto giveTheMainWindowTheKeyboard = form.Away->AskForTheKeyboard;
        const bool honours = desktop == Desktop::Honours;
        form.Away->AskForTheKeyboard = [&] {
            ++asked;
            if (honours) {
                giveTheMainWindowTheKeyboard();
            }
        };
        QWidget* const rules = PlayingWithTheRulesOpen(w);
        w.Key(Qt::Key_Escape);
        time.Pass(kMinimiseAnswerWait);
        ASSERT_FALSE(rules->isVisible());
        int hidden = 0;
        const EventCounter counter(&form, QEvent::Hide, hidden);
        const QSignalSpy released(form.FieldPicture, &FieldPictureWidget::MouseUp);
        // The compositor gives the keyboard to the rules as they appear.
        int rulesActivated = 0;
        const EventCounter activations(rules, QEvent::WindowActivate, rulesActivated);
        ShownHook takesTheKeyboard(rules, [rules] { rules->windowHandle()->requestActivate(); });
        if (desktop == Desktop::IgnoresWithAButtonHeld) {
            w.Press(Qt::LeftButton, w.Cell(1, 1));  // a click on the field brings the player back
        } else {
            w.Key(Qt::Key_Right);
        }
        ASSERT_TRUE(rules->isVisible()) << "the rules did not come back";
        ASSERT_TRUE(form.GameTimer->isActive());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rulesActivated > 0; }))
            << "the rules never took the keyboard";
        const auto mainHasTheKeyboard = [&] {
            return form.isVisible() && QGuiApplication::focusWindow() == form.windowHandle();
        };
        switch (desktop) {
            case Desktop::Honours:
                EXPECT_TRUE(QTest::qWaitFor(mainHasTheKeyboard))
                    << "the main window did not ask for the keyboard back";
                time.Pass(kKeyboardBackWait);
                EXPECT_EQ(hidden, 0) << "the main window appeared anew, losing its place";
                break;
            case Desktop::IgnoresWithAButtonHeld:
                ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= 2; }));
                time.Pass(kKeyboardBackWait);
                EXPECT_EQ(hidden, 0) << "the main window appeared anew under a held button";
                w.Release(Qt::LeftButton, w.Cell(1, 1));
                EXPECT_EQ(released.count(), 1)
                    << "the click that brought the player back did not end on the field";
                [[fallthrough]];
            case Desktop::Ignores:
                // Asked as the windows came back, then again once the rules took the keyboard.
                ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= 2; }))
                    << "the keyboard was not asked back";
                time.Pass(kKeyboardBackWait - 1ms);
                EXPECT_EQ(hidden, 0) << "the main window appeared anew before its wait was over";
                time.Pass(1ms);
                EXPECT_TRUE(QTest::qWaitFor([&] { return hidden == 1 && mainHasTheKeyboard(); }))
                    << "the main window did not appear anew with the keyboard; hidden " << hidden;
                break;
        }
        EXPECT_TRUE(rules->isVisible());

        // The player's own choice, right away and with no key first: Alt+Tab to the rules.
        rules->windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QGuiApplication::focusWindow() == rules->windowHandle(); }));
        time.Pass(kKeyboardBackWait);
        QTest::qWait(20);
        EXPECT_EQ(QGuiApplication::focusWindow(), rules->windowHandle())
            << "the main window took the keyboard back from the player's choice";
        QTest::keyClick(rules->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rules->isVisible(); }))
            << "Esc in the rules did not close them";
        if (desktop != Desktop::IgnoresWithAButtonHeld) {  // whose click may have found a mine
            EXPECT_TRUE(form.GameTimer->isActive()) << "Esc in the rules paused the game";
        }
        EXPECT_FALSE(form.windowState().testFlag(Qt::WindowMinimized))
            << "Esc in the rules minimised the game";
        EXPECT_EQ(hidden, desktop == Desktop::Honours ? 0 : 1);
    }
}

// On X11 the windows that come back are shown without taking the keyboard, which the window
// managers honour, and nothing is watched: a window the player goes to right after the return
// keeps the keyboard, and the main window never appears anew.
TEST_F(MainFormTest, OnX11TheWindowsComeBackWithoutTakingTheKeyboard) {
    Window w;
    TMainForm& form = *w.Form;
    HandedTime time(*form.Away);
    int asked = 0;
    form.Away->AskForTheKeyboard = [&asked] { ++asked; };  // and refused
    QWidget* const rules = PlayingWithTheRulesOpen(w);
    w.Key(Qt::Key_Escape);
    ASSERT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
    ASSERT_FALSE(rules->isVisible());
    bool quietly = false;
    ShownHook shown(rules, [&] {
        quietly = rules->windowHandle()->property("_q_showWithoutActivating").toBool();
    });
    int hidden = 0;
    const EventCounter counter(&form, QEvent::Hide, hidden);
    form.setWindowState(Qt::WindowNoState);  // the window manager's restore
    ASSERT_TRUE(rules->isVisible());
    EXPECT_TRUE(quietly) << "the rules came back asking for the keyboard";
    EXPECT_FALSE(rules->windowHandle()->property("_q_showWithoutActivating").toBool())
        << "the rules would never take the keyboard again as they are shown";
    rules->windowHandle()->requestActivate();  // the player's choice, or the window manager's
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == rules->windowHandle(); }));
    for (int wait = 0; wait < 3; ++wait) {
        time.Pass(kKeyboardBackWait);
    }
    EXPECT_EQ(QGuiApplication::focusWindow(), rules->windowHandle());
    EXPECT_EQ(asked, 1) << "the keyboard was asked for other than once, as the windows came back";
    EXPECT_EQ(hidden, 0) << "the main window appeared anew";
}

// What the window system answers once the game left by Esc, or what it tells by itself, in turn;
// whatever the order and however late, the game ends away with the clock paused once, and back
// with it running on once, the rules back on the screen and the keyboard with the main window.
TEST_F(MainFormTest, TheWindowSystemsAnswersDecideNotTheirSpeed) {
    enum class Step { Esc, Deactivate, Activate, Unexpose, Expose, Key, Pass2s };
    struct Case {
        const char* Name;
        std::optional<bool> Minimises;  // as the game knows the compositor
        std::vector<Step> Away;         // the game ends away, paused
        std::vector<Step> Back;         // the game ends back
        bool RulesHiddenByTheGame;
    };
    using S = Step;
    const Case cases[] = {
        {"KWin 5: minimised on time",
         true,
         {S::Esc, S::Deactivate, S::Pass2s},
         {S::Activate},
         false},
        {"KWin 5: minimised after 2 s",
         true,
         {S::Esc, S::Pass2s, S::Deactivate},
         {S::Activate},
         false},
        {"KWin 6: minimised after 2 s, told",
         true,
         {S::Esc, S::Pass2s, S::Unexpose, S::Deactivate},
         {S::Expose, S::Expose, S::Activate},
         false},
        {"KWin 6: the task bar's minimise",
         true,
         {S::Unexpose, S::Deactivate, S::Pass2s},
         {S::Expose, S::Activate, S::Expose},
         false},
        {"KWin 6: back, the keyboard before the picture",
         true,
         {S::Esc, S::Unexpose},
         {S::Activate, S::Expose},
         false},
        {"KWin 6: told twice",
         true,
         {S::Esc, S::Unexpose, S::Deactivate, S::Unexpose},
         {S::Expose, S::Activate},
         false},
        {"unknown: minimised on time",
         std::nullopt,
         {S::Esc, S::Deactivate, S::Pass2s},
         {S::Activate},
         false},
        {"unknown: minimised after 2 s",
         std::nullopt,
         {S::Esc, S::Pass2s, S::Deactivate},
         {S::Activate},
         true},
        {"unknown: never minimised", std::nullopt, {S::Esc, S::Pass2s}, {S::Key}, true},
        {"sway: no minimise", false, {S::Esc}, {S::Key}, true},
        {"sway: no minimise, the keyboard elsewhere and back",
         false,
         {S::Esc, S::Deactivate, S::Pass2s},
         {S::Activate},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Window w;
        TMainForm& form = *w.Form;
        HandedTime time(*form.Away);
        form.Away->MinimiseUntold = true;
        form.Away->WillMinimise = [&c] { return c.Minimises; };
        QWidget* const rules = PlayingWithTheRulesOpen(w);
        ASSERT_TRUE(form.GameTimer->isActive());
        int rulesHidden = 0;
        const EventCounter counter(rules, QEvent::Hide, rulesHidden);
        QWidget elsewhere;
        QWindow* const main = form.windowHandle();
        const auto step = [&](Step s) {
            switch (s) {
                case Step::Esc:
                    w.Key(Qt::Key_Escape);
                    break;
                case Step::Deactivate:
                    elsewhere.show();
                    elsewhere.windowHandle()->requestActivate();
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return QApplication::activeWindow() == &elsewhere; }));
                    break;
                case Step::Activate:
                    w.Activate();
                    break;
                // The headless platform keeps every shown window exposed: the window's
                // exposure goes straight where the game's filter takes it.
                case Step::Unexpose:
                    form.Away->ExposureChanged(false);
                    break;
                case Step::Expose:
                    form.Away->ExposureChanged(true);
                    break;
                case Step::Key:
                    w.Key(Qt::Key_Right);
                    break;
                case Step::Pass2s:
                    time.Pass(2000ms);
                    break;
            }
        };
        for (const Step s : c.Away) {
            step(s);
            EXPECT_FALSE(form.GameTimer->isActive())
                << "the clock ran on while away, step " << static_cast<int>(s);
        }
        const std::int32_t paused = form.Field.GameTime;
        EXPECT_EQ(rulesHidden, c.RulesHiddenByTheGame ? 1 : 0)
            << "the game hid the rules where the compositor took them along, or the reverse";
        for (const Step s : c.Back) {
            step(s);
        }
        EXPECT_TRUE(form.GameTimer->isActive()) << "the clock stayed paused";
        EXPECT_EQ(form.Field.GameTime, paused + 1) << "the clock was not resumed exactly once";
        EXPECT_TRUE(rules->isVisible()) << "the rules did not come back";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == main; }))
            << "the keyboard is not with the main window";

        // Nothing is left over: the next minimise the compositor tells pauses the game again.
        if (c.Minimises != true) {
            continue;
        }
        step(Step::Unexpose);
        EXPECT_FALSE(form.GameTimer->isActive()) << "a second minimise left the clock running";
        step(Step::Expose);
        EXPECT_TRUE(form.GameTimer->isActive());
    }
}

// Sway, which minimises nothing, takes a window that others cover off the screen: the game plays
// on, and the game's own windows over it do not stop it.
TEST_F(MainFormTest, WhereTheCompositorMinimisesNothingAWindowTakenOffTheScreenPlaysOn) {
    for (const std::optional<bool> minimises :
         {std::optional<bool>(false), std::optional<bool>()}) {
        SCOPED_TRACE(minimises ? "sway" : "a compositor not known");
        Window w;
        TMainForm& form = *w.Form;
        form.Away->MinimiseUntold = true;
        form.Away->WillMinimise = [minimises] { return minimises; };
        w.Click(Qt::LeftButton, 4, 4);
        ASSERT_TRUE(form.GameTimer->isActive());
        form.Away->ExposureChanged(false);
        EXPECT_TRUE(form.GameTimer->isActive()) << "the clock paused under a window over the game";
        form.Away->ExposureChanged(true);
        EXPECT_TRUE(form.GameTimer->isActive());
    }
}

// The other windows come back in the order they lay, the one the player had last on top: shown
// last.
TEST_F(MainFormTest, TheOtherWindowsComeBackInTheOrderTheyLay) {
    for (const bool rulesLast : {true, false}) {
        SCOPED_TRACE(rulesLast ? "the rules on top" : "the best players on top");
        Window w;
        TMainForm& form = *w.Form;
        w.Click(Qt::LeftButton, 4, 4);
        w.Activate();
        w.Key(Qt::Key_F1);
        w.Activate();
        w.Key(Qt::Key_R, Qt::AltModifier);
        QWidget* const rules = form.GameRules;
        QWidget* const records = form.RecordsForm;
        ASSERT_TRUE(rules->isVisible() && records->isVisible());
        QWidget* const top = rulesLast ? rules : records;
        QWidget* const below = rulesLast ? records : rules;
        for (QWidget* window : {below, top}) {
            window->windowHandle()->requestActivate();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
        }
        w.Activate();
        w.Key(Qt::Key_Escape);
        ASSERT_FALSE(rules->isVisible() || records->isVisible());
        std::vector<QWidget*> shown;
        ShownHook rulesShown(rules, [&] { shown.push_back(rules); });
        ShownHook recordsShown(records, [&] { shown.push_back(records); });
        form.setWindowState(Qt::WindowNoState);
        EXPECT_EQ(shown, (std::vector<QWidget*>{below, top}));
    }
}

// A compositor that minimises the game takes the keyboard from it, and its transient windows go
// along and come back with it, where they were: the game hides none of them, which would make
// new windows of them for the compositor to place anew.
TEST_F(MainFormTest, WhereTheCompositorMinimisesTheGameItsWindowsAreLeftToIt) {
    Window w;
    TMainForm& form = *w.Form;
    HandedTime time(*form.Away);
    form.Away->MinimiseUntold = true;
    form.Away->WillMinimise = NotKnownWhetherItMinimises;
    form.Away->NewWindowsTakeTheKeyboard = true;
    w.Click(Qt::LeftButton, 4, 4);
    w.Activate();
    w.Key(Qt::Key_F1);
    QWidget* const rules = form.GameRules;
    w.Activate();
    int hidden = 0;
    const EventCounter counter(rules, QEvent::Hide, hidden);
    w.Key(Qt::Key_Escape);
    QWidget elsewhere;  // the keyboard taken from the game as the compositor minimises it
    elsewhere.show();
    elsewhere.windowHandle()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
    EXPECT_FALSE(form.GameTimer->isActive()) << "Esc did not pause the clock";
    time.Pass(kMinimiseAnswerWait);
    EXPECT_EQ(hidden, 0) << "the game hid a window that the compositor minimised with it";

    w.Activate();  // back from the task bar
    EXPECT_TRUE(form.GameTimer->isActive()) << "the clock stayed paused";
    EXPECT_EQ(hidden, 0);
}

// Where minimising goes untold, a minimise that Qt carries out itself (the minimise button of the
// title bar it draws) pauses the game as Esc does, until the player is back.
TEST_F(MainFormTest, AMinimiseFromQtsOwnTitleBarPausesTheGame) {
    Window w;
    TMainForm& form = *w.Form;
    HandedTime time(*form.Away);
    form.Away->MinimiseUntold = true;
    form.Away->WillMinimise = NotKnownWhetherItMinimises;
    w.Click(Qt::LeftButton, 4, 4);
    w.Activate();
    w.Key(Qt::Key_F1);
    QWidget* const rules = form.GameRules;
    ASSERT_TRUE(rules->isVisible());
    ASSERT_TRUE(form.GameTimer->isActive());

    // As Qt's title bar reports it; the game's own request for a minimise is no such report.
    form.setWindowState(form.windowState() | Qt::WindowMinimized);
    form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(form.GameTimer->isActive()) << "a requested window state paused the clock";
    QTest::qWait(20);
    QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
        form.windowHandle(), Qt::WindowMinimized);
    EXPECT_FALSE(form.GameTimer->isActive()) << "the clock ran on while minimised";
    time.Pass(kMinimiseAnswerWait);
    EXPECT_FALSE(rules->isVisible()) << "the rules stayed on the screen";
    const std::int32_t paused = form.Field.GameTime;

    w.Activate();
    w.Key(Qt::Key_Right);
    EXPECT_TRUE(form.GameTimer->isActive()) << "the clock stayed paused";
    EXPECT_EQ(form.Field.GameTime, paused + 1);
    EXPECT_TRUE(rules->isVisible()) << "the rules did not come back";
    EXPECT_FALSE(form.windowState().testFlag(Qt::WindowMinimized));
}

// Qt may believe a button held whose release it never saw: the main window waits for it a
// bounded while, then stops waiting, and does not appear anew even once the button is up.
TEST_F(MainFormTest, AButtonHeldForGoodHoldsBackTheReturnOfTheKeyboardForAWhileOnly) {
    Window w;
    TMainForm& form = *w.Form;
    HandedTime time(*form.Away);
    form.Away->MinimiseUntold = true;
    form.Away->WillMinimise = NotKnownWhetherItMinimises;
    form.Away->NewWindowsTakeTheKeyboard = true;
    form.Away->AskForTheKeyboard = [] {};  // a compositor that ignores the request
    w.Click(Qt::LeftButton, 4, 4);
    w.Activate();
    w.Key(Qt::Key_F1);
    QWidget* const rules = form.GameRules;
    w.Activate();
    w.Key(Qt::Key_Escape);
    time.Pass(kMinimiseAnswerWait);
    int hidden = 0;
    const EventCounter counter(&form, QEvent::Hide, hidden);
    w.Press(Qt::LeftButton, w.Cell(1, 1));  // never released
    ASSERT_TRUE(rules->isVisible());
    rules->windowHandle()->requestActivate();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == rules->windowHandle(); }));
    time.Pass(0ms);  // the request for the keyboard, asked once the rules have it
    for (int wait = 0; wait < kHeldButtonWaits; ++wait) {
        time.Pass(kKeyboardBackWait);
        ASSERT_EQ(hidden, 0) << "the main window appeared anew under a held button, wait " << wait;
    }
    time.Pass(kKeyboardBackWait);  // the first wait and every one after it are over
    w.Release(Qt::LeftButton, w.Cell(1, 1));
    time.Pass(kKeyboardBackWait);
    EXPECT_EQ(hidden, 0) << "the main window waited for the button without end";
}

// On X11 without a window manager no window is minimised: Esc pauses the clock and takes the
// other windows off the screen, and the next key plays on, the clock running, as where
// minimising goes untold.
TEST_F(MainFormTest, EscWithoutAWindowManagerPausesUntilTheNextKey) {
    Window w;
    TMainForm& form = *w.Form;
    HandedTime time(*form.Away);
    form.Away->WillMinimise = [] { return std::optional<bool>(false); };
    w.Click(Qt::LeftButton, 4, 4);
    w.Activate();
    w.Key(Qt::Key_F1);
    QWidget* const rules = form.GameRules;
    w.Activate();
    w.Key(Qt::Key_Escape);
    EXPECT_FALSE(form.GameTimer->isActive()) << "Esc did not pause the clock";
    EXPECT_FALSE(form.windowState().testFlag(Qt::WindowMinimized));
    time.Pass(kMinimiseAnswerWait);
    EXPECT_FALSE(rules->isVisible()) << "the rules stayed on the screen";
    const std::int32_t paused = form.Field.GameTime;

    const int x = form.FieldPicture->Cursor.X;
    w.Key(Qt::Key_Right);
    EXPECT_TRUE(form.GameTimer->isActive()) << "the clock stayed stopped under the next key";
    EXPECT_EQ(form.Field.GameTime, paused + 1);
    EXPECT_EQ(form.FieldPicture->Cursor.X, x + 1) << "the key that brought the player back";
    EXPECT_TRUE(rules->isVisible()) << "the rules did not come back";
}

// Where the game stays on the screen after Esc, the player is back at the next key pressed, not at
// the repeats of a key held down since before the Esc: they leave the clock paused and the other
// windows away.
TEST_F(MainFormTest, TheRepeatsOfAKeyHeldSinceBeforeEscDoNotBringThePlayerBack) {
    struct Case {
        const char* Name;
        bool Untold;
        std::optional<bool> Minimises;
    };
    const Case cases[] = {
        {"sway", true, false},
        {"a compositor not known, which did not minimise", true, std::nullopt},
        {"X11 without a window manager", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Window w;
        TMainForm& form = *w.Form;
        HandedTime time(*form.Away);
        form.Away->MinimiseUntold = c.Untold;
        form.Away->WillMinimise = [&c] { return c.Minimises; };
        QWidget* const rules = PlayingWithTheRulesOpen(w);
        ASSERT_TRUE(form.GameTimer->isActive());
        w.Key(Qt::Key_Escape);
        time.Pass(kMinimiseAnswerWait);
        ASSERT_FALSE(form.GameTimer->isActive());
        ASSERT_FALSE(rules->isVisible());
        const std::int32_t paused = form.Field.GameTime;

        // The right arrow, held down before the Esc, repeats.
        for (int repeat = 0; repeat < 5; ++repeat) {
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                w.Handle(), QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        }
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            w.Handle(), QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        EXPECT_FALSE(form.GameTimer->isActive()) << "a held key's repeats ran the clock on";
        EXPECT_EQ(form.Field.GameTime, paused);
        EXPECT_FALSE(rules->isVisible()) << "a held key's repeats brought the rules back";

        w.Key(Qt::Key_Down);
        EXPECT_TRUE(form.GameTimer->isActive()) << "the next key pressed did not bring it back";
        EXPECT_EQ(form.Field.GameTime, paused + 1);
        EXPECT_TRUE(rules->isVisible());
    }
}

// What the field picture and the client area saw as the main window went: its own members go
// before its child widgets, which must then point at none of them.
class LeftPointers : public QObject {
public:
    explicit LeftPointers(TMainForm& form) : Picture(form.FieldPicture), Client(form.Client) {
        Picture->installEventFilter(this);
    }
    bool Seen = false;
    bool Clear = false;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Hide && !Seen) {
            Seen = true;
            Clear = Picture->Listener == nullptr && Picture->Field == nullptr &&
                    Client->Counters == nullptr;
        }
        return false;
    }

private:
    // The window's children, alive until the window has gone.
    FieldPictureWidget* Picture;
    ClientArea* Client;
};

TEST_F(MainFormTest, TheChildWidgetsPointAtNothingOfTheWindowAsItGoes) {
    Window w;
    w.Activate();
    w.Key(Qt::Key_Right);  // the field with the keyboard, its cursor shown
    LeftPointers left(*w.Form);
    w.Form.reset();
    ASSERT_TRUE(left.Seen) << "the field picture was not hidden as the window went";
    EXPECT_TRUE(left.Clear) << "a child widget still pointed into the window's members";
}

void OpenTheGameMenuByAClick(Window& w) {
    w.Activate();
    QMenuBar* bar = w.Form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(w.Form->GameItem->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Form->GameItem->isVisible(); }));
}

// However a menu of the bar closes, the field has the keys again at once: Space plays and the
// next Esc is the game's. Moving from one menu to the next keeps the menus' keys.
TEST_F(MainFormTest, TheFieldKeysWorkAgainAsSoonAsAMenuCloses) {
    struct Case {
        const char* Name;
        std::function<void(Window&, QMenu*)> Close;
    };
    const Case cases[] = {
        {"Esc", [](Window&, QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }},
        {"Alt", [](Window&, QMenu* menu) { QTest::keyClick(menu, Qt::Key_Alt); }},
        {"a click elsewhere", [](Window&, QMenu* menu) { menu->hide(); }},
        {"a choice",
         [](Window& w, QMenu* menu) {
             menu->setActiveAction(w.Form->NewGameItem);
             QTest::keyClick(menu, Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Window w;
        TMainForm& form = *w.Form;
        OpenTheGameMenuByAClick(w);
        c.Close(w, form.GameItem);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.GameItem->isVisible(); }));
        QTest::qWait(20);
        EXPECT_EQ(form.focusWidget(), form.FieldPicture);

        w.Key(Qt::Key_Space);
        EXPECT_EQ(form.Field.StateGrid(1, 1), kOpened) << "Space did not open the cursor's cell";
        EXPECT_FALSE(form.GameItem->isVisible()) << "Space opened the menu again";
        w.Key(Qt::Key_Escape);
        EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized))
            << "the Esc after the menu was not the game's";
    }

    // From one menu to the next with the arrows, the menus keep the keys.
    Window w;
    TMainForm& form = *w.Form;
    OpenTheGameMenuByAClick(w);
    QTest::keyClick(form.GameItem, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.HelpItem->isVisible(); }));
    QTest::qWait(20);
    EXPECT_TRUE(form.HelpItem->isVisible()) << "the next menu closed";
    QTest::keyClick(form.HelpItem, Qt::Key_Escape);
}

// Alt alone gives the keys to the menu bar; Esc there takes them back from it, and does not
// minimise the game. The next Esc is the game's.
TEST_F(MainFormTest, EscOnTheMenuBarAfterAltLeavesTheMenuBarNotTheScreen) {
    Window w;
    TMainForm& form = *w.Form;
    w.Click(Qt::LeftButton, 4, 4);
    w.Activate();
    w.Key(Qt::Key_Alt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == form.menuBar(); }))
        << "Alt did not give the keys to the menu bar";
    w.Key(Qt::Key_Escape);
    EXPECT_FALSE(form.windowState().testFlag(Qt::WindowMinimized))
        << "Esc on the menu bar minimised the game";
    EXPECT_TRUE(form.GameTimer->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == form.FieldPicture; }))
        << "the field did not get the keys back";
    w.Key(Qt::Key_Escape);
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
}

// Every other window of the game, the error message too, has the main window for its transient
// parent, so that a compositor that places windows itself puts them over the game.
TEST_F(MainFormTest, EveryOtherWindowIsTransientForTheMainWindow) {
    ScriptedRandom random;
    TMainForm form(random);
    form.CreateSecondaryForms();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (QWidget* other : std::initializer_list<QWidget*>{
             form.FormWithOptions, form.GameRules, form.About, form.InputName, form.RecordsForm}) {
        other->show();
        ASSERT_NE(other->windowHandle(), nullptr);
        EXPECT_EQ(other->windowHandle()->transientParent(), form.windowHandle())
            << other->windowTitle().toStdString();
        other->hide();
    }
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* message = QApplication::activeModalWidget()) {
            poll.stop();
            seen = true;
            EXPECT_EQ(message->windowHandle()->transientParent(), form.windowHandle());
            message->close();
        }
    });
    poll.start(0);
    form.ShowError(QStringLiteral("Не удалось сохранить"));
    EXPECT_TRUE(seen) << "no error message showed";
}

// A switch to a larger field that pushes the window past the screen's edge centres it; near the
// top-left corner the corner stays.
TEST_F(MainFormTest, ALargerFieldPastTheScreenEdgeCentresTheWindow) {
    Window w;
    TMainForm& form = *w.Form;
    const QRect screen = form.screen()->geometry();
    form.move(screen.right() - 200, screen.bottom() - 250);
    form.ProfyItem->trigger();
    const QRect outer = form.frameGeometry();
    EXPECT_EQ(outer.left(), screen.left() + std::max(0, (screen.width() - outer.width()) / 2));
    EXPECT_EQ(outer.top(), screen.top() + std::max(0, (screen.height() - outer.height()) / 2));

    form.NoviceItem->trigger();
    form.move(screen.topLeft() + QPoint(10, 10));
    const QPoint corner = form.frameGeometry().topLeft();
    form.ProfyItem->trigger();
    EXPECT_EQ(form.frameGeometry().topLeft(), corner);
}

// After a new field the window is centred on the screen only when it reaches past the screen's
// right or bottom edge, either one alone: touching an edge is still on the screen. The places are
// worked out by hand for the headless screen, 800 x 800, and the windows' outer sizes there, a
// 2-pixel frame round the menu bar and the client area: novice 174 x 228, profy 614 x 428.
// Centred, novice goes to ((800 - 174) / 2, (800 - 228) / 2) = (313, 286) and profy to
// ((800 - 614) / 2, (800 - 428) / 2) = (93, 186).
TEST_F(MainFormTest, ANewFieldIsCentredWhenItReachesPastTheRightOrTheBottomEdge) {
    Window w;
    TMainForm& form = *w.Form;
    ASSERT_EQ(form.screen()->geometry(), QRect(0, 0, 800, 800));
    ASSERT_EQ(form.screen()->availableGeometry(), QRect(0, 0, 800, 800));
    struct Case {
        const char* Name;
        QAction* From;
        QPoint Start;  // the outer top-left corner before the new field
        QAction* To;
        QPoint Expected;
    };
    const Case cases[] = {
        {"past the right edge only", form.NoviceItem, {300, 100}, form.ProfyItem, {93, 186}},
        {"past the bottom edge only", form.NoviceItem, {50, 500}, form.ProfyItem, {93, 186}},
        {"past both edges", form.NoviceItem, {500, 500}, form.ProfyItem, {93, 186}},
        {"inside", form.NoviceItem, {60, 200}, form.ProfyItem, {60, 200}},
        {"touching the right edge", form.NoviceItem, {186, 100}, form.ProfyItem, {186, 100}},
        {"touching the bottom edge", form.NoviceItem, {40, 372}, form.ProfyItem, {40, 372}},
        {"touching both edges", form.NoviceItem, {186, 372}, form.ProfyItem, {186, 372}},
        {"a pixel past the right edge", form.NoviceItem, {187, 100}, form.ProfyItem, {93, 186}},
        {"a pixel past the bottom edge", form.NoviceItem, {40, 373}, form.ProfyItem, {93, 186}},
        // A smaller field keeps the corner of a window dragged half off the screen...
        {"smaller, back inside", form.ProfyItem, {120, 500}, form.NoviceItem, {120, 500}},
        // ...unless even the smaller window reaches past an edge.
        {"smaller, still past the right edge",
         form.ProfyItem,
         {700, 100},
         form.NoviceItem,
         {313, 286}},
        {"smaller, still past the bottom edge",
         form.ProfyItem,
         {150, 650},
         form.NoviceItem,
         {313, 286}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.From->trigger();
        form.move(c.Start);
        ASSERT_EQ(form.frameGeometry().topLeft(), c.Start);
        c.To->trigger();
        ASSERT_EQ(form.frameGeometry().size(),
                  c.To == form.ProfyItem ? QSize(614, 428) : QSize(174, 228))
            << "the places of this table are worked out for other sizes";
        EXPECT_EQ(form.frameGeometry().topLeft(), c.Expected);
    }
}

// The window is centred on the screen at its first showing only: back from a minimise, by Esc or
// by the window manager, it is where the player left it.
TEST_F(MainFormTest, TheWindowComesBackFromAMinimiseWhereThePlayerLeftIt) {
    const std::pair<const char*, std::function<void(Window&, bool)>> ways[] = {
        {"Esc and the restore",
         [](Window& w, bool leaves) {
             if (leaves) {
                 w.Key(Qt::Key_Escape);
             } else {
                 w.Form->setWindowState(Qt::WindowNoState);
             }
         }},
        {"the window manager",
         [](Window& w, bool leaves) {
             QWindowSystemInterface::handleWindowStateChanged<
                 QWindowSystemInterface::SynchronousDelivery>(
                 w.Handle(), leaves ? Qt::WindowMinimized : Qt::WindowNoState);
         }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        Window w;
        w.Form->move(60, 70);
        w.Activate();
        way(w, true);
        ASSERT_TRUE(w.Form->windowState().testFlag(Qt::WindowMinimized));
        way(w, false);
        ASSERT_FALSE(w.Form->windowState().testFlag(Qt::WindowMinimized));
        QTest::qWait(20);
        EXPECT_EQ(w.Form->frameGeometry().topLeft(), QPoint(60, 70)) << "the window moved";
    }
}

// Where the game stays on the screen after Esc, a click anywhere in its window brings the player
// back, not only one on the field: the clock runs on and the rules come back.
TEST_F(MainFormTest, AfterEscAClickAnywhereInTheWindowBringsThePlayerBack) {
    struct Case {
        const char* Name;
        std::function<QPoint(TMainForm&)> At;  // in the main window
    };
    const Case cases[] = {
        {"the counters", [](TMainForm& form) { return form.Client->mapTo(&form, QPoint(60, 20)); }},
        {"the field's frame",
         [](TMainForm& form) { return form.BigBevel->mapTo(&form, QPoint(1, 10)); }},
        {"the menu bar, right of its menus",
         [](TMainForm& form) { return form.menuBar()->mapTo(&form, QPoint(160, 5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Window w;
        TMainForm& form = *w.Form;
        form.Away->MinimiseUntold = true;
        form.Away->WillMinimise = [] { return std::optional<bool>(false); };  // sway
        QWidget* const rules = PlayingWithTheRulesOpen(w);
        w.Key(Qt::Key_Escape);
        ASSERT_FALSE(form.GameTimer->isActive());
        ASSERT_FALSE(rules->isVisible());
        const std::int32_t paused = form.Field.GameTime;

        const QPoint at = c.At(form);
        ASSERT_NE(form.childAt(at), nullptr);
        ASSERT_NE(form.childAt(at), form.FieldPicture) << "the click is on the field";
        w.Press(Qt::LeftButton, at);
        w.Release(Qt::LeftButton, at);
        EXPECT_TRUE(form.GameTimer->isActive()) << "the clock stayed paused";
        EXPECT_EQ(form.Field.GameTime, paused + 1);
        EXPECT_TRUE(rules->isVisible()) << "the rules did not come back";
    }
}

// A chord of both buttons works whichever of the two comes up first; the other one's release
// after it does nothing more.
TEST_F(MainFormTest, ABothButtonChordWorksWhicheverButtonComesUpFirst) {
    for (const Qt::MouseButton first : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(first == Qt::LeftButton ? "left first" : "right first");
        Window w;
        LayMines(*w.Form, kCorner);
        w.Click(Qt::LeftButton, 1, 1);
        w.Mark(2, 1, kMini);
        w.Mark(1, 2, kMid);
        ASSERT_EQ(w.Form->Field.StateGrid(2, 2), kClosed);

        const Qt::MouseButton second = first == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
        w.Press(Qt::LeftButton, w.Cell(1, 1));
        w.Press(Qt::RightButton, w.Cell(1, 1));
        w.Release(first, w.Cell(1, 1));
        EXPECT_EQ(w.Form->Field.StateGrid(2, 2), kOpened) << "the chord did not open (2, 2)";
        w.Release(second, w.Cell(1, 1));
        EXPECT_EQ(w.Form->Field.StateGrid(2, 1), kMini);
        EXPECT_EQ(w.Form->Field.StateGrid(1, 2), kMid);
        EXPECT_FALSE(w.Form->Field.GameOver);
    }
}

// A window of the game that the player had minimised goes away with the game and comes back
// minimised, the others as they were.
TEST_F(MainFormTest, AWindowMinimisedBeforeEscComesBackMinimised) {
    Window w;
    TMainForm& form = *w.Form;
    QWidget* const rules = PlayingWithTheRulesOpen(w);
    w.Key(Qt::Key_R, Qt::AltModifier);
    QWidget* const records = form.RecordsForm;
    ASSERT_TRUE(records->isVisible());
    rules->setWindowState(Qt::WindowMinimized);
    w.Activate();
    w.Key(Qt::Key_Escape);
    ASSERT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
    form.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(rules->isVisible());
    EXPECT_TRUE(rules->windowState().testFlag(Qt::WindowMinimized))
        << "the rules the player minimised came back open";
    EXPECT_TRUE(records->isVisible());
    EXPECT_FALSE(records->windowState().testFlag(Qt::WindowMinimized));
}

TEST_F(MainFormTest, ExitClosesAsTheCloseBoxDoesAndSavesTheSettings) {
    Window w;
    w.Form->ProfyItem->trigger();
    w.Click(Qt::LeftButton, 3, 3);  // in the middle of a game
    QTest::keyClick(w.Form->windowHandle(), Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(w.Form->isVisible());
    QSettings stored;
    EXPECT_EQ(stored.value(QStringLiteral("Mode")).toInt(), kProfyMode);
    EXPECT_TRUE(w.Errors.empty());
}

}  // namespace
}  // namespace kelvaro::test
