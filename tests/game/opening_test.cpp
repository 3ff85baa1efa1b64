// Releases on the field: the dispatch of buttons, the flood, and the first click on a mine.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_screen.h"

namespace kelvaro::test {
namespace {

// Looks for a whole entry anywhere in the log, for checks where its place and number do not
// matter.
bool Logged(const RecordingScreen& s, const std::string& what) {
    return std::find(s.Log.begin(), s.Log.end(), what) != s.Log.end();
}

// The wall of marks in column 4 shuts the flood into columns 5 to 7. The mine at (7, 7) gives the
// ring of ones at (6, 6), (7, 6) and (6, 7).
TEST(Flood, OpensTheZeroRegionAndItsNumberedRingAndStopsAtMarks) {
    Table t({
        ".......",
        ".......",
        ".......",
        "1......",
        ".......",
        ".......",
        "......1",
    });
    // Set by hand so that the release below counts as a later click.
    t.Field.FirstClick = false;
    for (int y = 1; y <= 7; ++y) {
        t.Field.StateGrid(4, y) = kMid;  // a wall of false marks on cells without a mine
    }
    // Starts in the corner farthest up from the mine, so the flood has to travel down all seven
    // rows.
    t.Release(MouseButton::Left, 7, 1);

    const char* expected[] = {
        // 5 opened, M mark, . closed
        "...MOOO", "...MOOO", "...MOOO", "...MOOO", "...MOOO", "...MOOO", "...MOO.",
    };
    for (int y = 1; y <= 7; ++y) {
        std::string row;
        for (int x = 1; x <= 7; ++x) {
            const auto s = t.Field.StateGrid(x, y);
            // Any state other than opened or closed is drawn as M, so the picture does not tell
            // the kinds of marks apart.
            row += s == kOpened ? 'O' : s == kClosed ? '.' : 'M';
        }
        EXPECT_EQ(row, expected[y - 1]) << "row " << y;
    }
    // Each cell painted once with its own power; the numbered ring did not spread.
    EXPECT_EQ(t.Screen.Opened.size(), 20u);
    for (const auto& c : t.Screen.Opened) {
        // This corner also takes in (7, 7), but the mine was never painted and so is not among the
        // calls.
        const bool ring = (c.X >= 6 && c.Y >= 6);
        EXPECT_EQ(c.Value, ring ? 1 : 0) << c.X << "," << c.Y;
    }
    EXPECT_EQ(t.Screen.Refreshes, 1) << "the surface is handed over once per action";
}

// The field is 8 wide and 7 high so that the two limits asked of the generator differ and show
// which coordinate is drawn first.
TEST(FirstClick, OnAMineMovesItAndOpensTheCell) {
    Table t({
        "3.......",
        "........",
        "........",
        "........",
        "........",
        "........",
        "........",
    });
    // Draws count from 0 and cells from 1, so a drawn 1 means column or row 2.
    t.Random.Values = {1, 1};  // the mine moves to (2, 2), next to the clicked cell
    // The tuple holds copies, so it keeps the values from before the move for the comparison at
    // the end. Moving a mine changes no total.
    const auto counters =
        std::tuple{t.Field.BigBombsLeft, t.Field.MidBombsLeft, t.Field.MiniBombsLeft};
    t.Release(MouseButton::Left, 1, 1);

    EXPECT_EQ(t.Random.Requests, (std::vector<int>{8, 7})) << "x is drawn first";
    EXPECT_EQ(t.Field.MineGrid(1, 1), kNoMine);
    EXPECT_EQ(t.Field.MineGrid(2, 2), kBig);
    EXPECT_EQ(t.Field.StateGrid(1, 1), kOpened);
    // Only one cell is painted because the moved mine is a neighbour: the clicked cell shows 3 and
    // does not spread. A mine moved farther off would have left a zero and started a flood.
    ASSERT_EQ(t.Screen.Opened.size(), 1u);
    EXPECT_EQ(t.Screen.Opened[0].Value, 3) << "the number counts the moved mine";
    EXPECT_FALSE(t.Field.GameOver);
    EXPECT_FALSE(t.Field.FirstClick);
    EXPECT_EQ(counters,
              std::tuple(t.Field.BigBombsLeft, t.Field.MidBombsLeft, t.Field.MiniBombsLeft));
    // PrintBombs would also recount the field, so the equal counters above were left alone and not
    // merely counted again.
    EXPECT_EQ(t.Screen.BombPrints, 0);
}

TEST(FirstClick, MoveFallsBackToColumnOrderWhenTheTriesFail) {
    Table t({
        "2......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
    });
    // The generator keeps answering (1, 1), the clicked cell, for all 49 tries.
    t.Release(MouseButton::Left, 1, 1);
    // One try for each cell of the 7 x 7 field, with two draws per try, makes 98 requests. The
    // script is empty, so each draw gives 0.
    EXPECT_EQ(t.Random.Requests.size(), 2u * 49);
    EXPECT_EQ(t.Field.MineGrid(1, 1), kNoMine);
    // The scan goes down column 1 first, so the mine lands on (1, 2) and not on (2, 1). It is
    // still a mid mine.
    EXPECT_EQ(t.Field.MineGrid(1, 2), kMid);
    EXPECT_EQ(t.Field.StateGrid(1, 1), kOpened);
}

TEST(FirstClick, ALaterClickOnAMineLoses) {
    Table t({
        "1......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        "......2",
    });
    // Uses up the first click on a cell without a mine. The flood leaves (7, 7) closed, so the
    // next release really opens a mine.
    t.Release(MouseButton::Left, 4, 4);
    ASSERT_FALSE(t.Field.GameOver);
    // The flood stopped at the numbers next to the mines; (1, 1) is still closed.
    t.Release(MouseButton::Left, 7, 7);
    EXPECT_TRUE(t.Field.GameOver);
    EXPECT_EQ(t.Screen.Banners, std::vector{Banner::Lose});
    // There are no marks, so the fatal cell is the only tint; the mine at (1, 1) shows plain.
    EXPECT_EQ(t.Screen.Tints, (std::vector<Tint>{{7, 7, kFatalCellColour}}));
}

// The fixture of the dispatch cases: a mid mine at (1, 1), its neighbour (2, 2) opened and
// showing 2, the mine marked rightly, so a chord on (2, 2) adds up and opens (3, 3).
struct DispatchCase {
    // Goes into the trace, so a failure names its case.
    const char* Name;
    MouseButton Button;
    // The buttons still down at the release, left first and then right.
    HeldButtons Held;
    // Pixels and not cells, so that points just off the field can be given. -1 is a case of its
    // own: integer division cuts towards zero, so it could pass for the first column or row.
    int X, Y;  // pixels
    // Chord and Open are told apart by which cell opens, Count is a redraw of the counters and
    // nothing else, and Nothing means an empty log and an unchanged grid.
    enum { Nothing, Chord, Open, Count } Expect;
};

TEST(Dispatch, ChoosesBetweenChordOpenCountAndNothing) {
    // Only (2, 2) is opened in the setup, and it opens alone, so (5, 5) is still closed when the
    // tested release comes.
    const int closedX = Px(5), closedY = Px(5), openX = Px(2), openY = Px(2);
    const DispatchCase cases[] = {
        {"left, right held, opened",
         MouseButton::Left,
         {false, true},
         openX,
         openY,
         DispatchCase::Chord},
        {"right, left held, opened",
         MouseButton::Right,
         {true, false},
         openX,
         openY,
         DispatchCase::Chord},
        {"middle, opened", MouseButton::Middle, {}, openX, openY, DispatchCase::Chord},
        {"left, right held, closed",
         MouseButton::Left,
         {false, true},
         closedX,
         closedY,
         DispatchCase::Open},
        {"left, closed", MouseButton::Left, {}, closedX, closedY, DispatchCase::Open},
        {"middle, closed", MouseButton::Middle, {}, closedX, closedY, DispatchCase::Nothing},
        {"middle, right held, closed",
         MouseButton::Middle,
         {false, true},
         closedX,
         closedY,
         DispatchCase::Nothing},
        {"right alone, opened", MouseButton::Right, {}, openX, openY, DispatchCase::Count},
        {"left alone, opened", MouseButton::Left, {}, openX, openY, DispatchCase::Nothing},
        {"left, marked", MouseButton::Left, {}, Px(1), Px(1), DispatchCase::Nothing},
        {"left, left of the field", MouseButton::Left, {}, -1, 5, DispatchCase::Nothing},
        {"left, above the field", MouseButton::Left, {}, 5, -1, DispatchCase::Nothing},
        {"left, right of the field", MouseButton::Left, {}, 140, 5, DispatchCase::Nothing},
        {"left, below the field", MouseButton::Left, {}, 5, 140, DispatchCase::Nothing},
        {"right, outside", MouseButton::Right, {}, 140, 140, DispatchCase::Nothing},
        {"middle, far outside", MouseButton::Middle, {}, -100000, 100000, DispatchCase::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Built anew for each case, since a chord or an opening changes the field. The mini at (7,
        // 7) is never marked, so marking (1, 1) does not win the game during the setup.
        Table t({
            "2......",
            ".......",
            ".......",
            ".......",
            ".......",
            ".......",
            "......1",
        });
        t.Release(MouseButton::Left, 2, 2);
        t.Mark(1, 1, kMid);
        ASSERT_EQ(t.Field.StateGrid(2, 2), kOpened);
        const Grid before = t.Field.StateGrid;
        t.Screen.Log.clear();

        // Called directly because Table::Release takes cells and would turn these pixels into
        // others.
        t.Play.FieldPictureMouseUp(c.Button, c.Held, c.X, c.Y);

        switch (c.Expect) {
            case DispatchCase::Chord:
                EXPECT_EQ(t.Field.StateGrid(3, 3), kOpened);
                EXPECT_EQ(t.Field.StateGrid(1, 1), kMid);
                // A chord made by releasing the right button must not be taken for the end of a
                // marking click, which would recount the bombs.
                EXPECT_FALSE(Logged(t.Screen, "bombs"));
                break;
            case DispatchCase::Open:
                // Also covers left released with right held: on a closed cell that pair opens
                // instead of making a chord.
                EXPECT_EQ(t.Field.StateGrid(5, 5), kOpened);
                break;
            case DispatchCase::Count:
                // The whole log is compared, so a recount that also refreshed the field would
                // fail.
                EXPECT_EQ(t.Screen.Log, std::vector<std::string>{"bombs"});
                break;
            case DispatchCase::Nothing:
                EXPECT_TRUE(t.Screen.Log.empty());
                EXPECT_EQ(t.Field.StateGrid.Bytes, before.Bytes);
                break;
        }
    }
}

TEST(Dispatch, LeftOnAMarkedOrOpenedCellDoesNotStartTheGame) {
    Table t({
        "2......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
    });
    // Before the first click no cell can be marked, so plant one as if left from a test.
    t.Field.StateGrid(3, 3) = kMini;
    t.Release(MouseButton::Left, 3, 3);
    // The flag has to survive a click that opens nothing, so that the first real opening can still
    // move a mine away.
    EXPECT_TRUE(t.Field.FirstClick);
    EXPECT_FALSE(t.Field.GameStarted);
    EXPECT_FALSE(t.Screen.Running);
    EXPECT_TRUE(t.Screen.Log.empty());
}

}  // namespace
}  // namespace kelvaro::test
