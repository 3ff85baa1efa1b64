// Mine layout, opening cells, marking, chords and the end of a game.
#include "rules.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kelvaro {

namespace {

constexpr int kPlacementTries = 250;  // random tries per mine before the column-order scan

}  // namespace

// Lays a field of the size already in FieldWidth and FieldHeight, which must be set before the
// call. FirstClick, GameStarted, GameOver and GameTime are left as they are.
void Rules::NewMineField() {
    Field.MineGrid.Bytes.fill(0);
    Field.StateGrid.Bytes.fill(0);
    Field.Lost = false;
    Field.FatalX = 0;
    Field.FatalY = 0;
    Field.MarksAtLoss.Bytes.fill(0);

    const BombTotals totals = TotalsFor(Field.FieldWidth, Field.FieldHeight);
    Field.BigBombTotal = totals.Big;
    Field.MidBombTotal = totals.Mid;
    Field.MiniBombTotal = totals.Mini;

    // Every counter differs from its new value, so all three are drawn afresh.
    Field.BigBombsLeft = -1;
    Field.MidBombsLeft = -1;
    Field.MiniBombsLeft = -1;
    // The recount needs the new totals and the cleared StateGrid, so this comes after both; with
    // no marks yet the counters show the full totals.
    Screen.PrintBombs();

    PlaceMines(static_cast<std::uint8_t>(Field.BigBombTotal), kBig);
    PlaceMines(static_cast<std::uint8_t>(Field.MidBombTotal), kMid);
    PlaceMines(static_cast<std::uint8_t>(Field.MiniBombTotal), kMini);
}

// Random cells are tried first, which keeps the layout uniform over the free cells. With at most a
// fifth of the field mined a try hits a free cell at least four times in five, so the scan below
// is a guarantee that the loop ends with the mine laid, hardly ever the way it is laid.
void Rules::PlaceMines(std::uint8_t count, std::uint8_t kind) {
    for (int mine = 0; mine < count; ++mine) {
        bool placed = false;
        for (int attempt = 0; attempt < kPlacementTries && !placed; ++attempt) {
            const int x = Random.Below(Field.FieldWidth) + 1;
            const int y = Random.Below(Field.FieldHeight) + 1;
            if (Field.MineGrid(x, y) == kNoMine) {
                Field.MineGrid(x, y) = kind;
                placed = true;
            }
        }
        // At most one cell in five is mined, so the scan always finds a free cell.
        for (int x = 1; x <= Field.FieldWidth && !placed; ++x) {
            for (int y = 1; y <= Field.FieldHeight && !placed; ++y) {
                if (Field.MineGrid(x, y) == kNoMine) {
                    Field.MineGrid(x, y) = kind;
                    placed = true;
                }
            }
        }
    }
}

std::uint8_t Rules::NeighbourPower(int x, int y) const {
    return kelvaro::NeighbourPower(Field, x, y);
}

// Negative pixels must be refused before the division into cells: -5 / 20 truncates to 0 and would
// pass for column 1. Eight columns accept X from 0 to 159.
bool Rules::PixelInField(int X, int Y) const {
    return X >= 0 && Y >= 0 && X < Field.FieldWidth * kCellPixels &&
           Y < Field.FieldHeight * kCellPixels;
}

// Actions call this freely; a running timer is left alone, so its current tenth is not cut short.
// PrintTime comes first so that the caption shows 0 at the start rather than waiting for the first
// full second.
void Rules::StartClock() {
    if (!Screen.TimerRunning()) {
        PrintTime();
        Screen.StartTimer();
    }
}

void Rules::SetCellMark(int x, int y, std::uint8_t mark) {
    Field.StateGrid(x, y) = mark;
    Screen.SetCellMark(x, y, mark);
}

void Rules::FieldPictureMouseDown(MouseButton button, HeldButtons /*held*/, int X, int Y) {
    if (Field.GameOver) {
        return;
    }
    // A press lies on the picture; one that does not is dropped rather than read off the grid.
    if (!PixelInField(X, Y)) {
        return;
    }
    // Pixels become 1-based cells: X = 45 gives 45 / 20 + 1 = 3, the column covering pixels 40 to
    // 59.
    const int x = X / kCellPixels + 1;
    const int y = Y / kCellPixels + 1;
    // Only the right button marks; cells open when a button is released.
    if (button != MouseButton::Right) {
        return;
    }
    // No mark before the first left click of a game, and never on an opened cell.
    if (Field.FirstClick || Field.StateGrid(x, y) == kOpened) {
        return;
    }
    Field.GameStarted = true;
    StartClock();
    // none -> mini -> mid -> big -> none
    const std::uint8_t from = Field.StateGrid(x, y);
    // The remainder takes big (3) back to closed (0). An opened cell (5) would turn into a mid
    // mark here, which is why it was turned away above.
    SetCellMark(x, y, static_cast<std::uint8_t>((from + 1) % 4));
    Screen.RefreshField();
    if (News != nullptr) {
        News->MarkChanged(x, y, from, Field.StateGrid(x, y));
    }
    // A win depends on marks alone, so this is the one place that has to test for it. It comes
    // after MarkChanged so that a listener hears of the last mark before the win.
    CheckWin();
}

void Rules::FieldPictureMouseUp(MouseButton button, HeldButtons held, int X, int Y) {
    if (Field.GameOver || !PixelInField(X, Y)) {
        return;
    }
    const int x = X / kCellPixels + 1;
    const int y = Y / kCellPixels + 1;

    const bool chordButtons = button == MouseButton::Middle ||
                              (button == MouseButton::Right && held.Left) ||
                              (button == MouseButton::Left && held.Right);
    // Chord buttons over a cell that is not open fall through to the ordinary handling: a left
    // release with the right button held still opens a closed cell.
    if (Field.StateGrid(x, y) == kOpened && chordButtons) {
        Chord(x, y);
        return;
    }

    // The counters follow the marks when the right button comes up.
    if (button == MouseButton::Right && !Field.FirstClick) {
        Screen.PrintBombs();
    }
    // A marked cell ignores the left button, so a mark, right or wrong, protects it until it is
    // cycled back to none.
    if (button != MouseButton::Left || Field.StateGrid(x, y) != kClosed) {
        return;
    }

    Field.GameStarted = true;
    StartClock();
    if (Field.MineGrid(x, y) == kNoMine) {
        OpenCellAndShow(x, y);
    } else if (Field.FirstClick) {
        MoveFirstMine(x, y);
        OpenCellAndShow(x, y);
    } else {
        ShowLoss(x, y);
    }
    // Cleared only after the branches above, which need it to tell a first click on a mine from a
    // lost game.
    Field.FirstClick = false;
}

// Moves the mine under the first click elsewhere, keeping its kind so that the totals still hold.
// No cell is open yet, so no number on the screen goes stale. The clicked cell still holds its
// mine during the search and therefore cannot be picked as the new place.
void Rules::MoveFirstMine(int x, int y) {
    const std::uint8_t kind = Field.MineGrid(x, y);
    const auto moveTo = [&](int nx, int ny) {
        Field.MineGrid(nx, ny) = kind;
        Field.MineGrid(x, y) = kNoMine;
    };
    const int tries = Field.FieldWidth * Field.FieldHeight;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int nx = Random.Below(Field.FieldWidth) + 1;
        const int ny = Random.Below(Field.FieldHeight) + 1;
        if (Field.MineGrid(nx, ny) == kNoMine) {
            moveTo(nx, ny);
            return;
        }
    }
    for (int nx = 1; nx <= Field.FieldWidth; ++nx) {
        for (int ny = 1; ny <= Field.FieldHeight; ++ny) {
            if (Field.MineGrid(nx, ny) == kNoMine) {
                moveTo(nx, ny);
                return;
            }
        }
    }
}

// Returns how many cells it opened, 0 when the start is outside the field, mined, marked or
// already open. Callers may therefore pass such cells and add up the results without counting a
// cell twice.
int Rules::OpenCell(int x, int y) {
    // A depth-first flood with an explicit stack; it opens the cells in the order a recursion
    // over the neighbours west, north-west, north, north-east, east, south-east, south,
    // south-west would. Each opened cell pushes eight entries, so 8 per cell plus the start.
    static constexpr std::array<std::pair<int, int>, 8> kNeighbours = {
        {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};
    std::array<std::pair<std::int8_t, std::int8_t>, kMaxWidth * kMaxHeight * 8 + 1> pending;
    std::size_t top = 0;
    pending[top++] = {static_cast<std::int8_t>(x), static_cast<std::int8_t>(y)};
    int opened = 0;

    while (top > 0) {
        const auto [cx, cy] = pending[--top];
        // InField has to be tested first: entries pushed from an edge cell can have coordinate 0
        // or lie past the field, and the grids do not check their index.
        if (!Field.InField(cx, cy) || Field.MineGrid(cx, cy) != kNoMine ||
            Field.StateGrid(cx, cy) != kClosed) {
            continue;  // outside, a mine, a mark (right or wrong) or already open
        }
        // A cell can wait on the stack several times, pushed by different neighbours. Storing the
        // opened state before going on makes the later copies fail the test above, which bounds
        // the stack and ends the flood.
        Field.StateGrid(cx, cy) = kOpened;
        ++opened;
        const std::uint8_t power = NeighbourPower(cx, cy);
        Screen.PaintOpenedCell(cx, cy, power);
        // Only a cell without mines around it spreads the flood; numbered cells are opened and
        // form its border.
        if (power == 0) {
            // Pushed in reverse, because the stack hands back the last entry first and west has to
            // come out first.
            for (auto it = kNeighbours.rbegin(); it != kNeighbours.rend(); ++it) {
                pending[top++] = {static_cast<std::int8_t>(cx + it->first),
                                  static_cast<std::int8_t>(cy + it->second)};
            }
        }
    }
    return opened;
}

void Rules::OpenCellAndShow(int x, int y) {
    const int opened = OpenCell(x, y);
    Screen.RefreshField();
    if (News != nullptr) {
        News->CellsOpened(opened);
    }
}

// Compares the marks round an opened number with the number. Under a 3, a mid and a mini mark on
// mines of those kinds open the other neighbours. One big mark there also adds up to 3, but with a
// mid and a mini mine beneath it loses the game. Marks adding up to anything else do nothing.
void Rules::Chord(int x, int y) {
    const std::uint8_t power = NeighbourPower(x, y);
    if (power == 0) {
        return;
    }
    const int x0 = std::max(1, x - 1);
    const int x1 = std::min<int>(Field.FieldWidth, x + 1);
    const int y0 = std::max(1, y - 1);
    const int y1 = std::min<int>(Field.FieldHeight, y + 1);

    std::uint8_t sum = 0;
    bool consistent = true;
    for (int cx = x0; cx <= x1; ++cx) {
        for (int cy = y0; cy <= y1; ++cy) {
            const std::uint8_t state = Field.StateGrid(cx, cy);
            const std::uint8_t mine = Field.MineGrid(cx, cy);
            const bool marked = IsMark(state);
            if (marked) {
                sum = static_cast<std::uint8_t>(sum + state);
            }
            // The first half catches an unmarked mine as well as one marked with the wrong kind,
            // the second a mark where no mine lies. The number's own cell is in the loop too but
            // passes, being open and free of mines.
            if ((mine != kNoMine && state != mine) || (mine == kNoMine && marked)) {
                consistent = false;
            }
        }
    }
    if (sum != power) {
        return;
    }

    Field.FirstClick = false;
    if (!consistent) {
        // A wrong or misplaced mark under a number whose marks add up loses.
        ShowLoss(x, y);
        Screen.RefreshField();
        return;
    }
    int opened = 0;
    for (int cx = x0; cx <= x1; ++cx) {
        for (int cy = y0; cy <= y1; ++cy) {
            // With consistent marks every unmarked cell here is free of mines, so nothing can blow
            // up; OpenCell skips the marked cells and the open centre.
            opened += OpenCell(cx, cy);
        }
    }
    Screen.RefreshField();
    if (News != nullptr) {
        News->CellsOpened(opened);
    }
}

// Won when each mine carries a mark of its own kind and no other cell is marked. Closed cells
// without a mine do not matter, so a game can be won before they are all opened.
void Rules::CheckWin() {
    for (int x = 1; x <= Field.FieldWidth; ++x) {
        for (int y = 1; y <= Field.FieldHeight; ++y) {
            const std::uint8_t mine = Field.MineGrid(x, y);
            const std::uint8_t state = Field.StateGrid(x, y);
            const bool marked = IsMark(state);
            if (mine != kNoMine ? state != mine : marked) {
                return;
            }
        }
    }

    Field.GameOver = true;
    Screen.StopTimer();
    // The records take whole seconds: tenths 6..9 round up, 0..5 are dropped later.
    const int tenths = Field.GameTime % 10;
    // 127 tenths become 130 and the caption changes to 13; 125 stays, and its caption remains 12.
    // This must precede CheckNewRecord, which offers the final time.
    if (tenths > 5) {
        Field.GameTime += 10 - tenths;
        PrintTime();
    }
    Screen.RepaintNow();
    Screen.ShowResultBanner(Banner::Win);
    if (News != nullptr) {
        News->GameWon();
    }
    Screen.CheckNewRecord();
}

// Reached with a mined cell after a left click, or with the opened number after a failed chord, so
// the fatal cell may be of either sort.
void Rules::ShowLoss(int cx, int cy) {
    Field.Lost = true;
    Field.FatalX = static_cast<std::uint8_t>(cx);
    Field.FatalY = static_cast<std::uint8_t>(cy);
    // Copied before the loop, which overwrites the marks on mined cells with the real kinds.
    Field.MarksAtLoss = Field.StateGrid;
    Field.GameOver = true;
    Screen.StopTimer();
    Screen.ShowResultBanner(Banner::Lose);

    for (int x = 1; x <= Field.FieldWidth; ++x) {
        for (int y = 1; y <= Field.FieldHeight; ++y) {
            const bool fatal = x == cx && y == cy;
            const std::uint8_t state = Field.StateGrid(x, y);
            const std::uint8_t mine = Field.MineGrid(x, y);
            if (state == kOpened) {
                if (fatal) {
                    Screen.TintMineBackground(x, y, kFatalCellColour);
                }
            } else if (mine != kNoMine) {
                std::uint16_t colour = 0;
                if (state == mine) {
                    colour = kRightMarkColour;
                } else if (state != kClosed) {
                    colour = kWrongMarkColour;
                }
                // The colour was chosen from the player's mark beforehand, and the tint follows
                // the picture because it recolours the background of what is painted. Yellow
                // replaces green or red on the fatal cell; an unmarked mine elsewhere keeps colour
                // 0 and is not tinted.
                SetCellMark(x, y, mine);
                if (fatal) {
                    colour = kFatalCellColour;
                }
                if (colour != 0) {
                    Screen.TintMineBackground(x, y, colour);
                }
            } else if (state != kClosed) {
                // The false mark stays in StateGrid; only the cross is painted over it.
                Screen.CrossOutCell(x, y);
            }
        }
    }
    Screen.RepaintNow();
    Screen.RefreshField();
    if (News != nullptr) {
        News->GameLost(cx, cy);
    }
}

}  // namespace kelvaro
