// Building the tile set from the stored pictures and the system colours.
#include "tile_set.h"

#include <QGuiApplication>

#include <stdexcept>
#include <string>

#include "colour.h"
#include "pixels.h"

// XPM is C: the pictures are built in as the arrays they are, which QImage reads straight from
// memory, in half the time it takes to read them as files.
#include "pictures/big_mine.xpm"
#include "pictures/digits.xpm"
#include "pictures/lose_banner.xpm"
#include "pictures/mid_mine.xpm"
#include "pictures/mini_mine.xpm"
#include "pictures/numbers.xpm"
#include "pictures/win_banner.xpm"

namespace kelvaro {

namespace {

constexpr int kTile = 20;  // a tile is one 20 x 20 cell

QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ToQRgb(kBlack));
    return image;
}

QImage Load(const char* const xpm[], const char* name, int width, int height) {
    QImage picture(xpm);
    if (picture.isNull() || picture.width() != width || picture.height() != height) {
        throw std::runtime_error(std::string("picture ") + name + " is unreadable or not " +
                                 std::to_string(width) + "x" + std::to_string(height));
    }
    return picture;
}

// Rewrites every pixel of the target from the pixel of the source at the same place.
template <typename Rule>
void Recolour(const QImage& source, QImage& target, Rule rule) {
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            to[x] = rule(from[x]);
        }
    }
}

}  // namespace

SystemColours ReadSystemColours(const QPalette& palette) {
    const auto role = [&](QPalette::ColorRole r) {
        return palette.color(QPalette::Active, r).rgb();
    };
    SystemColours colours;
    colours.BtnFace = role(QPalette::Button);
    colours.BtnShadow = role(QPalette::Dark);
    colours.BtnHighlight = role(QPalette::Light);
    colours.DkShadow3D = role(QPalette::Shadow);
    colours.Light3D = role(QPalette::Midlight);
    colours.Window = role(QPalette::Window);
    return colours;
}

SystemColours ReadSystemColours() {
    return ReadSystemColours(QGuiApplication::palette());
}

SourcePictures LoadSourcePictures() {
    SourcePictures pictures;
    pictures.OriginalMiniBomb = Load(mini_mine_xpm, "mini_mine.xpm", 15, 15);
    pictures.OriginalMidBomb = Load(mid_mine_xpm, "mid_mine.xpm", 15, 15);
    pictures.OriginalBigBomb = Load(big_mine_xpm, "big_mine.xpm", 15, 15);
    pictures.OriginalNumbersImage = Load(numbers_xpm, "numbers.xpm", 350, 10);
    pictures.OriginalBigDigs = Load(digits_xpm, "digits.xpm", 130, 13);
    pictures.WinImage = Load(win_banner_xpm, "win_banner.xpm", 110, 11);
    pictures.LoseImage = Load(lose_banner_xpm, "lose_banner.xpm", 116, 10);
    return pictures;
}

QImage SeeThroughImage(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const bool twoColour = picture.depth() == 1 || picture.colorCount() == 2;
    const QRgb key = twoColour ? ToQRgb(kWhite) : pixels.pixel(0, pixels.height() - 1);
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            to[x] = from[x] == key ? qRgba(0, 0, 0, 0) : from[x];
        }
    }
    return shown;
}

TileSet::TileSet(const SourcePictures& sources, const SystemColours& colours)
    : ClosedTile(Blank(kTile, kTile)),
      OpenedTile(Blank(kTile, kTile)),
      ColorProbe(Blank(3, 2)),
      Numbers(sources.OriginalNumbersImage.convertToFormat(QImage::Format_RGB32)),
      Digits(sources.OriginalBigDigs.convertToFormat(QImage::Format_RGB32)),
      MiniBomb(sources.OriginalMiniBomb.convertToFormat(QImage::Format_RGB32)),
      MidBomb(sources.OriginalMidBomb.convertToFormat(QImage::Format_RGB32)),
      BigBomb(sources.OriginalBigBomb.convertToFormat(QImage::Format_RGB32)) {
    // The strips and pictures take their creation sizes from the stored pictures.
    NumberGlyphs = Blank(Numbers.width(), Numbers.height());
    DigitGlyphs = Blank(Digits.width(), Digits.height());
    MiniBombImage = Blank(MiniBomb.width(), MiniBomb.height());
    MidBombImage = Blank(MidBomb.width(), MidBomb.height());
    BigBombImage = Blank(BigBomb.width(), BigBomb.height());
    ReColorInterface(colours);
}

void TileSet::ReColorInterface(const SystemColours& colours) {
    Legible = LegibleColoursFor(colours);
    const LegibleColours& c = Legible;
    const QRgb face = c.Face;
    ColorProbe.setPixel(1, 1, face);
    ColorProbe.setPixel(1, 0, c.Window);

    // Raised cell: the outlines and the fill, in the order a canvas would draw them; each step
    // paints over the one before.
    const auto outline = [&](Rect r, QRgb pen) {
        FillRect(ClosedTile, {r.Left, r.Top, r.Right, r.Top + 1}, pen);
        FillRect(ClosedTile, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, pen);
        FillRect(ClosedTile, {r.Left, r.Top, r.Left + 1, r.Bottom}, pen);
        FillRect(ClosedTile, {r.Right - 1, r.Top, r.Right, r.Bottom}, pen);
    };
    outline({0, 0, 20, 20}, c.DkShadow3D);
    outline({0, 0, 19, 19}, c.BtnHighlight);
    outline({1, 1, 19, 19}, c.BtnShadow);
    // Line (1,17) up to (1,1), then on to (18,1); a line leaves out its end point.
    FillRect(ClosedTile, {1, 2, 2, 18}, c.Light3D);
    FillRect(ClosedTile, {1, 1, 18, 2}, c.Light3D);
    FillRect(ClosedTile, {2, 2, 18, 18}, face);

    // Opened cell: the face with dots on the odd places of the bottom row and the right column.
    OpenedTile.fill(face);
    for (int i = 1; i < kTile; i += 2) {
        OpenedTile.setPixel(i, kTile - 1, c.DkShadow3D);
        OpenedTile.setPixel(kTile - 1, i, c.DkShadow3D);
    }

    // The strips and pictures: every pixel is written once, so the order of the walk does not
    // show; rows are walked for speed. The digits lie on the window's colour, as the strip around
    // them does; the pictures' black and blue become the inks decided for what lies behind them.
    const QRgb white = ToQRgb(kWhite);
    const QRgb lime = ToQRgb(kLime);
    const QRgb black = ToQRgb(kBlack);
    const QRgb blue = ToQRgb(kBlue);
    Recolour(Numbers, NumberGlyphs, [&](QRgb p) {
        return p == white ? face : p == blue ? c.NumberInk : p;
    });
    Recolour(Digits, DigitGlyphs, [&](QRgb p) { return p == white ? c.Window : c.LetteringInk; });
    const auto keyed = [&](QRgb p) { return p == lime ? face : p == black ? c.MineInkOnFace : p; };
    Recolour(MiniBomb, MiniBombImage, keyed);
    Recolour(MidBomb, MidBombImage, keyed);
    Recolour(BigBomb, BigBombImage, keyed);
}

bool TileSet::CheckColorProbe(const SystemColours& colours) {
    ColorProbe.setPixel(2, 1, colours.BtnFace);
    ColorProbe.setPixel(2, 0, colours.Window.value_or(colours.BtnFace));
    if (ColorProbe.pixel(2, 1) == ColorProbe.pixel(1, 1) &&
        ColorProbe.pixel(2, 0) == ColorProbe.pixel(1, 0)) {
        return false;
    }
    ReColorInterface(colours);
    return true;
}

}  // namespace kelvaro
