// The cell-painting primitives: block copies of tiles, glyphs and pictures, tints and crosses.
#include "field_surface.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "colour.h"
#include "game_screen.h"
#include "minefield.h"
#include "pixels.h"

namespace kelvaro {

namespace {

constexpr int kCell = kCellPixels;

}  // namespace

int FillClosedField(QImage& surface, const QImage& closedTile, int width, int height) {
    if (surface.width() != width * kCell || surface.height() != height * kCell) {
        surface = QImage(width * kCell, height * kCell, QImage::Format_RGB32);
    }
    const Rect tile{0, 0, kCell, kCell};
    int copies = 0;
    if (width > height) {
        for (int x = 0; x < width; ++x, ++copies) {
            CopyRect(closedTile, tile, surface, x * kCell, 0);
        }
        const Rect row{0, 0, width * kCell, kCell};
        for (int y = 1; y < height; ++y, ++copies) {
            CopyRect(surface, row, surface, 0, y * kCell);
        }
    } else {
        for (int y = 0; y < height; ++y, ++copies) {
            CopyRect(closedTile, tile, surface, 0, y * kCell);
        }
        const Rect column{0, 0, kCell, height * kCell};
        for (int x = 1; x < width; ++x, ++copies) {
            CopyRect(surface, column, surface, x * kCell, 0);
        }
    }
    return copies;
}

void PaintCellMark(QImage& surface, const TileSet& tiles, int x, int y, std::uint8_t mark) {
    switch (mark) {
        case kNoMine:
            // The cell's last column and row keep the dark edge of the closed tile under the mark.
            CopyRect(tiles.ClosedTile, {0, 0, kCell - 1, kCell - 1}, surface, (x - 1) * kCell,
                     (y - 1) * kCell);
            break;
        case kMini:
        case kMid:
        case kBig: {
            const QImage& picture = mark == kMini  ? tiles.MiniBombImage
                                    : mark == kMid ? tiles.MidBombImage
                                                   : tiles.BigBombImage;
            CopyRect(picture, {0, 0, 15, 15}, surface, x * kCell - 18, y * kCell - 18);
            break;
        }
        default:
            break;
    }
}

void PaintOpenedCell(QImage& surface, const TileSet& tiles, int x, int y, std::uint8_t power) {
    CopyRect(tiles.OpenedTile, {0, 0, kCell, kCell}, surface, (x - 1) * kCell, (y - 1) * kCell);
    if (power >= 1 && power <= 24) {
        CopyRect(tiles.NumberGlyphs, {14 * power, 0, 14 * power + 13, 10}, surface, x * kCell - 17,
                 y * kCell - 15);
    }
}

void TintMineBackground(QImage& surface, int x, int y, std::uint16_t colour) {
    const QRgb tint = ToQRgb(static_cast<ColorRef>(colour));
    const int left = x * kCell - 18;
    const int top = y * kCell - 18;
    if (!surface.valid(left, top)) {
        return;
    }
    // Stored pixels are compared as stored.
    const QRgb background = reinterpret_cast<const QRgb*>(surface.constScanLine(top))[left];
    const int right = std::min(x * kCell - 3, surface.width());
    const int bottom = std::min(y * kCell - 3, surface.height());
    // Each pixel is tested against the corner's colour read beforehand, so the order of the walk
    // does not show; rows are walked for speed.
    for (int Y = top; Y < bottom; ++Y) {
        auto* line = reinterpret_cast<QRgb*>(surface.scanLine(Y));
        std::replace(line + left, line + right, background, tint);
    }
}

void CrossOutCell(QImage& surface, int x, int y) {
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A 2-pixel pen with round ends, so each line covers both of its end points.
    QPen pen(QColor::fromRgb(ToQRgb(kRed)), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(x * kCell - 18, y * kCell - 18, x * kCell - 3, y * kCell - 3);
    painter.drawLine(x * kCell - 3, y * kCell - 18, x * kCell - 18, y * kCell - 3);
}

}  // namespace kelvaro
