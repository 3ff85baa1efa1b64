// The colours the game draws with, taken from the palette and made to stand out where the
// palette's own would not: numbers, digits and letters against what lies behind them, the raised
// edge of a closed cell against its face, the mines against the face they stand on.
#pragma once

#include <QRgb>

#include <optional>

namespace kelvaro {

// The palette's colours that the drawing starts from, as stored RGB32 pixels (0xFFRRGGBB). Each
// is a role of the application palette, active group.
struct SystemColours {
    QRgb BtnFace = 0;       // clBtnFace, QPalette::Button: faces, glyph and picture backgrounds
    QRgb BtnShadow = 0;     // clBtnShadow, QPalette::Dark: inner dark edge of a raised cell
    QRgb BtnHighlight = 0;  // clBtnHighlight, QPalette::Light: outer light edge
    QRgb DkShadow3D = 0;    // cl3DDkShadow, QPalette::Shadow: outer dark edge, dots of opened cells
    QRgb Light3D = 0;       // cl3DLight, QPalette::Midlight: inner light edge
    // QPalette::Window: behind the counters, the banners and the About window's links. Without
    // one the window is taken to be the face colour.
    std::optional<QRgb> Window;
};

// The least contrast of text (numbers, counter digits, banner letters, links) with what lies
// behind it, and of a shape (a cell's raised edge, a mine's outline) with what surrounds it.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kShapeContrast = 3.0;

// Relative luminance of a colour as the WCAG contrast formula defines it: the sRGB channels
// linearised and weighted 0.2126 red, 0.7152 green, 0.0722 blue; 0 for black, 1 for white.
double RelativeLuminance(QRgb colour);

// The WCAG contrast ratio of two colours, (lighter + 0.05) / (darker + 0.05): 1 for equal
// luminances up to 21 for black on white. Symmetric.
double ContrastRatio(QRgb a, QRgb b);

// The colour a share k / 255 of the way from one colour to another, channel by channel, rounded.
QRgb Mix(QRgb from, QRgb to, int k);

// The ink as it is when it stands out from the background by at least the ratio; otherwise mixed
// toward white, or toward black where black stands out more from the background, just far enough
// to reach the ratio.
QRgb Legible(QRgb ink, QRgb background, double ratio);

// What the game draws with, decided once per rebuild of the tile set.
struct LegibleColours {
    QRgb Face = 0;    // faces of the cells, backgrounds of the numbers and mine pictures
    QRgb Window = 0;  // behind the counters and banners, and under the counter digits

    // The raised cell and the dots of opened cells. The palette's own four roles where they make
    // the cell read raised, lit at the top left and shaded at the bottom right, with one side at
    // least kShapeContrast from the face; otherwise four shades of the face itself.
    QRgb BtnHighlight = 0;
    QRgb Light3D = 0;
    QRgb BtnShadow = 0;
    QRgb DkShadow3D = 0;

    QRgb NumberInk = 0;        // the blue of the numbers, on the face
    QRgb LetteringInk = 0;     // the black of the counter digits and banner letters, on the window
    QRgb MineInkOnFace = 0;    // the black of the mine pictures on the field
    QRgb MineInkOnWindow = 0;  // the black of the counter icons
    QRgb LinkInk = 0;          // the blue of the About window's links, on the window

    bool operator==(const LegibleColours&) const = default;
};

// The colours for a palette. Where the palette's colours already stand out every colour is the
// palette's own or the pictures' own black and blue, so such a palette is drawn as it always was.
LegibleColours LegibleColoursFor(const SystemColours& palette);

}  // namespace kelvaro
