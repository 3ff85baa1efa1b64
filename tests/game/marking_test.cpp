// Marks, chords, the win and the loss with its reveal.
#include <gtest/gtest.h>

#include "fake_screen.h"

namespace kelvaro::test {
namespace {

// The field is 7 x 7 and lies in the text as it does on screen: row y is string y - 1 and column x
// is character x - 1. Three mines of different kinds touch (2, 2), so it shows 6. The fourth, at
// (7, 7), is out of its window, so marking the corner alone does not yet win.
const std::vector<std::string> kCorner = {
    "12.....",  // (1, 1) mini, (2, 1) mid
    "3......",  // (1, 2) big
    ".......", ".......", ".......", ".......",
    "......1",  // (7, 7) mini
};

// Click sends a press and a release, so the empty log covers both: the press sets no mark, and the
// release does not redraw the counters.
TEST(Marking, NothingBeforeTheFirstClick) {
    Table t(kCorner);
    t.Click(MouseButton::Right, 5, 5);
    EXPECT_EQ(t.Field.StateGrid(5, 5), kClosed);
    EXPECT_FALSE(t.Field.GameStarted);
    EXPECT_FALSE(t.Screen.Running);
    EXPECT_TRUE(t.Screen.Log.empty());
}

TEST(Marking, CyclesThroughTheKindsAndLeavesOpenedCellsAlone) {
    Table t(kCorner);
    // Marking works only once the game has started. (2, 2) shows 6, so it opens alone and (4, 4)
    // stays closed for the marks.
    t.Release(MouseButton::Left, 2, 2);
    t.Screen.Marks.clear();
    for (int i = 0; i < 4; ++i) {
        // Presses without releases: the mark changes at the press, and the fourth press brings it
        // back to 0.
        t.Press(MouseButton::Right, 4, 4);
    }
    EXPECT_EQ(t.Field.StateGrid(4, 4), kClosed);
    EXPECT_EQ(t.Screen.Marks,
              (std::vector<RecordingScreen::CellCall>{{4, 4, 1}, {4, 4, 2}, {4, 4, 3}, {4, 4, 0}}));
    t.Press(MouseButton::Right, 2, 2);
    EXPECT_EQ(t.Field.StateGrid(2, 2), kOpened);
    EXPECT_EQ(t.Screen.Marks.size(), 4u);
    t.Press(MouseButton::Left, 4, 4);
    t.Press(MouseButton::Middle, 4, 4);
    EXPECT_EQ(t.Field.StateGrid(4, 4), kClosed) << "only the right button marks";
}

// The counters in the field are recounted by RecordingScreen::PrintBombs, so they change only when
// the rules ask for that redraw.
TEST(Marking, CountersFollowAtTheReleaseOnTheField) {
    Table t(kCorner);
    t.Release(MouseButton::Left, 2, 2);
    const auto mini = t.Field.MiniBombsLeft;
    t.Press(MouseButton::Right, 4, 4);
    EXPECT_EQ(t.Field.MiniBombsLeft, mini) << "not at the press";
    t.Play.FieldPictureMouseUp(MouseButton::Right, {}, 500, 500);
    EXPECT_EQ(t.Field.MiniBombsLeft, mini) << "a release outside leaves them stale";
    EXPECT_EQ(t.Field.StateGrid(4, 4), kMini) << "the mark stays";
    // Two clicks take (6, 6) from mini to mid, and their releases recount the whole field. The
    // mini on (4, 4) is then seen at last: 2 minis less 1 mark leaves 1, and the single mid less 1
    // leaves 0.
    t.Click(MouseButton::Right, 6, 6);
    t.Click(MouseButton::Right, 6, 6);
    EXPECT_EQ(t.Field.MiniBombsLeft, mini - 1);
    EXPECT_EQ(t.Field.MidBombsLeft, t.Field.MidBombTotal - 1);
}

// A chord on (2, 2), which shows 1 + 2 + 3 = 6.
struct ChordTest : ::testing::Test {
    // The member t is built from kCorner before this body runs. The check is an EXPECT because
    // ASSERT macros contain a return with a value and do not compile in a constructor.
    ChordTest() {
        t.Release(MouseButton::Left, 2, 2);  // a number: it opens alone
        EXPECT_EQ(t.Field.StateGrid(2, 2), kOpened);
        // Drops what the opening recorded, so a test that finds Opened empty knows the chord
        // opened nothing.
        t.Screen.Log.clear();
        t.Screen.Opened.clear();
    }
    // The choice of action falls at the release, so no press has to come first.
    void Chord() { t.Release(MouseButton::Middle, 2, 2); }
    Table t{kCorner};
};

TEST(Chord, ThatDoesNotAddUpDoesNothing) {
    // (2, 2) shows 6: marks of 3 fall short, marks of 9 go over.
    for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{3}}) {
        // Converted to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int(kind));
        // A new table for each kind, so the marks of the first round cannot add to the sum of the
        // second.
        Table t(kCorner);
        t.Release(MouseButton::Left, 2, 2);
        t.Mark(1, 1, kind);
        t.Mark(2, 1, kind);
        t.Mark(1, 2, kind);
        t.Screen.Log.clear();
        const Grid before = t.Field.StateGrid;
        t.Release(MouseButton::Middle, 2, 2);
        EXPECT_EQ(t.Field.StateGrid.Bytes, before.Bytes);
        EXPECT_FALSE(t.Field.GameOver);
        EXPECT_TRUE(t.Screen.Log.empty()) << "nothing is redrawn";
    }
}

// Marks 1 + 2 + 3 match the 6 shown, and the rest of the window opens, (1, 3) included. The mine
// at (7, 7) is still unmarked, so the third mark does not end the game before the chord.
TEST_F(ChordTest, ThatAddsUpOpensTheWindow) {
    t.Mark(1, 1, kMini);
    t.Mark(2, 1, kMid);
    t.Mark(1, 2, kBig);
    Chord();
    EXPECT_FALSE(t.Field.GameOver);
    EXPECT_EQ(t.Field.StateGrid(1, 3), kOpened);
    EXPECT_EQ(t.Field.StateGrid(1, 1), kMini) << "marks stay";
    EXPECT_EQ(t.Screen.Log.back(), "refresh");
}

TEST_F(ChordTest, ThatAddsUpWithAWrongKindLosesAndRevealsInColours) {
    t.Mark(1, 1, kMid);   // wrong kind on a mine
    t.Mark(2, 1, kMini);  // wrong kind on a mine
    t.Mark(3, 1, kMini);  // false mark on a cell without a mine
    t.Mark(4, 2, kMid);   // false mark outside the window: crossed too
    t.Mark(7, 7, kMini);  // right mark far away
    // 2 + 1 + 1 = 4, short of 6: nothing yet.
    Chord();
    ASSERT_FALSE(t.Field.GameOver);
    // Two more clicks take (3, 1) from mini through mid to big. The sum counts marks whether right
    // or false, so a false 3 can stand in for the unmarked big mine at (1, 2).
    t.Mark(3, 1, kBig);  // now 2 + 1 + 3 = 6
    Chord();
    ASSERT_TRUE(t.Field.GameOver);
    EXPECT_TRUE(t.Screen.Opened.empty()) << "a losing chord opens nothing";
    EXPECT_EQ(t.Screen.Banners, std::vector{Banner::Lose});
    EXPECT_FALSE(t.Screen.Running);
    // Column order; the chord's own opened cell is the highlighted one.
    EXPECT_EQ(t.Screen.Tints, (std::vector<Tint>{{1, 1, kWrongMarkColour},
                                                 {2, 1, kWrongMarkColour},
                                                 {2, 2, kFatalCellColour},
                                                 {7, 7, kRightMarkColour}}));
    // CrossOutCell carries no value, so the recorder stores 0 as the third number. (4, 2) is two
    // columns from the chord, which shows that the reveal covers the field and not just the
    // window.
    EXPECT_EQ(t.Screen.Crosses, (std::vector<RecordingScreen::CellCall>{{3, 1, 0}, {4, 2, 0}}));
    // Every mine shows its true kind, the unmarked big one plain.
    EXPECT_EQ(t.Field.StateGrid(1, 1), kMini);
    // The reveal replaces the wrong mini mark with the mine's own kind; the tint recorded above is
    // what still tells of the mistake.
    EXPECT_EQ(t.Field.StateGrid(2, 1), kMid);
    EXPECT_EQ(t.Field.StateGrid(1, 2), kBig);
    EXPECT_EQ(t.Field.StateGrid(3, 1), kBig) << "a false mark stays under its cross";
}

TEST(Chord, AtTheBorderUsesOnlyCellsInsideTheField) {
    Table t({
        "......1",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        "....1..",
    });
    // (1, 1) is a zero, and its flood runs as far as (7, 7) and the numbers around (5, 7).
    t.Release(MouseButton::Left, 1, 1);
    // The flood has opened this cell. Closing it by hand gives the chord something to open that
    // can be checked.
    t.Field.StateGrid(7, 7) = kClosed;
    t.Field.MineGrid(6, 8) = kBig;  // below the field: a window that reached it would lose
    // (6, 7) shows 1 for this mine, so one mini mark adds up. The mine at (7, 1) stays unmarked,
    // which keeps the mark from winning.
    t.Mark(5, 7, kMini);
    t.Release(MouseButton::Left, 6, 7, {false, true});  // left with right held, bottom row
    EXPECT_EQ(t.Field.StateGrid(7, 7), kOpened);
    EXPECT_FALSE(t.Field.GameOver);
}

TEST(Chord, LosesOnAnUnmarkedMineWhenAFalseMarkMakesUpTheSum) {
    Table t({".......", ".......", ".......", ".......", ".......", ".......", "......1"});
    // Planted after the table was laid, so MiniBombTotal stays 1 and does not count this mine.
    t.Field.MineGrid(1, 1) = kMini;
    t.Release(MouseButton::Left, 2, 2);  // shows 1
    t.Mark(3, 3, kMini);                 // on a cell without a mine
    t.Screen.Tints.clear();
    t.Release(MouseButton::Middle, 2, 2);
    ASSERT_TRUE(t.Field.GameOver);
    // The fatal cell is the one the chord was made on, not the mine at (1, 1) that it ran into.
    // Neither unmarked mine is tinted.
    EXPECT_EQ(t.Screen.Tints, (std::vector<Tint>{{2, 2, kFatalCellColour}}));
    EXPECT_EQ(t.Screen.Crosses, (std::vector<RecordingScreen::CellCall>{{3, 3, 0}}));
    EXPECT_EQ(t.Field.StateGrid(1, 1), kMini) << "the unmarked mine shows plain";
}

TEST(Chord, OnTheTopRowOfAFullHeightFieldStaysInsideTheField) {
    // Row 0 of column 2 would be stored where row 20 of column 1 is.
    std::vector<std::string> rows(20, ".......");
    // The mini at (1, 1) gives (2, 1) its 1. The big mine at (1, 20) sits exactly where a read of
    // row 0 in column 2 would land, so a window reaching above the field would meet it.
    rows[0] = "1......";
    rows[19] = "3......";
    Table t(rows);
    t.Release(MouseButton::Left, 2, 1);  // shows 1
    t.Mark(1, 1, kMini);
    // The third form of a chord: right released while left is held.
    t.Release(MouseButton::Right, 2, 1, {true, false});
    EXPECT_FALSE(t.Field.GameOver);
    EXPECT_EQ(t.Field.StateGrid(3, 2), kOpened);
}

TEST(Chord, OnAZeroDoesNothing) {
    Table t({"1......", ".......", ".......", ".......", ".......", ".......", "......."});
    t.Release(MouseButton::Left, 5, 5);
    // With no marks around it the sum is 0 and equals the number 0, so only a rule of its own for
    // zeros keeps this cell closed.
    t.Field.StateGrid(4, 4) = kClosed;  // as if it had not been reached
    t.Screen.Log.clear();
    t.Release(MouseButton::Middle, 5, 5);
    EXPECT_EQ(t.Field.StateGrid(4, 4), kClosed);
    EXPECT_TRUE(t.Screen.Log.empty());
}

TEST(Win, ComesWithTheLastRightMarkEvenWithClosedCellsLeft) {
    Table t(kCorner);
    t.Release(MouseButton::Left, 2, 2);
    t.Mark(1, 1, kMini);
    t.Mark(2, 1, kMid);
    t.Mark(7, 7, kMini);
    ASSERT_FALSE(t.Field.GameOver);
    t.Screen.Log.clear();
    // A time ending in 2 is kept as it is, so no caption appears in the log below.
    t.Field.GameTime = 42;
    t.Mark(1, 2, kBig);
    EXPECT_TRUE(t.Field.GameOver);
    // Three clicks lead from closed to big. The first two log a mark, a refresh and the recount at
    // the release. The third press wins at once, so its release comes after the end and adds no
    // "bombs".
    EXPECT_EQ(t.Screen.Log,
              (std::vector<std::string>{"mark", "refresh", "bombs", "mark", "refresh", "bombs",
                                        "mark", "refresh", "stop", "repaint", "win", "record"}));
    EXPECT_EQ(t.Screen.RecordTimes, std::vector{42});
    EXPECT_EQ(t.Field.StateGrid(6, 1), kClosed) << "nothing else is revealed";

    // After the end nothing changes.
    const Grid before = t.Field.StateGrid;
    t.Screen.Log.clear();
    t.Click(MouseButton::Right, 4, 4);
    t.Click(MouseButton::Left, 4, 4);
    t.Release(MouseButton::Middle, 5, 5);
    // The timer and the restored window are tried too, since both reach the rules without a click.
    t.Play.TimerEvent();
    t.Play.FormRestore();
    EXPECT_EQ(t.Field.StateGrid.Bytes, before.Bytes);
    EXPECT_EQ(t.Field.GameTime, 42);
    EXPECT_TRUE(t.Screen.Log.empty());
}

TEST(Win, ComesByRemovingTheLastFalseMark) {
    Table t(kCorner);
    t.Release(MouseButton::Left, 2, 2);
    // This mark alone holds back the win: afterwards all four mines carry their right kinds and
    // the game still goes on.
    t.Mark(4, 4, kBig);  // false
    t.Mark(1, 1, kMini);
    t.Mark(2, 1, kMid);
    t.Mark(1, 2, kBig);
    t.Mark(7, 7, kMini);
    ASSERT_FALSE(t.Field.GameOver);
    // Only a press, so the win is shown to be checked when the mark changes and not at the
    // release.
    t.Press(MouseButton::Right, 4, 4);  // big -> none
    EXPECT_TRUE(t.Field.GameOver);
    EXPECT_EQ(t.Screen.Banners, std::vector{Banner::Win});
}

// Times are in tenths of a second: 126 becomes 130 and the caption shows 13. A last digit of 5
// does not round up, so 125 stays.
TEST(Win, RoundsTheTimeToWholeSeconds) {
    struct Case {
        int Before, After;
        const char* Caption;  // shown at the win, or none
    };
    const Case cases[] = {
        {125, 125, nullptr}, {126, 130, "Время: 13"}, {129, 130, "Время: 13"}, {120, 120, nullptr}};
    for (const auto& c : cases) {
        Table t({"1......", ".......", ".......", ".......", ".......", ".......", "......."});
        t.Release(MouseButton::Left, 5, 5);
        t.Field.GameTime = c.Before;
        // Cleared so that only a caption set by the win can be found.
        t.Screen.Captions.clear();
        // One press marks the only mine with its right kind, which ends the game.
        t.Press(MouseButton::Right, 1, 1);
        ASSERT_TRUE(t.Field.GameOver);
        EXPECT_EQ(t.Field.GameTime, c.After) << c.Before;
        // The recorder reads GameTime when the record is offered, so this proves the rounding
        // comes first.
        EXPECT_EQ(t.Screen.RecordTimes, std::vector{c.After});
        if (c.Caption) {
            EXPECT_EQ(t.Screen.Captions, std::vector<std::string>{c.Caption});
        } else {
            EXPECT_TRUE(t.Screen.Captions.empty());
        }
    }
}

TEST(Loss, RevealsMinesAndHighlightsTheOpenedMine) {
    Table t(kCorner);
    t.Release(MouseButton::Left, 2, 2);
    t.Mark(1, 1, kMini);                 // right
    t.Mark(6, 6, kMid);                  // false
    // The first click was spent on (2, 2), so this mine is not moved away.
    t.Release(MouseButton::Left, 7, 7);  // the mini mine at (7, 7)
    ASSERT_TRUE(t.Field.GameOver);
    // The mines at (2, 1) and (1, 2) carry no mark and get no tint.
    EXPECT_EQ(t.Screen.Tints,
              (std::vector<Tint>{{1, 1, kRightMarkColour}, {7, 7, kFatalCellColour}}));
    EXPECT_EQ(t.Screen.Crosses, (std::vector<RecordingScreen::CellCall>{{6, 6, 0}}));
    // The opened mine ends with its kind in the state grid, not with kOpened.
    EXPECT_EQ(t.Field.StateGrid(7, 7), kMini);
    EXPECT_EQ(t.Field.StateGrid(6, 6), kMid);
    EXPECT_EQ(t.Screen.Log.back(), "refresh");
    EXPECT_EQ(t.Screen.Log[t.Screen.Log.size() - 2], "repaint");
}

}  // namespace
}  // namespace kelvaro::test
