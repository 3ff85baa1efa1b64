// A screen that records what the rules asked of it, and fields laid from pictures, for the tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game_screen.h"
#include "minefield.h"
#include "random.h"
#include "rules.h"

namespace kelvaro::test {

struct Tint {
    int X;
    int Y;
    std::uint16_t Colour;
    bool operator==(const Tint&) const = default;
};

class RecordingScreen : public GameScreen {
public:
    explicit RecordingScreen(Minefield& field) : Field(field) {}

    void SetCellMark(int x, int y, std::uint8_t mark) override {
        Marks.push_back({x, y, mark});
        Log.push_back("mark");
    }
    void PaintOpenedCell(int x, int y, std::uint8_t power) override {
        Opened.push_back({x, y, power});
        Log.push_back("open");
    }
    void TintMineBackground(int x, int y, std::uint16_t colour) override {
        Tints.push_back({x, y, colour});
        Log.push_back("tint");
    }
    void CrossOutCell(int x, int y) override {
        Crosses.push_back({x, y, 0});
        Log.push_back("cross");
    }
    void RefreshField() override {
        ++Refreshes;
        Log.push_back("refresh");
    }
    void PrintBombs() override {
        RecountBombsLeft(Field);
        ++BombPrints;
        Log.push_back("bombs");
    }
    void ShowResultBanner(Banner banner) override {
        Banners.push_back(banner);
        Log.push_back(banner == Banner::Win ? "win" : "lose");
    }
    void SetCaption(const std::string& text) override {
        Captions.push_back(text);
        Log.push_back("caption");
    }
    void StartTimer() override {
        Running = true;
        Log.push_back("start");
    }
    void StopTimer() override {
        Running = false;
        Log.push_back("stop");
    }
    bool TimerRunning() const override { return Running; }
    void RepaintNow() override { Log.push_back("repaint"); }
    void CheckNewRecord() override {
        RecordTimes.push_back(Field.GameTime);
        Log.push_back("record");
    }
    void MinimiseApplication() override {
        ++Minimises;
        Log.push_back("minimise");
    }

    struct CellCall {
        int X;
        int Y;
        int Value;
        bool operator==(const CellCall&) const = default;
    };

    Minefield& Field;
    std::vector<std::string> Log;
    std::vector<CellCall> Marks;
    std::vector<CellCall> Opened;
    std::vector<CellCall> Crosses;
    std::vector<Tint> Tints;
    std::vector<Banner> Banners;
    std::vector<std::string> Captions;
    std::vector<std::int32_t> RecordTimes;
    int Refreshes = 0;
    int BombPrints = 0;
    int Minimises = 0;
    bool Running = false;
};

// Hands out the numbers it was given, then zeros.
class ScriptedRandom : public RandomSource {
public:
    int Below(int n) override {
        Requests.push_back(n);
        if (Values.empty()) {
            return 0;
        }
        const int value = Values.front();
        Values.pop_front();
        return value % n;
    }

    std::deque<int> Values;
    std::vector<int> Requests;
};

// Lays the mines of the field's current size from rows of text ('.' no mine, '1' mini, '2' mid,
// '3' big) and sets the totals; the state and the counters are left to the caller.
inline void LayMines(Minefield& field, const std::vector<std::string>& rows) {
    BombTotals totals;
    for (int y = 1; y <= field.FieldHeight; ++y) {
        for (int x = 1; x <= field.FieldWidth; ++x) {
            const char c = rows[y - 1][x - 1];
            const std::uint8_t kind = c == '.' ? kNoMine : static_cast<std::uint8_t>(c - '0');
            field.MineGrid(x, y) = kind;
            totals.Mini = static_cast<std::int16_t>(totals.Mini + (kind == kMini));
            totals.Mid = static_cast<std::int16_t>(totals.Mid + (kind == kMid));
            totals.Big = static_cast<std::int16_t>(totals.Big + (kind == kBig));
        }
    }
    field.MiniBombTotal = totals.Mini;
    field.MidBombTotal = totals.Mid;
    field.BigBombTotal = totals.Big;
}

// Lays a field from rows of text as a fresh game.
inline void LayField(Minefield& field, const std::vector<std::string>& rows) {
    field = Minefield{};
    field.FieldHeight = static_cast<std::uint8_t>(rows.size());
    field.FieldWidth = static_cast<std::uint8_t>(rows.front().size());
    LayMines(field, rows);
    RecountBombsLeft(field);
}

// The pixel at the centre of cell (x, y).
inline int Px(int cell) {
    return (cell - 1) * kCellPixels + kCellPixels / 2;
}

// A game on a laid field, with its recording screen and scripted generator.
struct Table {
    explicit Table(const std::vector<std::string>& rows)
        : Screen(Field), Play(Field, Screen, Random) {
        LayField(Field, rows);
    }

    void Press(MouseButton b, int x, int y, HeldButtons held = {}) {
        Play.FieldPictureMouseDown(b, held, Px(x), Px(y));
    }
    void Release(MouseButton b, int x, int y, HeldButtons held = {}) {
        Play.FieldPictureMouseUp(b, held, Px(x), Px(y));
    }
    void Click(MouseButton b, int x, int y) {
        Press(b, x, y);
        Release(b, x, y);
    }
    // Right clicks until (x, y) carries the mark.
    void Mark(int x, int y, std::uint8_t mark) {
        for (int i = 0; i < 4 && Field.StateGrid(x, y) != mark; ++i) {
            Click(MouseButton::Right, x, y);
        }
    }

    Minefield Field;
    RecordingScreen Screen;
    ScriptedRandom Random;
    Rules Play;
};

}  // namespace kelvaro::test
