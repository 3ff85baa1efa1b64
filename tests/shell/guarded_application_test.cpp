// An exception thrown by a handler: told once, the game started afresh, and the event loop goes on.
#include "guarded_application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "random.h"
#include "shell_support.h"

namespace kelvaro {
namespace {

// Throws from its handler of every user event, and counts the events it was handed.
class FailingHandler : public QObject {
public:
    int Handled = 0;

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        ++Handled;
        throw std::runtime_error("cannot make absolute path");
    }
};

GuardedApplication& App() {
    return *static_cast<GuardedApplication*>(QCoreApplication::instance());
}

// While it lives, what the application runs after telling an error is the test's.
class RecoverWith {
public:
    explicit RecoverWith(std::function<void()> recover) : Kept(App().Recover) {
        App().Recover = std::move(recover);
    }
    ~RecoverWith() { App().Recover = Kept; }
    RecoverWith(const RecoverWith&) = delete;
    RecoverWith& operator=(const RecoverWith&) = delete;

private:
    std::function<void()> Kept;
};

// While it lives, the application's clock is the test's, standing still until moved on.
class HandedClock {
public:
    HandedClock() : Kept(App().Now) {
        At = Start += std::chrono::hours(1);  // well past what an earlier clock showed
        App().Now = [this] { return At; };
    }
    ~HandedClock() { App().Now = Kept; }
    HandedClock(const HandedClock&) = delete;
    HandedClock& operator=(const HandedClock&) = delete;

    // Past the wait in which an error counts as the last one come again.
    void MoveOn() { At += kRecurrenceWait; }
    // On by this much: the time a message is read, or a new game takes.
    void Advance(std::chrono::milliseconds by) { At += by; }

private:
    std::function<std::chrono::milliseconds()> Kept;
    std::chrono::milliseconds At{0};
    static inline std::chrono::milliseconds Start{0};
};

// Collects what the game writes to the log while it lives.
class LogLines {
public:
    LogLines() { Previous = qInstallMessageHandler(Keep); }
    ~LogLines() { qInstallMessageHandler(Previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    static inline QStringList Lines;

private:
    static void Keep(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                     const QString& text) {
        Lines << text;
    }
    QtMessageHandler Previous;
};

// Lets the event loop deliver what was posted, then tell its errors.
void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(GuardedApplicationTest, AHandlersExceptionIsToldOnceThenTheGameRecovers) {
    test::HandlerErrors errors;
    HandedClock clock;
    std::vector<std::string> order;
    App().ShowError = [&order](const QString& text) { order.push_back(text.toStdString()); };
    const RecoverWith recover([&order] { order.push_back("recovered"); });

    FailingHandler handler;
    // Two failures before the loop is back: one message, one recovery after it.
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    Settle();
    EXPECT_EQ(handler.Handled, 2);
    const std::vector<std::string> once = {"Ошибка: cannot make absolute path", "recovered"};
    EXPECT_EQ(order, once);

    // A later failure is told and recovered from again.
    clock.MoveOn();
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    Settle();
    EXPECT_EQ(handler.Handled, 3);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(order, twice);
}

// A message box or a recovery that throws: the game still recovers, nothing leaves the event
// loop, and the next error is told.
TEST(GuardedApplicationTest, AFailureToTellOrRecoverSilencesNoLaterError) {
    const struct {
        const char* what;
        bool messageThrows;
        bool recoveryThrows;
    } table[] = {
        {"message box", true, false},
        {"recovery", false, true},
        {"both", true, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        test::HandlerErrors errors;
        HandedClock clock;
        int shown = 0;
        int recovered = 0;
        App().ShowError = [&shown, &row](const QString& /*text*/) {
            if (++shown == 1 && row.messageThrows) {
                throw std::runtime_error("no window to show it over");
            }
        };
        const RecoverWith recover([&recovered, &row] {
            if (++recovered == 1 && row.recoveryThrows) {
                throw std::runtime_error("no memory for the field");
            }
        });

        FailingHandler handler;
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        Settle();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(recovered, 1) << "the game did not recover";

        clock.MoveOn();
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        Settle();
        EXPECT_EQ(shown, 2) << "the next error went untold";
        EXPECT_EQ(recovered, 2);
    }
}

// Every error reaches the log, those not told too. One that comes again right after the new
// game is not told again: the game closes, once, with the reason in the log.
TEST(GuardedApplicationTest, AnErrorThatRecursAfterTheNewGameClosesTheGameOnce) {
    test::HandlerErrors errors;
    HandedClock clock;
    LogLines log;
    LogLines::Lines.clear();
    int recovered = 0;
    const RecoverWith recover([&recovered] { ++recovered; });
    int closed = 0;
    const auto kept = App().CloseForGood;
    App().CloseForGood = [&closed] { ++closed; };
    const auto restore = qScopeGuard([&kept] { App().CloseForGood = kept; });

    FailingHandler handler;
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));  // while the first waits
    Settle();
    EXPECT_EQ(errors.Told.size(), 1);
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(LogLines::Lines.filter(QStringLiteral("cannot make absolute path")).size(), 2)
        << LogLines::Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LogLines::Lines.filter(QStringLiteral("not told")).size(), 1);

    for (int again = 0; again < 3; ++again) {  // on every event from now on
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    }
    Settle();
    EXPECT_EQ(errors.Told.size(), 1) << "the recurring error was told again";
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(closed, 1) << "the game did not close, or closed more than once";
    EXPECT_EQ(LogLines::Lines.filter(QStringLiteral("the game closes")).size(), 1)
        << LogLines::Lines.join(QLatin1Char('\n')).toStdString();
}

// The wait counts from the end of the recovery: the player may read the message as long as they
// like, and the new game may take its time. An error less than kRecurrenceWait after the new game
// was laid closes the game; one kRecurrenceWait after or later is told and recovered from again,
// also after a game closed and kept running.
TEST(GuardedApplicationTest, TheWaitForARecurrenceCountsFromTheEndOfTheRecovery) {
    using std::chrono::milliseconds;
    const struct {
        const char* when;
        milliseconds after;  // from the end of the recovery to the next error
        bool closes;
    } table[] = {
        {"just within the wait", kRecurrenceWait - milliseconds(1), true},
        {"at the wait's end", kRecurrenceWait, false},
        {"just after it", kRecurrenceWait + milliseconds(1), false},
        {"right away", milliseconds(0), true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.when);
        test::HandlerErrors errors;  // gives the message box back afterwards
        HandedClock clock;
        int told = 0;
        int recovered = 0;
        int closed = 0;
        App().ShowError = [&told, &clock](const QString& /*text*/) {
            ++told;
            clock.Advance(std::chrono::seconds(30));  // the player reads the message
        };
        const RecoverWith recover([&recovered, &clock] {
            ++recovered;
            clock.Advance(std::chrono::seconds(1));  // the new game is laid
        });
        const auto kept = App().CloseForGood;
        App().CloseForGood = [&closed] { ++closed; };
        const auto restore = qScopeGuard([&kept] { App().CloseForGood = kept; });

        FailingHandler handler;
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        Settle();
        ASSERT_EQ(told, 1);
        ASSERT_EQ(recovered, 1);

        clock.Advance(row.after);
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        Settle();
        EXPECT_EQ(closed, row.closes ? 1 : 0);
        EXPECT_EQ(told, row.closes ? 1 : 2);
        EXPECT_EQ(recovered, row.closes ? 1 : 2);
    }
}

// The program's ties between the application's errors and its main window, on a game under way.
class GuardTheGameTest : public ::testing::Test {
protected:
    GuardTheGameTest() : KeptRecover(App().Recover), KeptClose(App().CloseForGood) {
        GuardTheGame(App(), *W.Form);
        PlayOn();
    }
    ~GuardTheGameTest() override {
        App().Recover = KeptRecover;
        App().CloseForGood = KeptClose;
        // The quit that the last window's close asks for is the program's, not the tests'.
        QCoreApplication::removePostedEvents(nullptr, QEvent::Quit);
    }

    static constexpr int kStillOpen = 99;  // the loop's status when the test had to end it

    // A game under way: the first click opened most of the field and started the clock.
    void PlayOn() {
        test::LayMines(*W.Form, test::kTwoMines);
        W.Click(Qt::LeftButton, 1, 1);
        ASSERT_TRUE(W.Form->Field.GameStarted);
    }

    void ExpectAFreshGame() {
        const Minefield& field = W.Form->Field;
        int opened = 0;
        for (int x = 1; x <= field.FieldWidth; ++x) {
            for (int y = 1; y <= field.FieldHeight; ++y) {
                opened += field.StateGrid(x, y) != kClosed ? 1 : 0;
            }
        }
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(field.GameStarted);
        EXPECT_TRUE(field.FirstClick);
        EXPECT_FALSE(W.Form->GameTimer->isActive());
    }

    void Fail() { QCoreApplication::postEvent(&Handler, new QEvent(QEvent::User)); }

    test::SettingsPlace Settings;
    test::HandlerErrors Alone;  // how the application told its errors before, without the window
    HandedClock Clock;
    test::Window W;  // its errors told are kept in W.Errors
    FailingHandler Handler;
    std::function<void()> KeptRecover;
    std::function<void()> KeptClose;
};

// Told over the main window, as its other errors are, then a new game; again after the wait.
TEST_F(GuardTheGameTest, AnErrorIsToldOverTheMainWindowAndANewGameStarts) {
    const std::vector<QString> once = {QStringLiteral("Ошибка: cannot make absolute path")};
    Fail();
    Settle();
    EXPECT_EQ(W.Errors, once);
    EXPECT_TRUE(Alone.Told.isEmpty());
    ExpectAFreshGame();
    EXPECT_TRUE(W.Form->isVisible());

    Clock.MoveOn();
    PlayOn();
    Fail();
    Settle();
    EXPECT_EQ(W.Errors.size(), 2) << "the later error was not told";
    ExpectAFreshGame();
    EXPECT_TRUE(W.Form->isVisible());
}

// One again right after the new game is not told: the main window closes as Exit closes it, its
// settings written, and the event loop the program runs ends with a failure.
TEST_F(GuardTheGameTest, AnErrorThatRecursClosesTheMainWindowAndEndsTheLoopWithAFailure) {
    W.Form->ProfyItemClick();  // a choice that only the close writes to the settings
    Fail();
    Settle();
    ASSERT_EQ(W.Errors.size(), 1);

    Clock.Advance(kRecurrenceWait / 2);
    Fail();
    // The program's own loop; should the game stay open, it is ended after a generous while.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] { QCoreApplication::exit(kStillOpen); });
    rescue.start(30000);
    EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
    EXPECT_FALSE(W.Form->isVisible()) << "the main window stayed open";
    EXPECT_EQ(W.Errors.size(), 1) << "the recurring error was told";
    EXPECT_TRUE(Alone.Told.isEmpty());
    EXPECT_EQ(QSettings().value(QStringLiteral("Mode")).toInt(), kProfyMode)
        << "the settings were not written";
}

// Once the main window is gone, an error is told as the application told it without one.
TEST_F(GuardTheGameTest, WithoutTheMainWindowErrorsAreToldAsBefore) {
    W.Form.reset();
    Fail();
    Settle();
    EXPECT_EQ(Alone.Told.size(), 1);
}

// Draws as a seeded generator does; told to, one of its draws throws, halfway through laying a
// field's mines.
class FailingRandom final : public RandomSource {
public:
    int Below(int n) override {
        if (FailIn > 0 && --FailIn == 0) {
            throw std::runtime_error("out of entropy");
        }
        return Seeded.Below(n);
    }

    int FailIn = 0;  // the draw that fails, counted from the next one as 1; 0 for none

private:
    SeededRandom Seeded{20260517};
};

class StartAfreshTest : public ::testing::Test {
protected:
    StartAfreshTest() : Form(Random), Recover([this] { StartAfresh(Form); }) {
        Form.CreateSecondaryForms();
        Form.ShowError = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
        Form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
    }

    // A fresh game of W x H: every cell closed, the mines of its totals laid, the counters at
    // the totals, the clock stopped at 0 and the window of the field's size.
    void ExpectFreshGame(int W, int H) {
        const Minefield& field = Form.Field;
        ASSERT_EQ(field.FieldWidth, W);
        ASSERT_EQ(field.FieldHeight, H);
        const BombTotals totals = TotalsFor(W, H);
        int mines[4] = {};
        int opened = 0;
        for (int x = 1; x <= W; ++x) {
            for (int y = 1; y <= H; ++y) {
                ++mines[field.MineGrid(x, y)];
                opened += field.StateGrid(x, y) != kClosed ? 1 : 0;
            }
        }
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(mines[kMini], totals.Mini);
        EXPECT_EQ(mines[kMid], totals.Mid);
        EXPECT_EQ(mines[kBig], totals.Big);
        EXPECT_EQ(field.MiniBombsLeft, totals.Mini);
        EXPECT_EQ(field.MidBombsLeft, totals.Mid);
        EXPECT_EQ(field.BigBombsLeft, totals.Big);
        EXPECT_FALSE(field.GameStarted);
        EXPECT_FALSE(field.GameOver);
        EXPECT_TRUE(field.FirstClick);
        EXPECT_EQ(field.GameTime, 0);
        EXPECT_FALSE(Form.GameTimer->isActive());
        EXPECT_EQ(Form.FieldPicture->size(), QSize(W * 20, H * 20));
        EXPECT_EQ(Form.Screen->FieldBitmap.size(), QSize(W * 20, H * 20));
    }

    test::SettingsPlace Settings;
    FailingRandom Random;
    TMainForm Form;
    RecoverWith Recover;  // as the program does
    HandedClock Clock;    // each error of a test well after the last one
};

// A new game whose mine laying fails halfway: after the message the game is a fresh one of the
// size asked for, not the half-laid field.
TEST_F(StartAfreshTest, AnErrorHalfwayThroughANewGameLeavesAFreshGame) {
    const struct {
        const char* item;
        void (TMainForm::*click)();
        int W, H;
    } table[] = {
        {"new game", &TMainForm::NewGameItemClick, 8, 8},
        {"profy", &TMainForm::ProfyItemClick, 30, 18},
        {"diletant", &TMainForm::DiletantItemClick, 16, 16},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.item);
        test::HandlerErrors errors;
        Clock.MoveOn();
        // A game under way: a cell opened, the clock running.
        const QPoint cell = Form.FieldPicture->mapTo(&Form, QPoint(test::Px(3), test::Px(3)));
        QTest::mouseClick(Form.windowHandle(), Qt::LeftButton, {}, cell);
        ASSERT_TRUE(Form.Field.GameStarted);

        Random.FailIn = 3;
        const auto click = row.click;
        const auto choose = [this, click] { (Form.*click)(); };
        QMetaObject::invokeMethod(&Form, choose, Qt::QueuedConnection);
        Settle();
        ASSERT_EQ(Random.FailIn, 0) << "the mines were laid without the failing draw";
        EXPECT_EQ(errors.Told.size(), 1);
        ExpectFreshGame(row.W, row.H);
    }
}

// A size a half-done step left out of bounds gives way to the size of the game's mode.
TEST_F(StartAfreshTest, ASizeOutOfBoundsGivesWayToTheModes) {
    const struct {
        std::int32_t mode;
        int W, H;              // the size in play
        int customW, customH;  // the custom size kept in the settings
        int afterW, afterH;
    } table[] = {
        {kNoviceMode, 12, 9, 21, 14, 12, 9},     {kNoviceMode, 0, 0, 21, 14, 8, 8},
        {kDiletantMode, 36, 16, 21, 14, 16, 16}, {kProfyMode, 30, 21, 21, 14, 30, 18},
        {kProfyMode, 6, 18, 21, 14, 30, 18},     {kCustomMode, 35, 6, 21, 14, 21, 14},
        {kCustomMode, 200, 9, 60, 3, 35, 7},     {kCustomMode, 7, 20, 60, 3, 7, 20},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.mode << " " << row.W << "x" << row.H);
        Form.Field.GameMode = row.mode;
        Form.Field.FieldWidth = static_cast<std::uint8_t>(row.W);
        Form.Field.FieldHeight = static_cast<std::uint8_t>(row.H);
        Form.Field.CustomWidth = static_cast<std::uint8_t>(row.customW);
        Form.Field.CustomHeight = static_cast<std::uint8_t>(row.customH);
        StartAfresh(Form);
        ExpectFreshGame(row.afterW, row.afterH);
        EXPECT_EQ(Form.Field.GameMode, row.mode);
        EXPECT_EQ(Form.Field.CustomWidth, row.customW) << "the settings changed";
        EXPECT_EQ(Form.Field.CustomHeight, row.customH);
    }
}

}  // namespace
}  // namespace kelvaro
