// Tests of the stored pictures and of the tile set built from them.
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "colour.h"
#include "render_support.h"
#include "tile_set.h"

namespace kelvaro::test {
namespace {

// Checks the stored pictures pixel by pixel, then checks what TileSet and SeeThroughImage make of
// them. The source tests pin down sizes, slot columns and exact colours, and the later tests reuse
// those facts, for example that a digit slot's first columns are background. Expected tile pixels
// come from DistinctColours, where each role has its own colour, so a role used in the wrong place
// shows up as a wrong pixel. The probe tests keep one TileSet through several palettes, so the
// order of their calls matters: each answer depends on the colours of the last rebuild.
const QRgb kLimePixel = qRgb(0, 255, 0);
const QRgb kWhitePixel = qRgb(255, 255, 255);
const QRgb kBlackPixel = qRgb(0, 0, 0);
const QRgb kBluePixel = qRgb(0, 0, 255);

// Gives every picture one 32-bit opaque format. Pixels then compare directly with qRgb values,
// whole images can be compared with ==, which also looks at the format, and setPixel takes a
// colour instead of a palette index.
QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// The packed value holds red in its lowest byte and blue in its third, the reverse of QRgb.
TEST(Colour, PackedColoursTurnIntoPixelsRedLow) {
    EXPECT_EQ(ToQRgb(0x000000FF), qRgb(255, 0, 0));
    EXPECT_EQ(ToQRgb(0x0000FF00), qRgb(0, 255, 0));
    EXPECT_EQ(ToQRgb(0x00FF0000), qRgb(0, 0, 255));
    // Three different bytes catch any swap of channels: 0x56 is lowest and becomes red, 0x34
    // green, 0x12 blue.
    EXPECT_EQ(ToQRgb(0x00123456), qRgb(0x56, 0x34, 0x12));
}

// The strip widths are whole numbers of slots: 350 is 25 numbers of 14 pixels, 130 is ten digits
// of 13. The slot tests below index by these widths.
TEST(SourcePictures, HaveTheirSizes) {
    const SourcePictures p = LoadSourcePictures();
    const std::vector<std::pair<const QImage*, QSize>> sizes = {
        {&p.OriginalMiniBomb, {15, 15}}, {&p.OriginalMidBomb, {15, 15}},
        {&p.OriginalBigBomb, {15, 15}},  {&p.OriginalNumbersImage, {350, 10}},
        {&p.OriginalBigDigs, {130, 13}}, {&p.WinImage, {110, 11}},
        {&p.LoseImage, {116, 10}}};
    for (const auto& [image, size] : sizes) {
        EXPECT_EQ(image->size(), size);
    }
}

// The mine pictures pixel by pixel. Legend: '.' lime, 'K' black, 'O' olive, 'S' silver,
// 'W' white, 'B' blue.
const std::map<char, QRgb> kLegend = {{'.', qRgb(0, 255, 0)},     {'K', qRgb(0, 0, 0)},
                                      {'O', qRgb(128, 128, 0)},   {'S', qRgb(192, 192, 192)},
                                      {'W', qRgb(255, 255, 255)}, {'B', qRgb(0, 0, 255)}};

using Picture = std::array<const char*, 15>;

// Each string is a row, so a table is read [y][x]. The white 'W' at (6, 6) matters: white is
// replaced in the strips but must survive in a mine picture.
const Picture kMini = {"...............", "...............", ".......O.......", ".......K.......",
                       "....K.OKO.K....", ".....KKKKK.....", "....OKWKKKO....", "..OKKKKKKKKKO..",
                       "....OKKKKKO....", ".....KKKKK.....", "....K.OKO.K....", ".......K.......",
                       ".......O.......", "...............", "..............."};
const Picture kMid = {"...............", ".......B.......", ".......K.......", "......BKB......",
                      "....KBKKKBK....", "....BKKKKKB....", "...BKKWBKKKB...", ".BKKKKBKKKKKKB.",
                      "...BKKKKKKKB...", "....BKKKKKB....", "....KBKKKBK....", "......BKB......",
                      ".......K.......", ".......B.......", "..............."};
const Picture kBig = {"......OOO......", "......OWO...O..", "..OO..OWO..OSK.", ".OSWOOWSSOOSKK.",
                      "..OSWWSSOSOKK..", "...OWSSOSOOK...", "OOOWSSWSKOKKKKK", "OWWSSOSOKKKKKOO",
                      "OOOOOSKKKKKKKKK", "...OSOOKKKKK...", "...SOOKKKKKKK..", "..SOKKKKKKKOKK.",
                      ".SOKK.KOK..KOK.", "..KK..KOK...K..", "......KKK......"};

// One pass checks both stages: the stored pixel against the table, then the built pixel against
// the same table with lime exchanged for the face colour.
TEST(SourcePictures, MinePicturesMatchTheirTablesAndRecolourOnlyLime) {
    const SourcePictures p = LoadSourcePictures();
    const SystemColours colours = DistinctColours();
    const TileSet tiles(p, colours);
    const std::vector<std::tuple<const char*, const QImage*, const QImage*, const Picture*>> mines =
        {{"mini", &p.OriginalMiniBomb, &tiles.MiniBombImage, &kMini},
         {"mid", &p.OriginalMidBomb, &tiles.MidBombImage, &kMid},
         {"big", &p.OriginalBigBomb, &tiles.BigBombImage, &kBig}};
    for (const auto& [name, source, built, table] : mines) {
        const QImage pixels = Rgb(*source);
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 15; ++x) {
                // Row first, then column. map::at throws on a letter outside the legend, so a
                // typing slip in a table fails the test instead of matching some default colour.
                const QRgb expected = kLegend.at((*table)[y][x]);
                ASSERT_EQ(pixels.pixel(x, y), expected) << name << " at " << x << "," << y;
                const QRgb recoloured = expected == kLimePixel ? colours.BtnFace : expected;
                ASSERT_EQ(built->pixel(x, y), recoloured) << name << " at " << x << "," << y;
            }
        }
    }
}

// Columns a slot of the number strip occupies: the tens figure, then the units figure.
struct NumberColumns {
    // All the numbers listed in one row share the same occupied columns.
    std::vector<int> Numbers;
    // Columns count from the slot's own left edge, and both ends are inclusive.
    int TensFrom, TensTo;  // 0, -1 when there is no tens figure
    int UnitsFrom, UnitsTo;
};

TEST(SourcePictures, NumberSlotsOccupyTheirColumns) {
    // For example, 20, 22 and 23 have their tens figure in columns 1 to 5 and their units in 8 to
    // 12, with columns 6 and 7 left blank between them.
    const std::vector<NumberColumns> table = {{{0, 2, 3, 5, 6, 8, 9}, 0, -1, 5, 9},
                                              {{1}, 0, -1, 5, 8},
                                              {{4}, 0, -1, 4, 10},
                                              {{7}, 0, -1, 4, 8},
                                              {{10, 12, 13, 15, 16, 18, 19}, 1, 4, 7, 11},
                                              {{11}, 3, 6, 8, 11},
                                              {{14}, 1, 4, 6, 12},
                                              {{17}, 2, 5, 7, 11},
                                              {{20, 22, 23}, 1, 5, 8, 12},
                                              {{21}, 2, 6, 8, 11},
                                              {{24}, 1, 5, 7, 12}};
    const QImage strip = Rgb(LoadSourcePictures().OriginalNumbersImage);
    std::set<int> seen;
    for (const NumberColumns& row : table) {
        std::set<int> expected;
        // With 0, -1 this loop never runs, so a one-figure number adds no tens columns.
        for (int c = row.TensFrom; c <= row.TensTo; ++c) {
            expected.insert(c);
        }
        for (int c = row.UnitsFrom; c <= row.UnitsTo; ++c) {
            expected.insert(c);
        }
        for (int k : row.Numbers) {
            seen.insert(k);
            std::set<int> occupied;
            std::set<int> rows;
            for (int c = 0; c < 14; ++c) {
                for (int y = 0; y < 10; ++y) {
                    // Slots lie side by side, 14 pixels each: number 17 starts at strip column
                    // 238.
                    const QRgb p = strip.pixel(14 * k + c, y);
                    ASSERT_TRUE(p == kWhitePixel || p == kBluePixel) << "slot " << k;
                    if (p == kBluePixel) {
                        // A single blue pixel marks its column and its row as occupied. The sets
                        // therefore describe the extent of the figures, not their shapes.
                        occupied.insert(c);
                        rows.insert(y);
                    }
                }
            }
            // Equality of the sets works both ways: a missing column fails, and so does a stray
            // blue pixel in a gap or margin.
            EXPECT_EQ(occupied, expected) << "number " << k;
            EXPECT_EQ(rows.size(), 10u) << "number " << k << " is ten rows tall";
        }
    }
    // The set drops repeats, so a number listed twice in place of another would leave fewer than
    // 25 and fail here.
    EXPECT_EQ(seen.size(), 25u);
}

TEST(SourcePictures, DigitSlotsOccupyTheirColumns) {
    const QImage strip = Rgb(LoadSourcePictures().OriginalBigDigs);
    for (int d = 0; d <= 9; ++d) {
        std::set<int> occupied;
        std::set<int> rows;
        for (int c = 0; c < 13; ++c) {
            for (int y = 0; y < 13; ++y) {
                // Digit d starts at column 13 * d, so 9 covers columns 117 to 129, the last of the
                // strip.
                const QRgb p = strip.pixel(13 * d + c, y);
                ASSERT_TRUE(p == kWhitePixel || p == kBlackPixel) << "digit " << d;
                if (p == kBlackPixel) {
                    occupied.insert(c);
                    rows.insert(y);
                }
            }
        }
        // The 1 is narrower, five columns from 4 to 8. The other digits fill nine, from 2 to 10,
        // which leaves columns 0 and 1 blank in every slot.
        const int from = d == 1 ? 4 : 2;
        const int to = d == 1 ? 8 : 10;
        std::set<int> expected;
        for (int c = from; c <= to; ++c) {
            expected.insert(c);
        }
        EXPECT_EQ(occupied, expected) << "digit " << d;
        EXPECT_EQ(rows.size(), 13u) << "digit " << d << " is thirteen rows tall";
    }
}

TEST(SourcePictures, BannersAreBlackOnWhite) {
    const SourcePictures p = LoadSourcePictures();
    for (const QImage* banner : {&p.WinImage, &p.LoseImage}) {
        const QImage pixels = Rgb(*banner);
        int black = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const QRgb c = pixels.pixel(x, y);
                // A pixel of any third colour ends the test at once, so smoothed letter edges
                // would not pass.
                ASSERT_TRUE(c == kWhitePixel || c == kBlackPixel);
                black += c == kBlackPixel;
            }
        }
        EXPECT_GT(black, 0);
        EXPECT_EQ(pixels.pixel(0, 0), kBlackPixel) << "the letters start at column 0";
    }
}

// GoogleTest builds a new fixture for each test, so a test may change Colours or Sources without
// affecting the others.
class TileSetTest : public ::testing::Test {
protected:
    SourcePictures Sources = LoadSourcePictures();
    SystemColours Colours = DistinctColours();
};

// Walks the tile span by span for the colours and counts the visits, so that a pixel left out of
// the table cannot go unchecked.
TEST_F(TileSetTest, ClosedTileHasEachColourRoleInItsRowsAndColumns) {
    const TileSet tiles(Sources, Colours);
    // Spans of the raised tile: left, top, right, bottom inclusive.
    struct Span {
        // Inclusive ends let a span with Left equal to Right be a line one pixel wide.
        int Left, Top, Right, Bottom;
        QRgb Colour;
    };
    // The two lines of each edge colour meet in a corner, so the distinct pixels are 37 highlight,
    // 39 dark shadow, 33 light and 35 shadow. With the 16 x 16 face they make 400, the whole 20 x
    // 20 tile. The dark shadow owns the corners (19, 0) and (0, 19), because the highlight stops
    // at 18.
    const std::vector<Span> spans = {
        {0, 0, 18, 0, Colours.BtnHighlight}, {0, 0, 0, 18, Colours.BtnHighlight},
        {0, 19, 19, 19, Colours.DkShadow3D}, {19, 0, 19, 19, Colours.DkShadow3D},
        {1, 1, 17, 1, Colours.Light3D},      {1, 1, 1, 17, Colours.Light3D},
        {1, 18, 18, 18, Colours.BtnShadow},  {18, 1, 18, 18, Colours.BtnShadow},
        {2, 2, 17, 17, Colours.BtnFace}};
    std::array<std::array<int, 20>, 20> hits{};
    for (const Span& s : spans) {
        for (int x = s.Left; x <= s.Right; ++x) {
            for (int y = s.Top; y <= s.Bottom; ++y) {
                ++hits[x][y];
                EXPECT_EQ(tiles.ClosedTile.pixel(x, y), s.Colour) << x << "," << y;
            }
        }
    }
    // The spans cover the tile; (0,0) and (1,1) lie in two spans of one colour each.
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 20; ++y) {
            // At least one visit, not exactly one, since corners shared by two lines are visited
            // twice.
            EXPECT_GE(hits[x][y], 1) << x << "," << y;
        }
    }
}

TEST_F(TileSetTest, OpenedTileIsFaceWithNineteenDots) {
    const TileSet tiles(Sources, Colours);
    int dots = 0;
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 20; ++y) {
            // Odd positions from 1 to 19 give ten dots on the bottom row and ten on the right
            // column. Both include (19, 19), hence 19 dots and not 20.
            const bool edgeDot = (y == 19 && x % 2 == 1) || (x == 19 && y % 2 == 1);
            const QRgb pixel = tiles.OpenedTile.pixel(x, y);
            EXPECT_EQ(pixel, edgeDot ? Colours.DkShadow3D : Colours.BtnFace) << x << "," << y;
            dots += pixel == Colours.DkShadow3D;
        }
    }
    EXPECT_EQ(dots, 19);
}

// Source pictures with a few pixels nudged just off white and off lime.
SourcePictures Nudged(const SourcePictures& loaded) {
    // QImage copies share pixels until one is written to, so the setPixel calls below leave the
    // loaded pictures as they were.
    SourcePictures p = loaded;
    // Conversion has to come before setPixel: on a picture with a colour table, setPixel expects
    // an index, and such a table might not hold the nudged colour.
    p.OriginalNumbersImage = Rgb(p.OriginalNumbersImage);
    p.OriginalBigDigs = Rgb(p.OriginalBigDigs);
    p.OriginalMiniBomb = Rgb(p.OriginalMiniBomb);
    // One step in one channel is the smallest possible difference, so a comparison with any
    // tolerance would be caught.
    p.OriginalNumbersImage.setPixel(0, 0, qRgb(255, 255, 254));
    p.OriginalBigDigs.setPixel(0, 0, qRgb(254, 255, 255));
    p.OriginalBigDigs.setPixel(1, 0, qRgb(0, 0, 255));
    p.OriginalMiniBomb.setPixel(0, 0, qRgb(0, 254, 0));
    return p;
}

// Colours has no Window set here, so the digits' background falls back to the face colour like
// that of the numbers.
TEST_F(TileSetTest, OnlyExactWhiteAndExactLimeTakeTheFaceColour) {
    const TileSet tiles(Nudged(Sources), Colours);
    const QRgb face = Colours.BtnFace;
    // Numbers: near-white kept, white becomes face, blue kept.
    EXPECT_EQ(tiles.NumberGlyphs.pixel(0, 0), qRgb(255, 255, 254));
    EXPECT_EQ(tiles.NumberGlyphs.pixel(1, 0), face);
    // Column 6 lies inside the figure 0, which occupies columns 5 to 9 of the first slot.
    EXPECT_EQ(tiles.NumberGlyphs.pixel(6, 0), kBluePixel);
    // Digits: near-white and any other colour become black, white becomes face.
    EXPECT_EQ(tiles.DigitGlyphs.pixel(0, 0), kBlackPixel);
    // This pixel was set to blue. The number strip keeps blue, but the digit strip has just two
    // outcomes, background or black.
    EXPECT_EQ(tiles.DigitGlyphs.pixel(1, 0), kBlackPixel);
    EXPECT_EQ(tiles.DigitGlyphs.pixel(2, 0), face);
    // Mine pictures: near-lime kept, lime becomes face.
    EXPECT_EQ(tiles.MiniBombImage.pixel(0, 0), qRgb(0, 254, 0));
    EXPECT_EQ(tiles.MiniBombImage.pixel(1, 0), face);
}

TEST_F(TileSetTest, StripsKeepTheirFiguresOnTheFaceColour) {
    const TileSet tiles(Sources, Colours);
    const QImage numbers = Rgb(Sources.OriginalNumbersImage);
    const QImage digits = Rgb(Sources.OriginalBigDigs);
    for (int x = 0; x < numbers.width(); ++x) {
        for (int y = 0; y < numbers.height(); ++y) {
            const QRgb s = numbers.pixel(x, y);
            // Anything that is not white passes through with its own colour, which here means the
            // blue of the figures.
            ASSERT_EQ(tiles.NumberGlyphs.pixel(x, y), s == kWhitePixel ? Colours.BtnFace : s);
        }
    }
    for (int x = 0; x < digits.width(); ++x) {
        for (int y = 0; y < digits.height(); ++y) {
            const QRgb s = digits.pixel(x, y);
            ASSERT_EQ(tiles.DigitGlyphs.pixel(x, y),
                      s == kWhitePixel ? Colours.BtnFace : kBlackPixel);
        }
    }
}

TEST_F(TileSetTest, WhiteFaceLeavesTheStripsAsStored) {
    // Replacing white by white changes nothing, so the built strips must equal the stored ones in
    // full. This covers every pixel, the size and the format in one comparison.
    Colours.BtnFace = kWhitePixel;
    const TileSet tiles(Sources, Colours);
    EXPECT_EQ(tiles.NumberGlyphs, Rgb(Sources.OriginalNumbersImage));
    EXPECT_EQ(tiles.DigitGlyphs, Rgb(Sources.OriginalBigDigs));
}

TEST_F(TileSetTest, ProbeRebuildsOnlyWhenTheFaceColourChanged) {
    TileSet tiles(Sources, Colours);
    // This copy keeps the old pixels even if the set is rebuilt later, so it can serve as the
    // reference below.
    const QImage closed = tiles.ClosedTile;
    // The probe picture holds the face colour of the last build, which a later check can compare
    // with the current one.
    EXPECT_EQ(tiles.ColorProbe.pixel(1, 1), Colours.BtnFace);
    EXPECT_FALSE(tiles.CheckColorProbe(Colours));

    // Edges alone do not count: the tile keeps its old edges.
    SystemColours edges = Colours;
    edges.BtnShadow = qRgb(1, 2, 3);
    edges.DkShadow3D = qRgb(4, 5, 6);
    // The result tells whether a rebuild took place. New shadow colours with the same face give
    // false, and the tile stays as it was.
    EXPECT_FALSE(tiles.CheckColorProbe(edges));
    EXPECT_EQ(tiles.ClosedTile, closed);

    SystemColours face = Colours;
    // Starts again from Colours, not from the edges palette, so the face is the one difference
    // from the first build.
    face.BtnFace = qRgb(7, 8, 9);
    EXPECT_TRUE(tiles.CheckColorProbe(face));
    EXPECT_EQ(tiles.ClosedTile.pixel(5, 5), qRgb(7, 8, 9));
    EXPECT_EQ(tiles.MidBombImage.pixel(0, 0), qRgb(7, 8, 9));
    // The rebuild renewed the probe as well. Otherwise every later check would report a change and
    // rebuild again.
    EXPECT_FALSE(tiles.CheckColorProbe(face));

    // A rebuild in the same colours changes nothing.
    const TileSet once(Sources, face);
    // The first pair fixes the element type and the braced ones after it convert to it. Comparing
    // with a set built fresh in the face palette also shows that the refused edge colours left no
    // trace.
    for (const auto& [a, b] : {std::pair{&once.ClosedTile, &tiles.ClosedTile},
                               {&once.OpenedTile, &tiles.OpenedTile},
                               {&once.NumberGlyphs, &tiles.NumberGlyphs},
                               {&once.DigitGlyphs, &tiles.DigitGlyphs},
                               {&once.MiniBombImage, &tiles.MiniBombImage},
                               {&once.MidBombImage, &tiles.MidBombImage},
                               {&once.BigBombImage, &tiles.BigBombImage}}) {
        EXPECT_EQ(*a, *b);
    }
}

// The counter digits lie on the window's colour: a palette that changes only that is probed too.
TEST_F(TileSetTest, ProbeRebuildsWhenTheWindowColourChanged) {
    TileSet tiles(Sources, Colours);
    // The same set goes through both colours, so the second round starts from the first window
    // colour. The face stays the same throughout, and only Window can cause the rebuilds.
    for (const QRgb window : {qRgb(30, 40, 50), qRgb(220, 210, 200)}) {
        SCOPED_TRACE(window);
        SystemColours changed = Colours;
        changed.Window = window;
        EXPECT_TRUE(tiles.CheckColorProbe(changed));
        EXPECT_EQ(tiles.Legible.Window, window);
        // Column 0 of a digit slot is blank, so this pixel shows the plain background.
        EXPECT_EQ(tiles.DigitGlyphs.pixel(0, 0), window);
        EXPECT_EQ(tiles.DigitGlyphs, TileSet(Sources, changed).DigitGlyphs);
        EXPECT_FALSE(tiles.CheckColorProbe(changed));
    }
    // A palette without a window colour takes the face's; going back to that is a change too.
    SystemColours faceOnly = Colours;
    faceOnly.Window.reset();
    // The last build used (220, 210, 200), and without a window colour the background becomes the
    // face's (200, 190, 180), so this counts as a change.
    EXPECT_TRUE(tiles.CheckColorProbe(faceOnly));
    EXPECT_EQ(tiles.Legible.Window, Colours.BtnFace);
    EXPECT_FALSE(tiles.CheckColorProbe(faceOnly));
}

TEST_F(TileSetTest, ProbeFollowsTheApplicationPalette) {
    UsePalette(Colours);
    // The colours take the whole route here, from the application palette through
    // ReadSystemColours, instead of being handed over directly.
    TileSet tiles(Sources, ReadSystemColours());
    // Each palette role lands in its own place of the raised tile.
    EXPECT_EQ(tiles.ClosedTile.pixel(0, 0), Colours.BtnHighlight);
    // (1, 2) lies on the light line along the left side, just inside the highlight.
    EXPECT_EQ(tiles.ClosedTile.pixel(1, 2), Colours.Light3D);
    EXPECT_EQ(tiles.ClosedTile.pixel(18, 18), Colours.BtnShadow);
    EXPECT_EQ(tiles.ClosedTile.pixel(19, 19), Colours.DkShadow3D);
    EXPECT_EQ(tiles.ClosedTile.pixel(9, 9), Colours.BtnFace);
    // Without an argument the check takes the application palette, which has not changed since the
    // set was built.
    EXPECT_FALSE(tiles.CheckColorProbe());

    SystemColours changed = Colours;
    changed.BtnFace = qRgb(90, 100, 110);
    UsePalette(changed);
    // The first check after the change rebuilds and the second finds nothing to do, as with
    // colours passed in.
    EXPECT_TRUE(tiles.CheckColorProbe());
    EXPECT_FALSE(tiles.CheckColorProbe());
    EXPECT_EQ(tiles.OpenedTile.pixel(0, 0), qRgb(90, 100, 110));
}

TEST(SeeThrough, KeyIsTheBottomLeftPixelOrWhiteForTwoColours) {
    const SourcePictures p = LoadSourcePictures();
    // Mine icons: lime vanishes, everything else stays opaque.
    const QImage icon = SeeThroughImage(p.OriginalMidBomb);
    const QImage pixels = Rgb(p.OriginalMidBomb);
    for (int x = 0; x < 15; ++x) {
        for (int y = 0; y < 15; ++y) {
            const bool key = pixels.pixel(x, y) == kLimePixel;
            // Transparency is all or nothing: alpha is 0 for the key colour and 255 for the rest,
            // with no values in between.
            ASSERT_EQ(qAlpha(icon.pixel(x, y)), key ? 0 : 255);
            if (!key) {
                ASSERT_EQ(icon.pixel(x, y), pixels.pixel(x, y));
            }
        }
    }
    // Banners: white vanishes, the black letters stay.
    for (const QImage* source : {&p.WinImage, &p.LoseImage}) {
        const QImage banner = SeeThroughImage(*source);
        const QImage letters = Rgb(*source);
        for (int x = 0; x < letters.width(); ++x) {
            for (int y = 0; y < letters.height(); ++y) {
                const bool white = letters.pixel(x, y) == kWhitePixel;
                // Vanished pixels are transparent black and letters opaque black, so the two
                // differ in alpha alone. A comparison of red, green and blue would not tell them
                // apart.
                ASSERT_EQ(banner.pixel(x, y), white ? qRgba(0, 0, 0, 0) : kBlackPixel);
            }
        }
    }

    // A two-colour picture uses white even when its bottom-left pixel is black.
    QImage mono(4, 2, QImage::Format_Mono);
    // In a one-bit picture, pixels are indices into this table: 0 is white and 1 is black. The
    // fill and setPixel calls below therefore pass indices, not colours.
    mono.setColorTable({kWhitePixel, kBlackPixel});
    mono.fill(0);
    mono.setPixel(0, 1, 1);
    const QImage shownMono = SeeThroughImage(mono);
    // If the bottom-left pixel were the key here, this black pixel would itself vanish.
    EXPECT_EQ(qAlpha(shownMono.pixel(0, 1)), 255);
    EXPECT_EQ(qAlpha(shownMono.pixel(3, 0)), 0);
    // A picture of more colours uses its bottom-left pixel, whatever it is.
    QImage many(4, 2, QImage::Format_RGB32);
    // This picture also shows just white and blue, but in a 32-bit format. What selects the white
    // key is thus the two-colour format, not the number of colours in use.
    many.fill(kWhitePixel);
    many.setPixel(0, 1, kBluePixel);
    // A second blue pixel away from the corner shows that the key applies to the whole picture:
    // (2, 0) vanishes while the white at (3, 0) stays.
    many.setPixel(2, 0, kBluePixel);
    const QImage shownMany = SeeThroughImage(many);
    EXPECT_EQ(qAlpha(shownMany.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(shownMany.pixel(3, 0)), 255);
}

}  // namespace
}  // namespace kelvaro::test
