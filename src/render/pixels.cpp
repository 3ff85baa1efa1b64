// Rectangle fills and block copies on RGB32 images.
#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace kelvaro {

void FillRect(QImage& image, Rect rect, QRgb pixel) {
    const int left = std::max(rect.Left, 0);
    const int right = std::min(rect.Right, image.width());
    const int top = std::max(rect.Top, 0);
    const int bottom = std::min(rect.Bottom, image.height());
    if (left >= right || top >= bottom) {
        return;
    }
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + left, line + right, pixel);
    }
}

void CopyRect(const QImage& from, Rect source, QImage& to, int left, int top) {
    // Clip the source to its image, moving the destination along with it, then the destination.
    int sx = source.Left;
    int sy = source.Top;
    int dx = left;
    int dy = top;
    int width = source.Right - source.Left;
    int height = source.Bottom - source.Top;
    const auto clip = [&](int& s, int& d, int& extent, int sLimit, int dLimit) {
        const int skip = std::max({0, -s, -d});
        s += skip;
        d += skip;
        extent -= skip;
        extent = std::min({extent, sLimit - s, dLimit - d});
    };
    clip(sx, dx, width, from.width(), to.width());
    clip(sy, dy, height, from.height(), to.height());
    if (width <= 0 || height <= 0) {
        return;
    }
    // Detach the destination first, so that a copy within one image reads what it writes to.
    uchar* const target = to.bits();
    const uchar* const origin = from.constBits();
    const qsizetype toStride = to.bytesPerLine();
    const qsizetype fromStride = from.bytesPerLine();
    const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(QRgb);
    for (int row = 0; row < height; ++row) {
        std::memmove(target + (dy + row) * toStride + dx * sizeof(QRgb),
                     origin + (sy + row) * fromStride + sx * sizeof(QRgb), bytes);
    }
}

}  // namespace kelvaro
