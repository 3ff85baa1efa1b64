// Mine totals, the random layout with its fallback, and the neighbour power.
#include <gtest/gtest.h>

#include "fake_screen.h"

namespace kelvaro::test {
namespace {

struct TotalsCase {
    int Width, Height, Big, Mid, Mini;
};

// Each difficulty plays on its own size; the custom one on the chosen size within the limits.
TEST(FieldSizes, EachModeHasItsSize) {
    struct Case {
        std::int32_t Mode;
        std::uint8_t CustomWidth, CustomHeight;
        FieldSize Size;
    };
    const Case cases[] = {
        {kNoviceMode, 21, 14, {8, 8}},
        {kDiletantMode, 21, 14, {16, 16}},
        {kProfyMode, 21, 14, {30, 18}},
        {kCustomMode, 21, 14, {21, 14}},
        {kCustomMode, 0, 255, {kMinWidth, kMaxHeight}},
        {kCustomMode, 255, 0, {kMaxWidth, kMinHeight}},
        {7, 21, 14, {8, 8}},
        {-1, 21, 14, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        EXPECT_EQ(SizeOfMode(c.Mode, c.CustomWidth, c.CustomHeight), c.Size);
    }
}

TEST(MineTotals, FollowTheFieldSize) {
    const TotalsCase cases[] = {
        {8, 8, 1, 2, 9}, {16, 16, 5, 10, 36},  {30, 18, 10, 21, 77},
        {7, 7, 0, 1, 8}, {35, 20, 14, 28, 98}, {21, 14, 5, 11, 42},
    };
    for (const auto& c : cases) {
        const BombTotals t = TotalsFor(c.Width, c.Height);
        EXPECT_EQ(t.Big, c.Big) << c.Width << "x" << c.Height;
        EXPECT_EQ(t.Mid, c.Mid) << c.Width << "x" << c.Height;
        EXPECT_EQ(t.Mini, c.Mini) << c.Width << "x" << c.Height;
    }
}

struct NewFieldTest : ::testing::Test {
    Minefield Field;
    RecordingScreen Screen{Field};
    SeededRandom Random{12345};
    Rules Play{Field, Screen, Random};
};

TEST_F(NewFieldTest, LaysExactlyTheTotalsAndDrawsAllCounters) {
    for (const auto& [w, h] : {std::pair{8, 8}, {16, 16}, {30, 18}, {7, 7}, {35, 20}, {21, 14}}) {
        Field.FieldWidth = static_cast<std::uint8_t>(w);
        Field.FieldHeight = static_cast<std::uint8_t>(h);
        Screen.BombPrints = 0;
        Play.NewMineField();

        int kinds[4] = {0, 0, 0, 0};
        for (int x = 1; x <= kMaxWidth; ++x) {
            for (int y = 1; y <= kMaxHeight; ++y) {
                ASSERT_EQ(Field.StateGrid(x, y), kClosed);
                const bool inField = x <= w && y <= h;
                if (!inField) {
                    ASSERT_EQ(Field.MineGrid(x, y), kNoMine) << "mine outside the field";
                }
                ++kinds[Field.MineGrid(x, y)];
            }
        }
        const BombTotals t = TotalsFor(w, h);
        EXPECT_EQ(kinds[kBig], t.Big);
        EXPECT_EQ(kinds[kMid], t.Mid);
        EXPECT_EQ(kinds[kMini], t.Mini);
        EXPECT_EQ(kinds[1] + kinds[2] + kinds[3], w * h / 5);
        // The counters are reset before the one redraw and then show the totals.
        EXPECT_EQ(Screen.BombPrints, 1);
        EXPECT_EQ(Field.BigBombsLeft, t.Big);
        EXPECT_EQ(Field.MidBombsLeft, t.Mid);
        EXPECT_EQ(Field.MiniBombsLeft, t.Mini);
    }
}

TEST(PlaceMines, FallsBackToTheFirstFreeCellInColumnOrder) {
    // A generator stuck on cell (1, 1): after the first mine every try hits it.
    Minefield field;
    field.FieldWidth = 9;
    field.FieldHeight = 7;
    RecordingScreen screen{field};
    ScriptedRandom random;  // always 0
    Rules play{field, screen, random};

    play.PlaceMines(3, kMid);
    EXPECT_EQ(field.MineGrid(1, 1), kMid);  // the random try
    EXPECT_EQ(field.MineGrid(1, 2), kMid);  // first free cell down column 1
    EXPECT_EQ(field.MineGrid(1, 3), kMid);
    EXPECT_EQ(field.MineGrid(2, 1), kNoMine);
    // Two draws per try, x first: 1 + 250 + 250 tries.
    EXPECT_EQ(random.Requests.size(), 2u * (1 + 250 + 250));
    EXPECT_EQ(random.Requests[0], 9);
    EXPECT_EQ(random.Requests[1], 7);

    play.PlaceMines(0, kBig);
    EXPECT_EQ(random.Requests.size(), 2u * (1 + 250 + 250)) << "a count of 0 lays nothing";
}

TEST(PlaceMines, FallbackScanCrossesToTheNextColumn) {
    Minefield field;
    field.FieldWidth = 7;
    field.FieldHeight = 7;
    for (int y = 1; y <= 7; ++y) {
        field.MineGrid(1, y) = kMini;
    }
    RecordingScreen screen{field};
    ScriptedRandom random;
    Rules play{field, screen, random};
    play.PlaceMines(1, kBig);
    EXPECT_EQ(field.MineGrid(2, 1), kBig);
}

struct PowerCase {
    int X, Y, Expected;
};

TEST(NeighbourPower, CountsOnlyNeighboursInsideTheField) {
    // Every cell holds a big mine, so the power is 3 x the number of neighbours looked at.
    Minefield field;
    field.FieldWidth = 35;
    field.FieldHeight = 20;
    field.MineGrid.Bytes.fill(kBig);
    RecordingScreen screen{field};
    ScriptedRandom random;
    Rules play{field, screen, random};
    const PowerCase cases[] = {
        {1, 1, 9},    {35, 1, 9},  {1, 20, 9}, {35, 20, 9},  // corners: 3 cells
        {5, 1, 15},   {5, 20, 15}, {1, 7, 15}, {35, 7, 15},  // borders: 5 cells
        {10, 10, 24},                                        // inner: 8 big mines
    };
    for (const auto& c : cases) {
        EXPECT_EQ(play.NeighbourPower(c.X, c.Y), c.Expected) << c.X << "," << c.Y;
    }
}

TEST(NeighbourPower, DoesNotReachAcrossTheColumnBoundaryOfTheStorage) {
    // Row 20 of column 2 and row 1 of column 3 are neighbours in memory, not on the field.
    Table t({
        "1.1....",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
        ".......",
    });
    t.Field.FieldHeight = 20;
    t.Field.MineGrid(3, 1) = kBig;
    EXPECT_EQ(t.Play.NeighbourPower(2, 20), 0);
    t.Field.MineGrid(1, 20) = kMid;
    EXPECT_EQ(t.Play.NeighbourPower(2, 20), 2);
    // And the smaller field: row 7 ends the column.
    t.Field.FieldHeight = 7;
    t.Field.MineGrid(2, 8) = kBig;  // beyond the field, must not count
    EXPECT_EQ(t.Play.NeighbourPower(2, 7), 0);
}

TEST_F(NewFieldTest, ClearsCellsBeyondASmallerField) {
    Field.FieldWidth = 35;
    Field.FieldHeight = 20;
    Play.NewMineField();
    Field.StateGrid(35, 20) = kOpened;
    Field.FieldWidth = 7;
    Field.FieldHeight = 7;
    Play.NewMineField();
    for (int x = 1; x <= kMaxWidth; ++x) {
        for (int y = 1; y <= kMaxHeight; ++y) {
            if (x > 7 || y > 7) {
                ASSERT_EQ(Field.MineGrid(x, y), 0);
                ASSERT_EQ(Field.StateGrid(x, y), 0);
            }
        }
    }
}

}  // namespace
}  // namespace kelvaro::test
