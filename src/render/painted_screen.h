// The drawing half of the game's screen: tile set, field surface, counters and banners.
#pragma once

#include <QImage>

#include <cstdint>

#include "counter_strip.h"
#include "game_screen.h"
#include "minefield.h"
#include "tile_set.h"

namespace kelvaro {

// Paints what the rules ask for into the field surface and the counter model. The caption, the
// timer, the immediate repaint, the records and minimising belong to the window that derives
// from it.
class PaintedScreen : public GameScreen {
public:
    // Builds the tile set in the application palette's colours, as the main window's creation
    // does, and gives the counter strip the same colours; the surface stays empty until the
    // first NewField.
    PaintedScreen(Minefield& field, const SourcePictures& sources);

    // What NewField did, for whoever wants to know.
    struct NewFieldSteps {
        bool Rebuilt = false;  // the colour probe found a new face colour and rebuilt the tiles
        int TileCopies = 0;    // block copies of the closed-tile fill
    };

    // The drawing steps of a new game of width x height cells, before the mines are laid: hide
    // the banners, show the counters, rebuild the tile set and recolour the counter strip's
    // icons and banners if the face colour changed, place
    // the counters for the client width width * 20 + 10, size the surface and cover it with
    // closed tiles. The field's own size, flags and mines are the caller's to set.
    NewFieldSteps NewField(int width, int height);

    void SetCellMark(int x, int y, std::uint8_t mark) override;
    void PaintOpenedCell(int x, int y, std::uint8_t power) override;
    void TintMineBackground(int x, int y, std::uint16_t colour) override;
    void CrossOutCell(int x, int y) override;
    // The field picture takes a share of the surface as it is now; later painting detaches the
    // surface, so the picture keeps what was handed over.
    void RefreshField() override;
    void PrintBombs() override;
    void ShowResultBanner(Banner banner) override;

    Minefield& Field;
    TileSet Tiles;
    QImage FieldBitmap;   // the off-screen field surface, FieldWidth * 20 x FieldHeight * 20
    QImage FieldPicture;  // what the field picture shows: the surface at the last RefreshField
    CounterStrip Counters;
};

}  // namespace kelvaro
