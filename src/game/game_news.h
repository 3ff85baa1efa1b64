// What each action of the player did, told by the rules beside the painting.
#pragma once

#include <cstdint>

namespace kelvaro {

// The facts of an action as the rules carry it out, for whoever tells the player more than the
// picture shows (a screen reader). Every call is after the state changed; cells are 1-based.
class GameNews {
public:
    virtual ~GameNews() = default;

    // An opening or a chord opened count cells (0 for a chord that opened none).
    virtual void CellsOpened(int count) = 0;
    // A right press changed the mark of cell (x, y) from one StateGrid value (0..3) to another.
    virtual void MarkChanged(int x, int y, std::uint8_t from, std::uint8_t to) = 0;
    // The game ended: won, or lost by cell (x, y) once the field is revealed.
    virtual void GameWon() = 0;
    virtual void GameLost(int x, int y) = 0;
};

}  // namespace kelvaro
