// The drawing half of the game's screen.
#include "painted_screen.h"

#include "field_surface.h"

namespace kelvaro {

PaintedScreen::PaintedScreen(Minefield& field, const SourcePictures& sources)
    : Field(field),
      Tiles(sources, ReadSystemColours()),
      Counters(sources, ClientWidthFor(field.FieldWidth)) {
    // The Tiles constructor has already filled Legible, because Tiles is declared before Counters.
    Counters.ReColor(Tiles.Legible);
}

PaintedScreen::NewFieldSteps PaintedScreen::NewField(int width, int height) {
    NewFieldSteps steps;
    Counters.HideBanners();
    Counters.ShowBombCounters(true);
    steps.Rebuilt = Tiles.CheckColorProbe();
    // Legible changes only in a rebuild, so the strip needs new colours only then.
    if (steps.Rebuilt) {
        Counters.ReColor(Tiles.Legible);
    }
    // Uses the width passed in, since Field.FieldWidth may still hold the previous game's size.
    Counters.PlaceCounters(ClientWidthFor(width));
    // Must follow the probe, so that the copies come from a closed tile in the current colours.
    steps.TileCopies = FillClosedField(FieldBitmap, Tiles.ClosedTile, width, height);
    return steps;
}

void PaintedScreen::SetCellMark(int x, int y, std::uint8_t mark) {
    PaintCellMark(FieldBitmap, Tiles, x, y, mark);
}

void PaintedScreen::PaintOpenedCell(int x, int y, std::uint8_t power) {
    // The qualifier is needed: unqualified, the name would find this three-argument member and not
    // compile.
    kelvaro::PaintOpenedCell(FieldBitmap, Tiles, x, y, power);
}

void PaintedScreen::TintMineBackground(int x, int y, std::uint16_t colour) {
    kelvaro::TintMineBackground(FieldBitmap, x, y, colour);
}

void PaintedScreen::CrossOutCell(int x, int y) {
    kelvaro::CrossOutCell(FieldBitmap, x, y);
}

void PaintedScreen::RefreshField() {
    FieldPicture = FieldBitmap;
}

void PaintedScreen::PrintBombs() {
    // The digit strip is passed at each call, so printing after a rebuild uses the recoloured
    // digits.
    Counters.PrintBombs(Field, Tiles.DigitGlyphs);
}

void PaintedScreen::ShowResultBanner(Banner banner) {
    Counters.ShowResultBanner(banner);
}

}  // namespace kelvaro
