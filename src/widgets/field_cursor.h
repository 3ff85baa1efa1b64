// The keyboard's cell on the field: where it is, which keys move it or act on its cell, what a
// mouse player would have done for each action, and how the cursor is drawn over the picture.
#pragma once

#include <QPainter>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "minefield.h"
#include "rules.h"

class QKeyEvent;

namespace kelvaro {

// What a key asks of the field.
struct FieldCommand {
    enum class Kind {
        Move,         // by (Dx, Dy) cells, stopping at the edges
        RowStart,     // Home
        RowEnd,       // End
        ColumnStart,  // Page Up
        ColumnEnd,    // Page Down
        Open,         // Space, Enter: a left click on a closed cell, a chord on an opened one
        NextMark,     // M, the Menu key: one right click
        SetMark,      // 1, 2, 3, 0, Delete: the right clicks that reach Mark
    };
    Kind What = Kind::Move;
    int Dx = 0;
    int Dy = 0;
    std::uint8_t Mark = kClosed;

    bool operator==(const FieldCommand&) const = default;
};

// The command of a key, or none. Letters are matched by the key code, then, for layouts that
// give the key another code, by the platform's scan code (platform as Qt names it: "xcb",
// "wayland", "windows") and by the text it types, so that M works on a Russian layout too.
// Keys with Ctrl, Alt or Meta held belong to the menu and the shortcuts.
std::optional<FieldCommand> FieldCommandOf(int key, Qt::KeyboardModifiers modifiers,
                                           quint32 nativeScanCode, const QString& text,
                                           const QString& platform);
std::optional<FieldCommand> FieldCommandOf(const QKeyEvent& event);

// One step of the mouse a player would make: a press or a release of a button, with the buttons
// held after it, at the centre of the cursor's cell.
struct MouseStep {
    bool Press = true;
    MouseButton Button = MouseButton::Left;
    HeldButtons Held;
};

// The clicks that carry out an acting command on a cell whose StateGrid value is state: a left
// click on a closed cell, a middle click on an opened one, and as many right clicks as the
// cycle none, mini, mid, big needs to reach the mark asked for (none on an opened cell).
std::vector<MouseStep> MouseStepsFor(const FieldCommand& command, std::uint8_t state);

// The keyboard's cell, 1-based. Hidden until a field key is pressed; keeps its place across
// games, pulled inside a smaller field.
class FieldCursor {
public:
    // Applies a moving command on a field of width x height cells.
    void Move(const FieldCommand& command, int width, int height);
    void Clamp(int width, int height);

    int X = 1;
    int Y = 1;
    bool Shown = false;
};

// The centre pixel of cell (x, y) on the field picture.
inline int CellCentre(int cell) {
    return (cell - 1) * kCellPixels + kCellPixels / 2;
}

// Draws the cursor round cell (x, y): a 2-pixel frame in the palette's highlight colour, 2
// pixels inside the cell, lined inside with 1 pixel of the highlighted-text colour so that it
// shows on any tile. Whole device pixels at any device pixel ratio.
void PaintFieldCursor(QPainter& painter, int x, int y, const QPalette& palette);

}  // namespace kelvaro
