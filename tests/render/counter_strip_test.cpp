// Tests of the mine counters and the result banners.
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "counter_strip.h"
#include "render_support.h"

namespace kelvaro::test {
namespace {

// Drives a CounterStrip from a small Minefield and compares the pictures, visibility and positions
// of its controls with what the field's counts call for. A test changes the field's totals or
// marks its cells, calls Print to recount, then looks at the controls of Strip. Print returns how
// many counters were redrawn, and the counts it compares against stay in Field between calls, so
// the order of marks and prints within a test matters. Banners and placement are driven on Strip
// directly, without a recount. Each test gets a fresh fixture, so the first Print in it draws
// everything.
class CounterStripTest : public ::testing::Test {
protected:
    CounterStripTest() {
        // Eight columns match the width of 170 given to Strip, by the same rule the placement test
        // uses: 8 * 20 + 10.
        Field.FieldWidth = 8;
        Field.FieldHeight = 8;
        Field.BigBombTotal = 1;
        Field.MidBombTotal = 2;
        Field.MiniBombTotal = 9;
    }

    // The glyphs stand side by side, 13 pixels each, so digit 2 starts at x = 26. The copy has its
    // own pixels, and comparing it with a control's picture compares content, not identity.
    QImage Digit(int d) const { return Tiles.DigitGlyphs.copy(13 * d, 0, 13, 13); }

    // Expects the two digit controls to show the value with a leading zero.
    void ExpectShows(const PictureControl& tens, const PictureControl& units, int value) const {
        // Holds for values 0 to 99 only: 5 gives the glyphs 0 and 5, 10 gives 1 and 0. A negative
        // value has no glyphs and is checked through Visible instead.
        EXPECT_TRUE(tens.Visible);
        EXPECT_TRUE(units.Visible);
        EXPECT_EQ(tens.Picture, Digit(value / 10)) << value;
        EXPECT_EQ(units.Picture, Digit(value % 10)) << value;
    }

    // Marks the first free cells of column x with the kind.
    void MarkCells(int count, std::uint8_t kind) {
        // Goes down each column in turn and passes over cells already marked, so repeated calls
        // add up. It stops without complaint when the 64 cells run out.
        for (int x = 1; x <= 8 && count > 0; ++x) {
            for (int y = 1; y <= 8 && count > 0; ++y) {
                if (Field.StateGrid(x, y) == kClosed) {
                    Field.StateGrid(x, y) = kind;
                    --count;
                }
            }
        }
    }

    int Print() { return Strip.PrintBombs(Field, Tiles.DigitGlyphs); }

    // Members are initialised in the order they are declared, so Sources must stay ahead of Tiles
    // and Strip, which are built from it.
    SourcePictures Sources = LoadSourcePictures();
    TileSet Tiles{Sources, DistinctColours()};
    CounterStrip Strip{Sources, 170};
    Minefield Field;
};

TEST_F(CounterStripTest, NewFieldDrawsAllThreeCountersWithLeadingZeros) {
    EXPECT_EQ(Print(), 3) << "-1 marks every counter as not yet drawn";
    ExpectShows(Strip.BigBombDigit1, Strip.BigBombDigit2, 1);
    ExpectShows(Strip.MidBombDigit1, Strip.MidBombDigit2, 2);
    ExpectShows(Strip.MiniBombDigit1, Strip.MiniBombDigit2, 9);
    EXPECT_EQ(Strip.MiniBombDigit1.Picture.size(), QSize(13, 13));
}

TEST_F(CounterStripTest, RecountRedrawsOnlyWhatChanged) {
    Print();
    // The identity of each digit picture tells whether it was drawn again.
    const auto keys = [this] {
        std::vector<qint64> k;
        for (const PictureControl* c :
             {&Strip.BigBombDigit1, &Strip.BigBombDigit2, &Strip.MidBombDigit1,
              &Strip.MidBombDigit2, &Strip.MiniBombDigit1, &Strip.MiniBombDigit2}) {
            // A cache key changes when a picture is replaced by a new one, even one with equal
            // pixels, which a plain comparison could not show.
            k.push_back(c->Picture.cacheKey());
        }
        return k;
    };
    const auto drawn = keys();
    EXPECT_EQ(Print(), 0);
    EXPECT_EQ(keys(), drawn) << "a recount without a change redraws nothing";

    // Four marks against a total of 9 leave 5, and only the mini counter changes.
    MarkCells(4, kMini);
    EXPECT_EQ(Print(), 1);
    ExpectShows(Strip.MiniBombDigit1, Strip.MiniBombDigit2, 5);
    const auto after = keys();
    // The first four keys belong to the big and middle counters, so this depends on the order of
    // the list in the lambda.
    EXPECT_EQ(std::vector(after.begin(), after.begin() + 4),
              std::vector(drawn.begin(), drawn.begin() + 4));
    // Earlier counters keep their own copies though the scratch bitmap moved on.
    ExpectShows(Strip.BigBombDigit1, Strip.BigBombDigit2, 1);
    ExpectShows(Strip.MidBombDigit1, Strip.MidBombDigit2, 2);
}

TEST_F(CounterStripTest, ValuesShowWithTwoDigitsAndVanishWhenNegative) {
    Field.MiniBombTotal = 10;
    Print();
    ExpectShows(Strip.MiniBombDigit1, Strip.MiniBombDigit2, 10);
    MarkCells(1, kMini);
    Print();
    ExpectShows(Strip.MiniBombDigit1, Strip.MiniBombDigit2, 9);
    // The cell marked before is skipped, so nine more make ten marks against a total of 10.
    MarkCells(9, kMini);
    Print();
    ExpectShows(Strip.MiniBombDigit1, Strip.MiniBombDigit2, 0);

    // One mark too many: the digits go, the icon stays.
    MarkCells(1, kMini);
    Print();
    EXPECT_EQ(Field.MiniBombsLeft, -1);
    EXPECT_FALSE(Strip.MiniBombDigit1.Visible);
    EXPECT_FALSE(Strip.MiniBombDigit2.Visible);
    EXPECT_TRUE(Strip.OriginalMiniBomb.Visible);

    // Taking it back brings them back.
    Field.StateGrid(1, 1) = kClosed;
    // Cell (1, 1) was the first one marked; freeing it brings eleven marks down to ten, and the
    // count from -1 to 0.
    Print();
    ExpectShows(Strip.MiniBombDigit1, Strip.MiniBombDigit2, 0);
}

TEST_F(CounterStripTest, EqualTotalsOfANewFieldStillRedrawAll) {
    Print();
    // The counts would come out as 1, 2 and 9 again, and without this reset Print would find no
    // change and return 0.
    Field.BigBombsLeft = -1;
    Field.MidBombsLeft = -1;
    Field.MiniBombsLeft = -1;
    EXPECT_EQ(Print(), 3);
}

TEST_F(CounterStripTest, CountersAndBannersTakeTheirPlaces) {
    struct Places {
        int Width;
        std::array<int, 3> Mid;
        std::array<int, 3> Mini;
        int WinLeft;
        int LoseLeft;
    };
    // With W as the strip's width, the middle icon sits at W / 2 - 24 and the mini icon at W - 56,
    // their digits 16 and 31 further right. For 8 columns W is 170, giving 61 and 114. The banners
    // are centred by their widths of 110 and 116: 85 - 55 = 30 and 85 - 58 = 27.
    const std::vector<Places> table = {{8, {61, 77, 92}, {114, 130, 145}, 30, 27},
                                       {16, {141, 157, 172}, {274, 290, 305}, 110, 107},
                                       {30, {281, 297, 312}, {554, 570, 585}, 250, 247},
                                       {7, {51, 67, 82}, {94, 110, 125}, 20, 17},
                                       {35, {331, 347, 362}, {654, 670, 685}, 300, 297},
                                       {21, {191, 207, 222}, {374, 390, 405}, 160, 157}};
    for (const Places& p : table) {
        Strip.PlaceCounters(p.Width * 20 + 10);
        EXPECT_EQ(Strip.OriginalMidBomb.Left, p.Mid[0]) << p.Width;
        EXPECT_EQ(Strip.MidBombDigit1.Left, p.Mid[1]) << p.Width;
        EXPECT_EQ(Strip.MidBombDigit2.Left, p.Mid[2]) << p.Width;
        EXPECT_EQ(Strip.OriginalMiniBomb.Left, p.Mini[0]) << p.Width;
        EXPECT_EQ(Strip.MiniBombDigit1.Left, p.Mini[1]) << p.Width;
        EXPECT_EQ(Strip.MiniBombDigit2.Left, p.Mini[2]) << p.Width;
        // The big counter keeps to the left edge at every width.
        EXPECT_EQ(Strip.OriginalBigBomb.Left, 8);
        EXPECT_EQ(Strip.BigBombDigit1.Left, 24);
        EXPECT_EQ(Strip.BigBombDigit2.Left, 39);
        for (const PictureControl* icon :
             {&Strip.OriginalBigBomb, &Strip.OriginalMidBomb, &Strip.OriginalMiniBomb}) {
            EXPECT_EQ(icon->Top, 8);
        }
        // One pixel below the icon's top, which centres a digit 13 high on an icon 15 high.
        EXPECT_EQ(Strip.MiniBombDigit2.Top, 9);

        Strip.ShowResultBanner(Banner::Win);
        EXPECT_EQ(Strip.WinImage.Left, p.WinLeft) << p.Width;
        EXPECT_EQ(Strip.WinImage.Top, 11);
        Strip.ShowResultBanner(Banner::Lose);
        EXPECT_EQ(Strip.LoseImage.Left, p.LoseLeft) << p.Width;
        EXPECT_EQ(Strip.LoseImage.Top, 11);
    }
}

TEST_F(CounterStripTest, BannerReplacesTheCountersUntilTheNextGame) {
    Print();
    const std::vector<const PictureControl*> counters = {
        &Strip.OriginalBigBomb,  &Strip.BigBombDigit1,  &Strip.BigBombDigit2,
        &Strip.OriginalMidBomb,  &Strip.MidBombDigit1,  &Strip.MidBombDigit2,
        &Strip.OriginalMiniBomb, &Strip.MiniBombDigit1, &Strip.MiniBombDigit2};
    EXPECT_FALSE(Strip.WinImage.Visible);
    EXPECT_FALSE(Strip.LoseImage.Visible);

    Strip.ShowResultBanner(Banner::Win);
    EXPECT_TRUE(Strip.WinImage.Visible);
    EXPECT_FALSE(Strip.LoseImage.Visible);
    for (const PictureControl* c : counters) {
        EXPECT_FALSE(c->Visible);
    }

    Strip.HideBanners();
    Strip.ShowBombCounters(true);
    EXPECT_FALSE(Strip.WinImage.Visible);
    for (const PictureControl* c : counters) {
        EXPECT_TRUE(c->Visible);
    }
}

TEST_F(CounterStripTest, IconsAndBannersShowTheStoredPicturesSeeThrough) {
    EXPECT_EQ(Strip.OriginalBigBomb.Picture, SeeThroughImage(Sources.OriginalBigBomb));
    EXPECT_EQ(Strip.OriginalMiniBomb.Picture.size(), QSize(15, 15));
    EXPECT_EQ(qAlpha(Strip.OriginalMiniBomb.Picture.pixel(0, 14)), 0);
    EXPECT_EQ(Strip.WinImage.Picture.size(), QSize(110, 11));
    EXPECT_EQ(Strip.LoseImage.Picture.size(), QSize(116, 10));
    // The last pixel of a picture 110 wide and 11 high, in its bottom right corner.
    EXPECT_EQ(qAlpha(Strip.WinImage.Picture.pixel(109, 10)), 0);
}

}  // namespace
}  // namespace kelvaro::test
