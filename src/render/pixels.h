// Plain pixel operations on RGB32 images: rectangle fills and block copies, clipped like a canvas.
#pragma once

#include <QImage>

namespace kelvaro {

// A rectangle given as left, top, right, bottom; right and bottom are exclusive.
struct Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// Sets every pixel of the rectangle to the stored pixel value.
void FillRect(QImage& image, Rect rect, QRgb pixel);

// Copies the source rectangle of from to the rectangle of equal size whose top-left corner is
// (left, top) in to: no stretching, no blending. Both images are RGB32; they may be the same image
// when the two rectangles do not overlap. Parts of either rectangle that fall outside their image
// are left out, as a canvas clips a block copy.
void CopyRect(const QImage& from, Rect source, QImage& to, int left, int top);

}  // namespace kelvaro
