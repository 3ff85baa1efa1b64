// The mine counters above the field and the result banners, as a model of the picture controls.
#pragma once

#include <QImage>

#include <cstdint>

#include "game_screen.h"
#include "legible_colours.h"
#include "minefield.h"
#include "tile_set.h"

namespace kelvaro {

// What one picture control of the counter strip shows: its picture, drawn from the control's
// top-left corner, whether it is visible, and its place in the main window's client area.
struct PictureControl {
    QImage Picture;
    bool Visible = false;
    int Left = 0;
    int Top = 0;
};

// The three counters (big on the left, mid in the middle, mini on the right), each an icon and
// two 13 x 13 digits, and the two banners that take their place at the end of a game.
class CounterStrip {
public:
    // Icons and banners show the stored pictures with their see-through colour; the big counter
    // keeps its fixed places, the others are placed for the given client width.
    CounterStrip(const SourcePictures& sources, int clientWidth);

    // Takes the colours of a rebuild of the tile set: the black of the icons and of the banners'
    // letters becomes the inks decided for the window behind them.
    void ReColor(const LegibleColours& colours);

    // Moves the mid and mini counters for the client width C: mid at C div 2 - 24, - 8, + 7;
    // mini at C - 56, C - 40, C - 25. The banners are centred on C when shown.
    void PlaceCounters(int clientWidth);

    // Recounts the marks into the field's counters and redraws, in the order big, mid, mini,
    // each counter whose value changed. Returns how many counters it redrew.
    int PrintBombs(Minefield& field, const QImage& digitGlyphs);
    void PrintBigBombs(std::int16_t value, const QImage& digitGlyphs);
    void PrintMidBombs(std::int16_t value, const QImage& digitGlyphs);
    void PrintMiniBombs(std::int16_t value, const QImage& digitGlyphs);

    // Shows or hides the icon and both digits of all three counters.
    void ShowBombCounters(bool visible);
    // Places the banner centred over the counter strip, hides the counters, shows the banner.
    void ShowResultBanner(Banner banner);
    // Hides the loss banner, then the win banner.
    void HideBanners();

    PictureControl OriginalBigBomb;  // icons 15x15 at top 8
    PictureControl BigBombDigit1;    // digits 13x13 at top 9: tens, then units
    PictureControl BigBombDigit2;
    PictureControl OriginalMidBomb;
    PictureControl MidBombDigit1;
    PictureControl MidBombDigit2;
    PictureControl OriginalMiniBomb;
    PictureControl MiniBombDigit1;
    PictureControl MiniBombDigit2;
    PictureControl WinImage;   // 110x11
    PictureControl LoseImage;  // 116x10

    // 15x15 scratch: each digit is copied into its top-left 13 x 13, which the control then copies.
    QImage CounterDigitBitmap;
    int ClientWidth = 0;     // C, FieldWidth * 20 + 10
    int UpBevelHeight = 33;  // the frame of the counter strip; banners are centred in it

private:
    // The icons and banners as stored, see-through, for ReColor to start from.
    QImage BigIcon;
    QImage MidIcon;
    QImage MiniIcon;
    QImage WinLetters;
    QImage LoseLetters;

    void PrintCounter(std::int16_t value, PictureControl& tens, PictureControl& units,
                      const QImage& digitGlyphs);
    void ShowDigit(int digit, PictureControl& control, const QImage& digitGlyphs);
};

}  // namespace kelvaro
