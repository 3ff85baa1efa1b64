// What a screen reader reads of the field, in words, from the game's state alone.
#pragma once

#include <QString>

#include <cstdint>

#include "minefield.h"

namespace kelvaro {

// The name of cell (x, y): what the picture shows there, the reveal of a lost game included.
QString CellName(const Minefield& field, int x, int y);

// The three counters' names for their values: "Больших мин: 1" and so on.
QString BigCounterName(int value);
QString MidCounterName(int value);
QString MiniCounterName(int value);
// The name of the counter of kind (1..3) as the field's marks stand now.
QString CounterNameNow(const Minefield& field, std::uint8_t kind);

// What one key's clicks did, as the rules told it.
struct ActionFacts {
    bool OnOpened = false;  // the key acted on an opened cell: a chord
    int Opened = 0;         // the cells its openings or chords opened
    // The cell's StateGrid value before and after its marks, where it marked.
    std::uint8_t MarkBefore = kClosed;
    std::uint8_t MarkAfter = kClosed;
};

// What a key did beyond the look of its cell, told after its name: how many cells it opened
// ("открыто клеток: 14"; for an opening only when more than its own cell), or the counters its
// marks changed, the one of the mark it set first ("Маленьких мин: 8. Больших мин: 1" for a mini
// mark over a big one). Empty when there is nothing more to say.
QString ActionNews(const Minefield& field, const ActionFacts& facts);

}  // namespace kelvaro
