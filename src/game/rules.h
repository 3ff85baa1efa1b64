// The rules of the game: mine layout, opening, marking, chords, the end of a game and the clock.
#pragma once

#include <cstdint>

#include "game_news.h"
#include "game_screen.h"
#include "minefield.h"

namespace kelvaro {

enum class MouseButton { Left, Right, Middle };

// The mouse buttons still held down after the event; only left and right are looked at.
struct HeldButtons {
    bool Left = false;
    bool Right = false;
};

inline constexpr int kEscapeKey = 27;

// Carries out the rules on a field, talking to the screen and drawing random numbers only
// through what it is handed. Holds no state of its own.
class Rules {
public:
    Rules(Minefield& field, GameScreen& screen, RandomSource& random)
        : Field(field), Screen(screen), Random(random) {}

    // Clears both grids, computes the totals, resets and redraws the counters and lays the mines.
    void NewMineField();
    // Lays count mines of the given kind on free cells: 250 random tries each, then the first
    // free cell in column order.
    void PlaceMines(std::uint8_t count, std::uint8_t kind);
    // Sum of the mine kinds of the up to eight neighbours inside the field, 0..24.
    std::uint8_t NeighbourPower(int x, int y) const;

    // Mouse press and release on the field picture; X and Y are field pixels, possibly outside.
    void FieldPictureMouseDown(MouseButton button, HeldButtons held, int X, int Y);
    void FieldPictureMouseUp(MouseButton button, HeldButtons held, int X, int Y);

    // Opens (x, y) and floods through cells of power 0; paints only. Returns the cells opened.
    int OpenCell(int x, int y);
    void OpenCellAndShow(int x, int y);
    // Middle release, or left and right together, on an opened cell.
    void Chord(int x, int y);
    // Ends the game as won when every mine carries its own kind and no other cell is marked.
    void CheckWin();
    // Ends the game as lost and reveals the field; (cx, cy) caused the loss.
    void ShowLoss(int cx, int cy);

    // The game clock.
    void TimerEvent();
    void PrintTime();
    void FormMinimize();
    void FormRestore();
    void FormKeyDown(int key);

    Minefield& Field;
    GameScreen& Screen;
    RandomSource& Random;
    GameNews* News = nullptr;  // told what each action did, where someone listens

private:
    void SetCellMark(int x, int y, std::uint8_t mark);
    void StartClock();
    void MoveFirstMine(int x, int y);
    bool PixelInField(int X, int Y) const;
};

}  // namespace kelvaro
