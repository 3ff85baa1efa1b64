// What the game draws stands out from what lies behind it on the palettes of real desktops,
// measured on the drawn pixels; palettes that need no help are drawn as they always were.
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "legible_colours.h"
#include "render_support.h"

namespace kelvaro::test {
namespace {

const QRgb kWhitePixel = qRgb(255, 255, 255);
const QRgb kBlackPixel = qRgb(0, 0, 0);
const QRgb kBluePixel = qRgb(0, 0, 255);

TEST(Contrast, FollowsTheWcagFormula) {
    const struct {
        QRgb A, B;
        double Ratio;
    } table[] = {{kBlackPixel, kWhitePixel, 21.0},
                 {qRgb(0x76, 0x76, 0x76), kWhitePixel, 4.54},
                 {kBluePixel, kWhitePixel, 8.59},
                 {kBluePixel, qRgb(192, 192, 192), 4.72},
                 {kBlackPixel, qRgb(0x32, 0x32, 0x32), 1.64},
                 {qRgb(0x42, 0x42, 0x45), qRgb(0x42, 0x42, 0x45), 1.0}};
    for (const auto& row : table) {
        EXPECT_NEAR(ContrastRatio(row.A, row.B), row.Ratio, 0.01) << std::hex << row.A;
        EXPECT_EQ(ContrastRatio(row.A, row.B), ContrastRatio(row.B, row.A));
    }
    EXPECT_EQ(RelativeLuminance(kBlackPixel), 0.0);
    EXPECT_EQ(RelativeLuminance(kWhitePixel), 1.0);
}

// An ink that stands out stays; any other is mixed toward white or black, one step past the last
// mix that still falls short.
TEST(Contrast, LegibleMixesAnInkJustFarEnough) {
    const struct {
        QRgb Ink, Background;
        double Ratio;
        QRgb Toward;  // the ink itself when it already stands out
    } table[] = {{kBlackPixel, kWhitePixel, kTextContrast, kBlackPixel},
                 {kBluePixel, qRgb(192, 192, 192), kTextContrast, kBluePixel},
                 {kBlackPixel, qRgb(0x32, 0x32, 0x32), kTextContrast, kWhitePixel},
                 {kBlackPixel, qRgb(0x42, 0x42, 0x45), kShapeContrast, kWhitePixel},
                 {kBluePixel, qRgb(0x22, 0x20, 0x20), kTextContrast, kWhitePixel},
                 {kBluePixel, qRgb(130, 130, 130), kTextContrast, kBlackPixel}};
    for (const auto& row : table) {
        const QRgb ink = Legible(row.Ink, row.Background, row.Ratio);
        EXPECT_GE(ContrastRatio(ink, row.Background), row.Ratio) << std::hex << row.Background;
        if (row.Toward == row.Ink) {
            EXPECT_EQ(ink, row.Ink);
            continue;
        }
        int k = 1;
        while (k < 255 && Mix(row.Ink, row.Toward, k) != ink) {
            ++k;
        }
        ASSERT_EQ(Mix(row.Ink, row.Toward, k), ink)
            << "not on the way toward " << std::hex << row.Toward;
        EXPECT_LT(ContrastRatio(Mix(row.Ink, row.Toward, k - 1), row.Background), row.Ratio);
    }
}

// The black pixels of a stored picture: all of them (a letter's or a digit's), or only those that
// border its see-through colour or its edge (the outline of a mine's body).
std::vector<QPoint> BlackPixels(const QImage& picture, bool outlineOnly) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const auto black = [&](int x, int y) {
        return pixels.valid(x, y) && pixels.pixel(x, y) == kBlackPixel;
    };
    const auto open = [&](int x, int y) {
        return !pixels.valid(x, y) || pixels.pixel(x, y) == qRgb(0, 255, 0);
    };
    std::vector<QPoint> found;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (black(x, y) && (!outlineOnly || open(x - 1, y) || open(x + 1, y) ||
                                open(x, y - 1) || open(x, y + 1))) {
                found.emplace_back(x, y);
            }
        }
    }
    return found;
}

// The counter strip as the window paints it: the visible pictures over the window's colour.
QImage StripPicture(const CounterStrip& strip, QRgb window) {
    QImage image(strip.ClientWidth, strip.UpBevelHeight, QImage::Format_RGB32);
    image.fill(window);
    QPainter painter(&image);
    for (const PictureControl* control :
         {&strip.OriginalBigBomb, &strip.BigBombDigit1, &strip.BigBombDigit2,
          &strip.OriginalMidBomb, &strip.MidBombDigit1, &strip.MidBombDigit2,
          &strip.OriginalMiniBomb, &strip.MiniBombDigit1, &strip.MiniBombDigit2, &strip.WinImage,
          &strip.LoseImage}) {
        if (control->Visible) {
            painter.drawImage(QPoint(control->Left, control->Top), control->Picture);
        }
    }
    return image;
}

// The least contrast of the pixels at the places, offset by the corner, with the background.
double LeastContrast(const QImage& image, QPoint corner, const std::vector<QPoint>& places,
                     QRgb background) {
    double least = 21;
    for (const QPoint& p : places) {
        least = std::min(least, ContrastRatio(image.pixel(corner + p), background));
    }
    return least;
}

// A game's screen drawn in a palette: a field of 8 x 4 cells and the counter strip.
struct Drawn {
    explicit Drawn(const SystemColours& colours) : Palette((UsePalette(colours), colours)) {
        Field.FieldWidth = 8;
        Field.FieldHeight = 4;
        Screen.NewField(8, 4);
    }
    QRgb Window() const { return Palette.Window.value_or(Palette.BtnFace); }

    SystemColours Palette;
    Minefield Field;
    SourcePictures Sources = LoadSourcePictures();
    QuietScreen Screen{Field, Sources};
};

class Legibility : public ::testing::TestWithParam<DesktopPalette> {};

INSTANTIATE_TEST_SUITE_P(Desktops, Legibility, ::testing::ValuesIn(DesktopPalettes()),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_P(Legibility, NumbersStandOutFromTheOpenedFace) {
    Drawn d(GetParam().Colours);
    for (int power = 1; power <= 24; ++power) {
        d.Screen.PaintOpenedCell((power - 1) % 8 + 1, (power - 1) / 8 + 1,
                                 static_cast<std::uint8_t>(power));
    }
    for (int power = 1; power <= 24; ++power) {
        const QImage cell = CellOf(d.Screen.FieldBitmap, (power - 1) % 8 + 1, (power - 1) / 8 + 1);
        const QRgb face = cell.pixel(0, 0);
        std::vector<QPoint> glyph;
        for (int y = 5; y <= 14; ++y) {
            for (int x = 3; x <= 15; ++x) {
                if (cell.pixel(x, y) != face) {
                    glyph.emplace_back(x, y);
                }
            }
        }
        EXPECT_GE(glyph.size(), 10u) << power;
        EXPECT_GE(LeastContrast(cell, {}, glyph, face), kTextContrast) << power;
    }
}

// Lit at the top left, shaded at the bottom right, and one side's strongest edge at least 3 : 1
// from the face.
TEST_P(Legibility, ClosedCellsReadRaised) {
    Drawn d(GetParam().Colours);
    const QImage cell = CellOf(d.Screen.FieldBitmap, 8, 4);
    const QRgb face = cell.pixel(10, 10);
    const double faceLuminance = RelativeLuminance(face);
    EXPECT_GE(RelativeLuminance(cell.pixel(0, 0)), faceLuminance) << "the top left edge is dark";
    EXPECT_LE(RelativeLuminance(cell.pixel(19, 19)), faceLuminance) << "the bottom right is light";
    double strongest = 1;
    for (int i = 0; i < 20; ++i) {
        for (const QPoint lit : {QPoint(i, 0), QPoint(0, i), QPoint(i, 1), QPoint(1, i)}) {
            if (i < 18 && RelativeLuminance(cell.pixel(lit)) >= faceLuminance) {
                strongest = std::max(strongest, ContrastRatio(cell.pixel(lit), face));
            }
        }
        for (const QPoint shaded : {QPoint(i, 19), QPoint(19, i), QPoint(i, 18), QPoint(18, i)}) {
            if (i > 0 && RelativeLuminance(cell.pixel(shaded)) <= faceLuminance) {
                strongest = std::max(strongest, ContrastRatio(cell.pixel(shaded), face));
            }
        }
    }
    EXPECT_GE(strongest, kShapeContrast);
}

// The outline of each mine's body, on a closed cell's face and as a counter icon on the window.
TEST_P(Legibility, MinesStandOutFromTheFaceAndTheWindow) {
    Drawn d(GetParam().Colours);
    const QImage* pictures[] = {&d.Sources.OriginalMiniBomb, &d.Sources.OriginalMidBomb,
                                &d.Sources.OriginalBigBomb};
    const PictureControl* icons[] = {&d.Screen.Counters.OriginalMiniBomb,
                                     &d.Screen.Counters.OriginalMidBomb,
                                     &d.Screen.Counters.OriginalBigBomb};
    for (int kind = kMini; kind <= kBig; ++kind) {
        d.Screen.SetCellMark(kind, 1, static_cast<std::uint8_t>(kind));
    }
    const QImage strip = StripPicture(d.Screen.Counters, d.Window());
    for (int kind = kMini; kind <= kBig; ++kind) {
        const std::vector<QPoint> outline = BlackPixels(*pictures[kind - 1], true);
        ASSERT_GE(outline.size(), 8u);
        const QImage cell = CellOf(d.Screen.FieldBitmap, kind, 1);
        EXPECT_GE(LeastContrast(cell, QPoint(2, 2), outline, cell.pixel(17, 17)), kShapeContrast)
            << "mine " << kind << " on the field";
        const PictureControl& icon = *icons[kind - 1];
        EXPECT_GE(LeastContrast(strip, QPoint(icon.Left, icon.Top), outline, d.Window()),
                  kShapeContrast)
            << "mine " << kind << " on the counter strip";
    }
}

// Digits and letters stand out from the window, and nothing but the window lies around them.
TEST_P(Legibility, CounterDigitsAndBannersStandOutWithNoBoxBehindThem) {
    Drawn d(GetParam().Colours);
    CounterStrip& counters = d.Screen.Counters;
    // Every pixel of the picture's place is the window's colour or one that stands out from it.
    const auto expectOnWindow = [&](const QImage& strip, const PictureControl& control,
                                    const std::vector<QPoint>& ink, const char* what) {
        EXPECT_GE(LeastContrast(strip, QPoint(control.Left, control.Top), ink, d.Window()),
                  kTextContrast)
            << what;
        const QRect place(control.Left, control.Top, control.Picture.width(),
                          control.Picture.height());
        int around = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x) {
                around += strip.pixel(x, y) == d.Window();
            }
        }
        EXPECT_EQ(around, place.width() * place.height() - static_cast<int>(ink.size())) << what;
    };
    const QImage digits = d.Sources.OriginalBigDigs;
    for (int value : {1, 23, 45, 67, 89}) {
        counters.PrintBigBombs(static_cast<std::int16_t>(value), d.Screen.Tiles.DigitGlyphs);
        const QImage strip = StripPicture(counters, d.Window());
        expectOnWindow(strip, counters.BigBombDigit1,
                       BlackPixels(digits.copy(13 * (value / 10), 0, 13, 13), false), "tens");
        expectOnWindow(strip, counters.BigBombDigit2,
                       BlackPixels(digits.copy(13 * (value % 10), 0, 13, 13), false), "units");
    }
    for (Banner banner : {Banner::Win, Banner::Lose}) {
        counters.HideBanners();
        counters.ShowResultBanner(banner);
        const bool win = banner == Banner::Win;
        expectOnWindow(StripPicture(counters, d.Window()),
                       win ? counters.WinImage : counters.LoseImage,
                       BlackPixels(win ? d.Sources.WinImage : d.Sources.LoseImage, false),
                       win ? "win banner" : "loss banner");
    }
}

// A palette that needs no help keeps every colour: the roles, the pictures' black and blue, the
// stored icons and banners.
TEST(LegibleColours, LightPalettesAreDrawnAsTheyAlwaysWere) {
    for (const DesktopPalette& desktop : DesktopPalettes()) {
        if (!desktop.Light) {
            continue;
        }
        SCOPED_TRACE(desktop.Name);
        const SystemColours& p = desktop.Colours;
        LegibleColours asItWas;
        asItWas.Face = p.BtnFace;
        asItWas.Window = *p.Window;
        asItWas.BtnHighlight = p.BtnHighlight;
        asItWas.Light3D = p.Light3D;
        asItWas.BtnShadow = p.BtnShadow;
        asItWas.DkShadow3D = p.DkShadow3D;
        asItWas.NumberInk = asItWas.LinkInk = kBluePixel;
        asItWas.LetteringInk = asItWas.MineInkOnFace = asItWas.MineInkOnWindow = kBlackPixel;
        EXPECT_EQ(LegibleColoursFor(p), asItWas);

        Drawn d(p);
        EXPECT_EQ(d.Screen.Tiles.Legible, asItWas);
        const CounterStrip& c = d.Screen.Counters;
        EXPECT_EQ(c.OriginalBigBomb.Picture, SeeThroughImage(d.Sources.OriginalBigBomb));
        EXPECT_EQ(c.OriginalMidBomb.Picture, SeeThroughImage(d.Sources.OriginalMidBomb));
        EXPECT_EQ(c.OriginalMiniBomb.Picture, SeeThroughImage(d.Sources.OriginalMiniBomb));
        EXPECT_EQ(c.WinImage.Picture, SeeThroughImage(d.Sources.WinImage));
        EXPECT_EQ(c.LoseImage.Picture, SeeThroughImage(d.Sources.LoseImage));
    }
}

// A palette changed during a game reaches the tiles and the strip with the next rebuild.
TEST(LegibleColours, ComeWithTheRebuildOfTheTileSet) {
    Drawn d(FusionLightColours());
    UsePalette(DarkerColours());
    EXPECT_EQ(d.Screen.Tiles.Legible, LegibleColoursFor(FusionLightColours()));
    ASSERT_TRUE(d.Screen.NewField(8, 4).Rebuilt);
    const LegibleColours dark = LegibleColoursFor(DarkerColours());
    EXPECT_EQ(d.Screen.Tiles.Legible, dark);
    EXPECT_EQ(d.Screen.Counters.LoseImage.Picture.pixel(0, 0), dark.LetteringInk);
    const QPoint body = BlackPixels(d.Sources.OriginalMidBomb, true).front();
    EXPECT_EQ(d.Screen.Counters.OriginalMidBomb.Picture.pixel(body), dark.MineInkOnWindow);
    EXPECT_EQ(d.Screen.Tiles.MidBombImage.pixel(body), dark.MineInkOnFace);
}

}  // namespace
}  // namespace kelvaro::test
