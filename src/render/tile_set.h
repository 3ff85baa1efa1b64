// The tile set: cell tiles, number and digit strips and mine pictures in the current system
// colours.
#pragma once

#include <QImage>
#include <QPalette>
#include <QRgb>

#include "legible_colours.h"

namespace kelvaro {

// The five system colours and the window's colour, from the palette's roles (legible_colours.h).
SystemColours ReadSystemColours(const QPalette& palette);
// The colours of the application palette at this moment.
SystemColours ReadSystemColours();

// The seven pictures stored with the game, as loaded: a picture keeps its own colour table, which
// decides its see-through colour (SeeThroughImage).
struct SourcePictures {
    QImage OriginalMiniBomb;      // 15x15, lime background; black, olive, white
    QImage OriginalMidBomb;       // 15x15, lime background; black, blue, white
    QImage OriginalBigBomb;       // 15x15, lime background; black, olive, silver, white
    QImage OriginalNumbersImage;  // 350x10: slot k at column 14k shows k, blue on white
    QImage OriginalBigDigs;       // 130x13: slot d at column 13d shows d, black on white
    QImage WinImage;              // 110x11: "ВЫ ПОБЕДИЛИ", black on white
    QImage LoseImage;             // 116x10: "ВЫ ПРОИГРАЛИ", black on white
};

// Loads the pictures compiled into the program. A missing picture or one of another size is a
// broken build: it throws std::runtime_error rather than hand out pictures that cannot be copied.
SourcePictures LoadSourcePictures();

// The picture as a transparent picture control shows it, ARGB32 with the see-through pixels at
// alpha 0. The see-through colour is the bottom-left pixel's, except that a two-colour (1-bit)
// picture always uses white.
QImage SeeThroughImage(const QImage& picture);

// The tile set, rebuilt from the stored pictures in the current system colours, made legible
// (LegibleColoursFor): the blue of the numbers and the black of the digits and mine pictures
// are the inks decided there. All images are RGB32; colours written into them read back exactly.
class TileSet {
public:
    // Creates every bitmap with its size and builds it in the given colours.
    TileSet(const SourcePictures& sources, const SystemColours& colours);

    // Rebuilds everything from the pictures in the given colours, or in the palette's.
    void ReColorInterface(const SystemColours& colours);
    void ReColorInterface() { ReColorInterface(ReadSystemColours()); }

    // The colour probe of a new game: writes the face colour into probe pixel (2,1) and the
    // window's into (2,0), compares them with pixels (1,1) and (1,0), the face and window colours
    // of the last rebuild, and rebuilds when either differs (the digits' ink follows the window
    // as well as the face). Returns whether it rebuilt.
    bool CheckColorProbe(const SystemColours& colours);
    bool CheckColorProbe() { return CheckColorProbe(ReadSystemColours()); }

    // The colours of the last rebuild, which the counter strip and the About window's links
    // take too.
    LegibleColours Legible;

    QImage ClosedTile;     // 20x20 raised cell
    QImage OpenedTile;     // 20x20 flat cell, dotted right and bottom edges
    QImage NumberGlyphs;   // 350x10: number p at (14p, 0, 14p+13, 10), blue on the face colour
    QImage DigitGlyphs;    // 130x13: digit d at (13d, 0, 13d+13, 13), black on the window colour
    QImage MiniBombImage;  // 15x15 mine pictures on the face colour
    QImage MidBombImage;
    QImage BigBombImage;
    // 3x2: (1,1) and (1,0) the face and window colours of the last rebuild, (2,1) and (2,0) the
    // probe's scratch for them; the rest unused.
    QImage ColorProbe;

private:
    // The stored pictures as RGB32, read pixel by pixel at every rebuild.
    QImage Numbers;
    QImage Digits;
    QImage MiniBomb;
    QImage MidBomb;
    QImage BigBomb;
};

}  // namespace kelvaro
