// Mine totals, the recount of the three counters and the numbers of opened cells.
#include "minefield.h"

#include <algorithm>

namespace kelvaro {

// Each division drops its fraction and mini takes what is left, so the three kinds add up to the
// number of mines exactly. An 8 x 8 field gives 64 / 5 = 12 mines: 1 big, 2 mid and 9 mini.
BombTotals TotalsFor(int width, int height) {
    const auto all = static_cast<std::int16_t>(width * height / 5);
    BombTotals totals;
    totals.Big = static_cast<std::int16_t>(all / 10);
    totals.Mid = static_cast<std::int16_t>(all / 5);
    totals.Mini = static_cast<std::int16_t>(all - totals.Big - totals.Mid);
    return totals;
}

// A kind other than kMini and kMid is counted against the big total. The result goes below zero
// when the player sets more marks of a kind than there are mines of it.
std::int16_t BombsLeft(const Minefield& field, std::uint8_t kind) {
    int marks = 0;
    for (int x = 1; x <= field.FieldWidth; ++x) {
        for (int y = 1; y <= field.FieldHeight; ++y) {
            marks += field.StateGrid(x, y) == kind ? 1 : 0;
        }
    }
    const std::int16_t total = kind == kMini  ? field.MiniBombTotal
                               : kind == kMid ? field.MidBombTotal
                                              : field.BigBombTotal;
    return static_cast<std::int16_t>(total - marks);
}

void RecountBombsLeft(Minefield& field) {
    field.MiniBombsLeft = BombsLeft(field, kMini);
    field.MidBombsLeft = BombsLeft(field, kMid);
    field.BigBombsLeft = BombsLeft(field, kBig);
}

// The loop bounds stop at the field's edge, so a corner cell sums three neighbours. Eight big
// mines give 8 * 3 = 24, which fits the byte.
std::uint8_t NeighbourPower(const Minefield& field, int x, int y) {
    int sum = 0;
    for (int nx = std::max(1, x - 1); nx <= std::min<int>(field.FieldWidth, x + 1); ++nx) {
        for (int ny = std::max(1, y - 1); ny <= std::min<int>(field.FieldHeight, y + 1); ++ny) {
            if (nx != x || ny != y) {
                sum += field.MineGrid(nx, ny);
            }
        }
    }
    return static_cast<std::uint8_t>(sum);
}

// Only the custom size is clamped: 40 x 5 becomes 35 x 7.
FieldSize SizeOfMode(std::int32_t mode, std::uint8_t customWidth, std::uint8_t customHeight) {
    switch (mode) {
        case kCustomMode:
            return {
                static_cast<std::uint8_t>(std::clamp<int>(customWidth, kMinWidth, kMaxWidth)),
                static_cast<std::uint8_t>(std::clamp<int>(customHeight, kMinHeight, kMaxHeight))};
        case kDiletantMode:
            return {16, 16};
        case kProfyMode:
            return {30, 18};
        default:
            return {8, 8};
    }
}

}  // namespace kelvaro
