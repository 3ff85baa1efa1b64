// Deciding the colours the game draws with from the palette's.
#include "legible_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "colour.h"

namespace kelvaro {

namespace {

// An sRGB channel 0..255 in linear light, as the WCAG formula takes it.
double Linear(int channel) {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[channel];
}

// The first colour on the way from one colour toward another that stands out from the background
// by the ratio; the other colour itself when none does.
QRgb MixUntil(QRgb from, QRgb toward, QRgb background, double ratio) {
    for (int k = 0; k <= 255; ++k) {
        const QRgb mixed = Mix(from, toward, k);
        if (ContrastRatio(mixed, background) >= ratio) {
            return mixed;
        }
    }
    return toward;
}

// Whether the palette's own edges make a closed cell read raised: the outer edge at the top left
// no darker than the face and the one at the bottom right no lighter, and the strongest edge on
// its right side at least kShapeContrast from the face. An inner edge on the wrong side of the
// face (the Fusion style's Midlight is darker than its Button) only does not count.
bool EdgesReadRaised(const SystemColours& p) {
    const double face = RelativeLuminance(p.BtnFace);
    if (RelativeLuminance(p.BtnHighlight) < face || RelativeLuminance(p.DkShadow3D) > face) {
        return false;
    }
    double strongest =
        std::max(ContrastRatio(p.BtnHighlight, p.BtnFace), ContrastRatio(p.DkShadow3D, p.BtnFace));
    if (RelativeLuminance(p.Light3D) >= face) {
        strongest = std::max(strongest, ContrastRatio(p.Light3D, p.BtnFace));
    }
    if (RelativeLuminance(p.BtnShadow) <= face) {
        strongest = std::max(strongest, ContrastRatio(p.BtnShadow, p.BtnFace));
    }
    return strongest >= kShapeContrast;
}

}  // namespace

double RelativeLuminance(QRgb colour) {
    return 0.2126 * Linear(qRed(colour)) + 0.7152 * Linear(qGreen(colour)) +
           0.0722 * Linear(qBlue(colour));
}

double ContrastRatio(QRgb a, QRgb b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb Mix(QRgb from, QRgb to, int k) {
    const auto channel = [k](int a, int b) {
        return a + static_cast<int>(std::lround((b - a) * k / 255.0));
    };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)),
                channel(qBlue(from), qBlue(to)));
}

QRgb Legible(QRgb ink, QRgb background, double ratio) {
    if (ContrastRatio(ink, background) >= ratio) {
        return ink;
    }
    const QRgb white = ToQRgb(kWhite);
    const QRgb black = ToQRgb(kBlack);
    const QRgb toward =
        ContrastRatio(white, background) >= ContrastRatio(black, background) ? white : black;
    return MixUntil(ink, toward, background, ratio);
}

LegibleColours LegibleColoursFor(const SystemColours& palette) {
    const QRgb face = palette.BtnFace;
    const QRgb window = palette.Window.value_or(face);
    const QRgb white = ToQRgb(kWhite);
    const QRgb black = ToQRgb(kBlack);
    const QRgb blue = ToQRgb(kBlue);

    LegibleColours c;
    c.Face = face;
    c.Window = window;
    if (EdgesReadRaised(palette)) {
        c.BtnHighlight = palette.BtnHighlight;
        c.Light3D = palette.Light3D;
        c.BtnShadow = palette.BtnShadow;
        c.DkShadow3D = palette.DkShadow3D;
    } else {
        // The outer edges as near to the face as still stands out (as far as white and black go),
        // the inner ones half way between them and the face.
        c.BtnHighlight = MixUntil(face, white, face, kShapeContrast);
        c.DkShadow3D = MixUntil(face, black, face, kShapeContrast);
        c.Light3D = Mix(face, c.BtnHighlight, 128);
        c.BtnShadow = Mix(face, c.DkShadow3D, 128);
    }
    c.NumberInk = Legible(blue, face, kTextContrast);
    c.LetteringInk = Legible(black, window, kTextContrast);
    c.MineInkOnFace = Legible(black, face, kShapeContrast);
    c.MineInkOnWindow = Legible(black, window, kShapeContrast);
    c.LinkInk = Legible(blue, window, kTextContrast);
    return c;
}

}  // namespace kelvaro
