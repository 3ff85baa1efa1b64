// Tests of the cell-painting primitives on the field surface and of its hand-over to the screen.
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "field_surface.h"
#include "game_screen.h"
#include "render_support.h"

namespace kelvaro::test {
namespace {

// Paints cells and compares them pixel by pixel with the pictures of the tile set, so an expected
// value comes from the same tiles the painting used. The first fixture calls the painting
// functions directly on a closed field of 4 x 3 cells. The second drives a whole screen, which
// paints into FieldBitmap and puts the result on show in FieldPicture only when RefreshField runs.
// Cells count from 1 and pixel offsets inside a cell from 0, so cell (x, y) starts at pixel ((x -
// 1) * 20, (y - 1) * 20).
class FieldSurfaceTest : public ::testing::Test {
protected:
    // The body runs after the members below are initialised, so Tiles is ready here; the surface
    // becomes 80 x 60 pixels.
    FieldSurfaceTest() { FillClosedField(Surface, Tiles.ClosedTile, 4, 3); }

    // Offsets of a cell inside its mine box.
    static bool InMineBox(int ox, int oy) { return ox >= 2 && ox <= 16 && oy >= 2 && oy <= 16; }

    // Colours must stay declared before Tiles, whose initialiser reads it.
    SystemColours Colours = DistinctColours();
    TileSet Tiles{LoadSourcePictures(), Colours};
    QImage Surface;
};

// The count is far below one copy per cell: 8 x 8 takes 15, not 64. Comparing each cell afterwards
// shows that the larger copies leave no gap.
TEST_F(FieldSurfaceTest, TileFillCoversEveryCellWithWidthPlusHeightMinusOneCopies) {
    // Width, height, copies.
    const std::vector<std::tuple<int, int, int>> fields = {
        {8, 8, 8 + 7},     {16, 16, 16 + 15}, {30, 18, 30 + 17}, {7, 7, 7 + 6},
        {35, 20, 35 + 19}, {21, 14, 21 + 13}, {7, 20, 20 + 6}};
    for (const auto& [w, h, copies] : fields) {
        QImage surface;
        EXPECT_EQ(FillClosedField(surface, Tiles.ClosedTile, w, h), copies) << w << "x" << h;
        ASSERT_EQ(surface.size(), QSize(w * 20, h * 20));
        for (int x = 1; x <= w; ++x) {
            for (int y = 1; y <= h; ++y) {
                ASSERT_EQ(CellOf(surface, x, y), Tiles.ClosedTile) << x << "," << y;
            }
        }
    }
}

TEST_F(FieldSurfaceTest, TileFillRecoversAFieldOfTheSameSize) {
    PaintOpenedCell(Surface, Tiles, 2, 2, 7);
    PaintCellMark(Surface, Tiles, 4, 3, kBig);
    // constBits does not detach a shared image, so the address can be compared before and after.
    // Keep no second QImage sharing Surface here, or the fill would have to move to a new buffer.
    const uchar* before = Surface.constBits();
    FillClosedField(Surface, Tiles.ClosedTile, 4, 3);
    EXPECT_EQ(Surface.constBits(), before) << "no new image for the same size";
    EXPECT_EQ(CellOf(Surface, 2, 2), Tiles.ClosedTile);
    EXPECT_EQ(CellOf(Surface, 4, 3), Tiles.ClosedTile);
}

TEST_F(FieldSurfaceTest, MarkCycleEndsOnTheClosedTile) {
    // Each mark is painted straight over the one before, so the last step has to wipe out what the
    // big mine left.
    for (std::uint8_t mark : {kMini, kMid, kBig, kNoMine}) {
        PaintCellMark(Surface, Tiles, 2, 3, mark);
    }
    EXPECT_EQ(CellOf(Surface, 2, 3), Tiles.ClosedTile);
}

TEST_F(FieldSurfaceTest, MinePictureFillsTheMineBoxOnly) {
    const std::vector<std::pair<std::uint8_t, const QImage*>> kinds = {
        {kMini, &Tiles.MiniBombImage}, {kMid, &Tiles.MidBombImage}, {kBig, &Tiles.BigBombImage}};
    for (const auto& [mark, picture] : kinds) {
        PaintCellMark(Surface, Tiles, 3, 2, mark);
        const QImage cell = CellOf(Surface, 3, 2);
        for (int ox = 0; ox < 20; ++ox) {
            for (int oy = 0; oy < 20; ++oy) {
                // The box is 15 x 15 pixels: offset (2, 2) shows picture pixel (0, 0), and offset
                // (16, 16) shows (14, 14).
                const QRgb expected = InMineBox(ox, oy) ? picture->pixel(ox - 2, oy - 2)
                                                        : Tiles.ClosedTile.pixel(ox, oy);
                ASSERT_EQ(cell.pixel(ox, oy), expected) << int(mark) << " at " << ox << "," << oy;
            }
        }
    }
}

TEST_F(FieldSurfaceTest, MarkOutsideTheScalePaintsNothing) {
    PaintOpenedCell(Surface, Tiles, 1, 1, 3);
    const QImage before = Surface.copy();
    PaintCellMark(Surface, Tiles, 1, 1, kOpened);
    // 4 is one above kBig. This cell is closed and the one before is opened, so both kinds of cell
    // are checked.
    PaintCellMark(Surface, Tiles, 2, 1, 4);
    EXPECT_EQ(Surface, before);
}

TEST_F(FieldSurfaceTest, OpenedCellShowsItsNumberInTheNumberBox) {
    // The powers are painted over one another in the same cell, so a pixel left from the previous
    // number fails the comparison.
    for (int power = 0; power <= 24; ++power) {
        PaintOpenedCell(Surface, Tiles, 4, 1, static_cast<std::uint8_t>(power));
        const QImage cell = CellOf(Surface, 4, 1);
        for (int ox = 0; ox < 20; ++ox) {
            for (int oy = 0; oy < 20; ++oy) {
                const bool box = power > 0 && ox >= 3 && ox <= 15 && oy >= 5 && oy <= 14;
                // Glyphs lie 14 pixels apart and 13 are shown, so one column between neighbours is
                // skipped. Power 8 takes columns 112 to 124 of the sheet. Power 0 has no box and
                // shows the bare opened tile.
                const QRgb expected = box ? Tiles.NumberGlyphs.pixel(14 * power + ox - 3, oy - 5)
                                          : Tiles.OpenedTile.pixel(ox, oy);
                ASSERT_EQ(cell.pixel(ox, oy), expected) << power << " at " << ox << "," << oy;
            }
        }
    }
    // The neighbours keep their closed tiles.
    EXPECT_EQ(CellOf(Surface, 3, 1), Tiles.ClosedTile);
    EXPECT_EQ(CellOf(Surface, 4, 2), Tiles.ClosedTile);
}

TEST_F(FieldSurfaceTest, TintRecoloursTheMineBoxBackgroundWithUnsignedColours) {
    // 16-bit colour, the pixel it must become.
    const std::vector<std::pair<std::uint16_t, QRgb>> tints = {
        {kFatalCellColour, qRgb(255, 255, 0)},
        {kRightMarkColour, qRgb(0, 128, 0)},
        {kWrongMarkColour, qRgb(255, 0, 0)}};
    for (const auto& [colour, pixel] : tints) {
        // Repainting the mine removes the tint of the previous round before the reference is
        // taken.
        PaintCellMark(Surface, Tiles, 1, 1, kNoMine);
        PaintCellMark(Surface, Tiles, 1, 1, kMid);
        const QImage before = CellOf(Surface, 1, 1);
        TintMineBackground(Surface, 1, 1, colour);
        const QImage after = CellOf(Surface, 1, 1);
        int tinted = 0;
        for (int ox = 0; ox < 20; ++ox) {
            for (int oy = 0; oy < 20; ++oy) {
                const bool face = before.pixel(ox, oy) == Colours.BtnFace;
                const QRgb expected = InMineBox(ox, oy) && face ? pixel : before.pixel(ox, oy);
                ASSERT_EQ(after.pixel(ox, oy), expected) << colour << " at " << ox << "," << oy;
                tinted += after.pixel(ox, oy) != before.pixel(ox, oy);
            }
        }
        // The loop above would also pass if hardly any pixel had the face colour; this asks for
        // more than 100 of the box's 225 to change.
        EXPECT_GT(tinted, 100);
        // Twice is the same as once.
        TintMineBackground(Surface, 1, 1, colour);
        EXPECT_EQ(CellOf(Surface, 1, 1), after);
    }
    EXPECT_EQ(CellOf(Surface, 2, 1), Tiles.ClosedTile);
    EXPECT_EQ(CellOf(Surface, 1, 2), Tiles.ClosedTile);
}

TEST_F(FieldSurfaceTest, TintOfAnOpenedCellKeepsTheNumberAndTheDots) {
    PaintOpenedCell(Surface, Tiles, 2, 2, 8);
    const QImage before = CellOf(Surface, 2, 2);
    TintMineBackground(Surface, 2, 2, kFatalCellColour);
    const QImage after = CellOf(Surface, 2, 2);
    for (int ox = 0; ox < 20; ++ox) {
        for (int oy = 0; oy < 20; ++oy) {
            const QRgb was = before.pixel(ox, oy);
            const bool tinted = InMineBox(ox, oy) && was == Colours.BtnFace;
            ASSERT_EQ(after.pixel(ox, oy), tinted ? qRgb(255, 255, 0) : was) << ox << "," << oy;
        }
    }
    // Offset (9, 9) lies in both the number box and the mine box, so a figure pixel really was
    // within reach of the tint.
    EXPECT_EQ(after.pixel(9, 9), qRgb(0, 0, 255)) << "the blue figure stays";
}

TEST_F(FieldSurfaceTest, TintOfABoxWithAUniqueCornerChangesOnlyTheCorner) {
    PaintOpenedCell(Surface, Tiles, 3, 3, 0);
    // The tint takes the colour to replace from the box's top left pixel, here (42, 42) on the
    // surface. With a colour of its own there, the rest of the box must stay as it is, even where
    // it shows the face.
    Surface.setPixel(2 * 20 + 2, 2 * 20 + 2, qRgb(1, 1, 1));
    const QImage before = Surface.copy();
    TintMineBackground(Surface, 3, 3, kRightMarkColour);
    QImage expected = before;
    expected.setPixel(2 * 20 + 2, 2 * 20 + 2, qRgb(0, 128, 0));
    EXPECT_EQ(Surface, expected);
}

TEST_F(FieldSurfaceTest, CrossJoinsTheCornersOfTheMineBoxInRed) {
    PaintCellMark(Surface, Tiles, 2, 2, kMini);
    const QImage before = Surface.copy();
    CrossOutCell(Surface, 2, 2);
    const QRgb red = qRgb(255, 0, 0);
    const QImage cell = CellOf(Surface, 2, 2);
    // The lines end at offset 17, one pixel past the mine box, whose last offset is 16.
    for (auto [ox, oy] : {std::pair{2, 2}, {17, 17}, {17, 2}, {2, 17}, {9, 9}, {10, 10}}) {
        EXPECT_EQ(cell.pixel(ox, oy), red) << ox << "," << oy;
    }
    // Both lines run unbroken from end to end; only red is written, and only next to them.
    int onDiagonal = 0;
    for (int ox = 0; ox < 20; ++ox) {
        for (int oy = 0; oy < 20; ++oy) {
            const QRgb was = before.pixel(20 + ox, 20 + oy);
            const QRgb now = cell.pixel(ox, oy);
            if (now != was) {
                ASSERT_EQ(now, red) << ox << "," << oy;
                // Two pixels either side of a diagonal are allowed for the thickness of the line.
                ASSERT_TRUE(std::abs(ox - oy) <= 2 || std::abs(ox + oy - 19) <= 2)
                    << ox << "," << oy << " lies off both lines";
            }
            onDiagonal += now == red && ox >= 2 && ox <= 17 && (ox == oy || ox + oy == 19);
        }
    }
    // Each diagonal has 16 pixels, from offset 2 to 17. They share none, since ox == oy and ox +
    // oy == 19 cannot both hold for whole numbers.
    EXPECT_EQ(onDiagonal, 32);
    // The rest of the surface is untouched.
    QImage outside = Surface.copy();
    QImage expected = before.copy();
    // Cell (2, 2) is blanked in both copies, so the comparison covers just the pixels around it.
    for (QImage* image : {&outside, &expected}) {
        for (int ox = 0; ox < 20; ++ox) {
            for (int oy = 0; oy < 20; ++oy) {
                image->setPixel(20 + ox, 20 + oy, 0);
            }
        }
    }
    EXPECT_EQ(outside, expected);
}

TEST_F(FieldSurfaceTest, PaintingOutsideTheSurfaceIsClippedAway) {
    const QImage before = Surface.copy();
    // The field ends at column 4, so this cell starts at x = 80 on an 80 pixel wide image.
    // Comparing the whole surface also catches a write that runs on into the next pixel row.
    PaintOpenedCell(Surface, Tiles, 5, 1, 24);
    PaintCellMark(Surface, Tiles, 0, 4, kBig);
    PaintCellMark(Surface, Tiles, 0, 1, kBig);
    PaintCellMark(Surface, Tiles, 1, 0, kClosed);
    TintMineBackground(Surface, 5, 5, kFatalCellColour);
    EXPECT_EQ(Surface, before);
}

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() {
        // Screen is already built when this body runs, so the palette reaches its tiles through
        // NewField, which checks the colours. Setting the palette after that call would leave the
        // old tiles in use.
        UsePalette(DistinctColours());
        Field.FieldWidth = 9;
        Field.FieldHeight = 7;
        Screen.NewField(9, 7);
    }
    // Field comes before Screen, which is constructed with it and destroyed first.
    Minefield Field;
    QuietScreen Screen{Field, LoadSourcePictures()};
};

TEST_F(ScreenTest, RefreshFieldSharesThePixelsUntilTheSurfaceIsPaintedAgain) {
    Screen.PaintOpenedCell(1, 1, 2);
    Screen.RefreshField();
    EXPECT_EQ(Screen.FieldPicture.constBits(), Screen.FieldBitmap.constBits())
        << "the hand-over copies no pixels";
    // A deep copy keeps this reference out of the sharing between FieldPicture and FieldBitmap.
    const QImage shown = Screen.FieldPicture.copy();

    Screen.SetCellMark(3, 3, kBig);
    Screen.PaintOpenedCell(2, 1, 0);
    // Painting found the buffer shared, so FieldBitmap detached to one of its own and FieldPicture
    // kept the old pixels.
    EXPECT_NE(Screen.FieldPicture.constBits(), Screen.FieldBitmap.constBits());
    EXPECT_EQ(Screen.FieldPicture, shown) << "painting after the hand-over stays off the screen";
    EXPECT_NE(Screen.FieldBitmap, shown);

    Screen.RefreshField();
    // A second hand-over with nothing painted in between must change nothing.
    Screen.RefreshField();
    EXPECT_EQ(Screen.FieldPicture, Screen.FieldBitmap);
    EXPECT_EQ(CellOf(Screen.FieldPicture, 2, 1), Screen.Tiles.OpenedTile);
}

TEST_F(ScreenTest, NewFieldHidesBannersShowsCountersAndProbesTheColours) {
    Screen.ShowResultBanner(Banner::Lose);
    ASSERT_TRUE(Screen.Counters.LoseImage.Visible);

    const auto steps = Screen.NewField(35, 20);
    // The palette is still the one the fixture set, so only the field is laid again, with 35 + 20
    // - 1 = 54 copies.
    EXPECT_FALSE(steps.Rebuilt);
    EXPECT_EQ(steps.TileCopies, 35 + 19);
    EXPECT_FALSE(Screen.Counters.LoseImage.Visible);
    EXPECT_FALSE(Screen.Counters.WinImage.Visible);
    EXPECT_TRUE(Screen.Counters.OriginalBigBomb.Visible);
    EXPECT_TRUE(Screen.Counters.MiniBombDigit2.Visible);
    EXPECT_EQ(Screen.Counters.OriginalMiniBomb.Left, 654);
    EXPECT_EQ(Screen.FieldBitmap.size(), QSize(700, 400));

    // A new face colour between two games rebuilds once, and the new field is in it.
    SystemColours changed = DistinctColours();
    changed.BtnFace = qRgb(60, 70, 80);
    UsePalette(changed);
    EXPECT_TRUE(Screen.NewField(8, 8).Rebuilt);
    // Pixel (25, 25) is offset (5, 5) of cell (2, 2), on the plain face inside the tile's edges.
    EXPECT_EQ(Screen.FieldBitmap.pixel(25, 25), qRgb(60, 70, 80));
    // The rebuild must also remember the new colours, or each later game would rebuild again.
    EXPECT_FALSE(Screen.NewField(8, 8).Rebuilt);
}

}  // namespace
}  // namespace kelvaro::test
