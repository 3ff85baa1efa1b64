// Drawing, showing and placing the mine counters and the result banners.
#include "counter_strip.h"

#include <algorithm>

#include "colour.h"
#include "pixels.h"

namespace kelvaro {

namespace {

constexpr int kDigit = 13;    // a counter digit is 13 x 13
constexpr int kIconTop = 8;   // tops of the counter icons
constexpr int kDigitTop = 9;  // tops of the counter digits

// The see-through picture with its black pixels in the ink; the see-through ones stay.
QImage Inked(const QImage& picture, QRgb ink) {
    // Whole pixels are compared, alpha included, so only fully opaque black is replaced.
    const QRgb black = ToQRgb(kBlack);
    if (ink == black) {
        return picture;
    }
    QImage inked = picture;
    for (int y = 0; y < inked.height(); ++y) {
        // The copy shares its pixels with the original until scanLine detaches it, so the caller's
        // picture is not changed. The cast relies on 32-bit pixels.
        auto* line = reinterpret_cast<QRgb*>(inked.scanLine(y));
        std::replace(line, line + inked.width(), black, ink);
    }
    return inked;
}

}  // namespace

// The stored pictures are kept apart from the ones the controls show, so that ReColor can start
// from them again. The digits become visible here but have no picture until one of the print
// methods draws them.
CounterStrip::CounterStrip(const SourcePictures& sources, int clientWidth)
    : CounterDigitBitmap(15, 15, QImage::Format_RGB32),
      BigIcon(SeeThroughImage(sources.OriginalBigBomb)),
      MidIcon(SeeThroughImage(sources.OriginalMidBomb)),
      MiniIcon(SeeThroughImage(sources.OriginalMiniBomb)),
      WinLetters(SeeThroughImage(sources.WinImage)),
      LoseLetters(SeeThroughImage(sources.LoseImage)) {
    CounterDigitBitmap.fill(ToQRgb(kBlack));
    OriginalBigBomb.Picture = BigIcon;
    OriginalMidBomb.Picture = MidIcon;
    OriginalMiniBomb.Picture = MiniIcon;
    WinImage.Picture = WinLetters;
    LoseImage.Picture = LoseLetters;

    for (PictureControl* icon : {&OriginalBigBomb, &OriginalMidBomb, &OriginalMiniBomb}) {
        icon->Top = kIconTop;
    }
    for (PictureControl* digit : {&BigBombDigit1, &BigBombDigit2, &MidBombDigit1, &MidBombDigit2,
                                  &MiniBombDigit1, &MiniBombDigit2}) {
        digit->Top = kDigitTop;
    }
    OriginalBigBomb.Left = 8;
    BigBombDigit1.Left = 24;
    BigBombDigit2.Left = 39;
    PlaceCounters(clientWidth);
    ShowBombCounters(true);
}

// Each call inks the stored pictures, not the ones on show: after one recolouring the shown
// pictures may have no black left to replace. The digits are not touched; they take new colours
// only when printed again with new glyphs.
void CounterStrip::ReColor(const LegibleColours& colours) {
    OriginalBigBomb.Picture = Inked(BigIcon, colours.MineInkOnWindow);
    OriginalMidBomb.Picture = Inked(MidIcon, colours.MineInkOnWindow);
    OriginalMiniBomb.Picture = Inked(MiniIcon, colours.MineInkOnWindow);
    WinImage.Picture = Inked(WinLetters, colours.LetteringInk);
    LoseImage.Picture = Inked(LoseLetters, colours.LetteringInk);
}

// The width is kept because ShowResultBanner centres on it. For a width of 610, mid goes to 281,
// 297 and 312, and mini to 554, 570 and 585. A banner already on show does not move.
void CounterStrip::PlaceCounters(int clientWidth) {
    ClientWidth = clientWidth;
    const int c = clientWidth / 2;
    OriginalMidBomb.Left = c - 24;
    MidBombDigit1.Left = c - 8;
    MidBombDigit2.Left = c + 7;
    OriginalMiniBomb.Left = clientWidth - 56;
    MiniBombDigit1.Left = clientWidth - 40;
    MiniBombDigit2.Left = clientWidth - 25;
}

// Only a changed value is drawn, so a first display, or new glyphs with the same counts, needs the
// three print methods called directly.
int CounterStrip::PrintBombs(Minefield& field, const QImage& digitGlyphs) {
    // The old values must be read before the recount, which overwrites them in the field.
    const std::int16_t big = field.BigBombsLeft;
    const std::int16_t mid = field.MidBombsLeft;
    const std::int16_t mini = field.MiniBombsLeft;
    RecountBombsLeft(field);
    int redrawn = 0;
    if (field.BigBombsLeft != big) {
        PrintBigBombs(field.BigBombsLeft, digitGlyphs);
        ++redrawn;
    }
    if (field.MidBombsLeft != mid) {
        PrintMidBombs(field.MidBombsLeft, digitGlyphs);
        ++redrawn;
    }
    if (field.MiniBombsLeft != mini) {
        PrintMiniBombs(field.MiniBombsLeft, digitGlyphs);
        ++redrawn;
    }
    return redrawn;
}

void CounterStrip::PrintBigBombs(std::int16_t value, const QImage& digitGlyphs) {
    PrintCounter(value, BigBombDigit1, BigBombDigit2, digitGlyphs);
}

void CounterStrip::PrintMidBombs(std::int16_t value, const QImage& digitGlyphs) {
    PrintCounter(value, MidBombDigit1, MidBombDigit2, digitGlyphs);
}

void CounterStrip::PrintMiniBombs(std::int16_t value, const QImage& digitGlyphs) {
    PrintCounter(value, MiniBombDigit1, MiniBombDigit2, digitGlyphs);
}

void CounterStrip::PrintCounter(std::int16_t value, PictureControl& tens, PictureControl& units,
                                const QImage& digitGlyphs) {
    // A negative value is never shown; the icon stays.
    if (value < 0) {
        tens.Visible = false;
        units.Visible = false;
        return;
    }
    tens.Visible = true;
    units.Visible = true;
    // The split gives two single digits for values from 0 to 99; 5 is shown as 05.
    ShowDigit(value / 10, tens, digitGlyphs);
    ShowDigit(value % 10, units, digitGlyphs);
}

void CounterStrip::ShowDigit(int digit, PictureControl& control, const QImage& digitGlyphs) {
    // The glyphs lie side by side in one row, so digit 3 is taken from columns 39 to 51. The copy
    // covers the same part of the scratch each time, leaving nothing of the previous digit.
    CopyRect(digitGlyphs, {kDigit * digit, 0, kDigit * digit + kDigit, kDigit}, CounterDigitBitmap,
             0, 0);
    // The control keeps its own copy of what it shows, the scratch's top-left 13 x 13.
    control.Picture = CounterDigitBitmap.copy(0, 0, kDigit, kDigit);
}

void CounterStrip::ShowBombCounters(bool visible) {
    for (PictureControl* control :
         {&OriginalBigBomb, &BigBombDigit1, &BigBombDigit2, &OriginalMidBomb, &MidBombDigit1,
          &MidBombDigit2, &OriginalMiniBomb, &MiniBombDigit1, &MiniBombDigit2}) {
        control->Visible = visible;
    }
}

// The place comes from the picture's own size: a banner 116 x 10 in a width of 610 goes to left
// 247, top 11. The other banner is not hidden here, so HideBanners has to run between two
// different results.
void CounterStrip::ShowResultBanner(Banner banner) {
    PictureControl& shown = banner == Banner::Win ? WinImage : LoseImage;
    shown.Left = (ClientWidth - shown.Picture.width()) / 2;
    shown.Top = (UpBevelHeight - shown.Picture.height()) / 2;
    ShowBombCounters(false);
    shown.Visible = true;
}

// The counters stay hidden after this; ShowBombCounters(true) brings them back.
void CounterStrip::HideBanners() {
    LoseImage.Visible = false;
    WinImage.Visible = false;
}

}  // namespace kelvaro
