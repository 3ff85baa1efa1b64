// Painting cells into the off-screen field surface, 20 pixels per cell.
#pragma once

#include <QImage>

#include <cstdint>

#include "tile_set.h"

namespace kelvaro {

// Cell (x, y), 1-based, covers pixels ((x-1)*20, (y-1)*20) to (x*20-1, y*20-1). Inside a cell,
// the mine box is offsets 2..16 by 2..16 and the number box 3..15 by 5..14. Nothing here checks
// the cell: a cell outside the surface is clipped away as a canvas would.

// Sizes the surface to width x height cells (a new image only when the size changes) and covers
// every cell with the closed tile: one tile at a time along the longer side, then whole strips
// across the other, width + height - 1 copies in all. Returns the number of copies.
int FillClosedField(QImage& surface, const QImage& closedTile, int width, int height);

// Paints a mark: 0 the closed tile (its top-left 19 x 19), 1..3 the mine picture of that kind
// in the mine box; any other mark paints nothing. The mark itself is stored by the rules.
void PaintCellMark(QImage& surface, const TileSet& tiles, int x, int y, std::uint8_t mark);

// The opened tile and, for power 1..24, its number in the number box.
void PaintOpenedCell(QImage& surface, const TileSet& tiles, int x, int y, std::uint8_t power);

// Recolours every pixel of the mine box that has the colour of the box's top-left pixel. The
// colour is 16 bits of 0x00BBGGRR (red low, green high, blue 0), widened without its sign.
void TintMineBackground(QImage& surface, int x, int y, std::uint16_t colour);

// A red cross 2 pixels wide: lines from offset (2,2) to (17,17) and from (17,2) to (2,17).
void CrossOutCell(QImage& surface, int x, int y);

}  // namespace kelvaro
