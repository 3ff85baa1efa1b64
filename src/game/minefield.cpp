// Mine totals and the recount of the three counters.
#include "minefield.h"

namespace kelvaro {

BombTotals TotalsFor(int width, int height) {
    const auto all = static_cast<std::int16_t>(width * height / 5);
    BombTotals totals;
    totals.Big = static_cast<std::int16_t>(all / 10);
    totals.Mid = static_cast<std::int16_t>(all / 5);
    totals.Mini = static_cast<std::int16_t>(all - totals.Big - totals.Mid);
    return totals;
}

void RecountBombsLeft(Minefield& field) {
    int marks[4] = {0, 0, 0, 0};
    for (int x = 1; x <= field.FieldWidth; ++x) {
        for (int y = 1; y <= field.FieldHeight; ++y) {
            const std::uint8_t state = field.StateGrid(x, y);
            if (state >= kMini && state <= kBig) {
                ++marks[state];
            }
        }
    }
    field.MiniBombsLeft = static_cast<std::int16_t>(field.MiniBombTotal - marks[kMini]);
    field.MidBombsLeft = static_cast<std::int16_t>(field.MidBombTotal - marks[kMid]);
    field.BigBombsLeft = static_cast<std::int16_t>(field.BigBombTotal - marks[kBig]);
}

}  // namespace kelvaro
