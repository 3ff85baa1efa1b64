// The field model: the two grids, the field size, the mine totals, the counters and game flags.
#pragma once

#include <array>
#include <cstdint>

namespace kelvaro {

// Mine kinds and marks share one scale; the number is also the mine's power.
inline constexpr std::uint8_t kNoMine = 0;
inline constexpr std::uint8_t kMini = 1;
inline constexpr std::uint8_t kMid = 2;
inline constexpr std::uint8_t kBig = 3;

// StateGrid values: 0 closed and unmarked, 1..3 closed and marked with that kind, 5 opened.
// Nothing else is ever stored; 4 is unused.
inline constexpr std::uint8_t kClosed = 0;
inline constexpr std::uint8_t kOpened = 5;

// Whether a StateGrid value is one of the three marks.
constexpr bool IsMark(std::uint8_t state) {
    return state >= kMini && state <= kBig;
}

inline constexpr int kMaxWidth = 35;   // columns of the largest field
inline constexpr int kMaxHeight = 20;  // rows of the largest field
inline constexpr int kMinWidth = 7;
inline constexpr int kMinHeight = 7;
inline constexpr int kCellPixels = 20;  // a cell is 20 x 20 pixels on the field surface

// The main window's client width for a field of the given columns: the field and 5 pixels of
// frame either side.
constexpr int ClientWidthFor(int columns) {
    return columns * kCellPixels + 10;
}

// 35 x 20 bytes stored column by column: cell (x, y), 1-based, lies at byte 20*(x-1) + (y-1),
// so one column's 20 rows are contiguous. Only [1..FieldWidth][1..FieldHeight] is in play;
// the rest is cleared at every new game and stays 0.
struct Grid {
    std::array<std::uint8_t, kMaxWidth * kMaxHeight> Bytes{};

    std::uint8_t& operator()(int x, int y) { return Bytes[kMaxHeight * (x - 1) + (y - 1)]; }
    std::uint8_t operator()(int x, int y) const { return Bytes[kMaxHeight * (x - 1) + (y - 1)]; }
};

// Difficulty: 0 custom, 1 novice (8 x 8), 2 diletant (16 x 16), 3 profy (30 x 18).
inline constexpr std::int32_t kCustomMode = 0;
inline constexpr std::int32_t kNoviceMode = 1;
inline constexpr std::int32_t kDiletantMode = 2;
inline constexpr std::int32_t kProfyMode = 3;

// A field's size in cells.
struct FieldSize {
    std::uint8_t Width;
    std::uint8_t Height;
    bool operator==(const FieldSize&) const = default;
};

// The size a difficulty plays on: 8 x 8, 16 x 16 and 30 x 18 for the three fixed ones, and the
// custom size for kCustomMode, kept within the field's limits. Any other mode plays as novice.
FieldSize SizeOfMode(std::int32_t mode, std::uint8_t customWidth, std::uint8_t customHeight);

// The state of the one field and the one game in play. Plain data, read and written directly by
// the rules, the painting and the shell.
struct Minefield {
    Grid MineGrid;   // mine kind of each cell, 0..3
    Grid StateGrid;  // what the player sees: 0, 1..3 or 5 (see above)

    std::int32_t GameMode = kNoviceMode;
    std::uint8_t FieldWidth = 8;     // 7..35
    std::uint8_t FieldHeight = 8;    // 7..20
    std::uint8_t CustomWidth = 21;   // 7..35
    std::uint8_t CustomHeight = 14;  // 7..20

    // Mines laid in the current field, by kind.
    std::int16_t MiniBombTotal = 0;
    std::int16_t MidBombTotal = 0;
    std::int16_t BigBombTotal = 0;
    // Mines of each kind not yet marked with that kind; -1 is a counter not yet drawn for the
    // current field. Negative values are never displayed.
    std::int16_t MiniBombsLeft = -1;
    std::int16_t MidBombsLeft = -1;
    std::int16_t BigBombsLeft = -1;

    bool FirstClick = true;     // no left click opened a cell yet: marks refused, a mine moves away
    bool GameStarted = false;   // the player acted: a restore of the window restarts the clock
    bool GameOver = false;      // won or lost: mouse input and clock ticks are ignored
    std::int32_t GameTime = 0;  // elapsed play time in tenths of a second

    // What the reveal of a lost game shows beyond the grids, from the loss to the next game: the
    // cell that lost (FatalX, FatalY; 0 before a loss) and the StateGrid as it stood just before
    // the reveal, whose marks tell right, wrong and false marks apart.
    bool Lost = false;
    std::uint8_t FatalX = 0;
    std::uint8_t FatalY = 0;
    Grid MarksAtLoss;

    bool InField(int x, int y) const {
        return x >= 1 && x <= FieldWidth && y >= 1 && y <= FieldHeight;
    }
};

struct BombTotals {
    std::int16_t Mini = 0;
    std::int16_t Mid = 0;
    std::int16_t Big = 0;
};

// One cell in five holds a mine: a tenth of them big, a fifth mid, the rest mini.
BombTotals TotalsFor(int width, int height);

// The mines of kind (1..3) not yet marked with that kind: its total minus its marks.
std::int16_t BombsLeft(const Minefield& field, std::uint8_t kind);
// Recounts the marks and sets the three counters to total minus marks of each kind.
void RecountBombsLeft(Minefield& field);
// The number cell (x, y) shows once opened: the sum of the kinds of the up to eight neighbours
// inside the field, 0..24.
std::uint8_t NeighbourPower(const Minefield& field, int x, int y);

}  // namespace kelvaro
