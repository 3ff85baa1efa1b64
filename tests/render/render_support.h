// Fixed colours, a screen for the rules and small pixel helpers for the rendering tests.
#pragma once

#include <QImage>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "desktop_palettes.h"
#include "game_screen.h"
#include "minefield.h"
#include "painted_screen.h"
#include "tile_set.h"

namespace kelvaro::test {

// Five distinct colours, one per role, so every pixel tells which role drew it.
inline SystemColours DistinctColours() {
    SystemColours c;
    c.BtnFace = qRgb(200, 190, 180);
    c.BtnShadow = qRgb(100, 90, 80);
    c.BtnHighlight = qRgb(250, 240, 230);
    c.DkShadow3D = qRgb(10, 20, 30);
    c.Light3D = qRgb(220, 210, 200);
    return c;
}

// The 20 x 20 pixels of cell (x, y).
inline QImage CellOf(const QImage& surface, int x, int y) {
    return surface.copy((x - 1) * kCellPixels, (y - 1) * kCellPixels, kCellPixels, kCellPixels);
}

// A screen that paints and ignores the window's part.
class QuietScreen : public PaintedScreen {
public:
    using PaintedScreen::PaintedScreen;
    void SetCaption(const std::string&) override {}
    void StartTimer() override { Running = true; }
    void StopTimer() override { Running = false; }
    bool TimerRunning() const override { return Running; }
    void RepaintNow() override {}
    void CheckNewRecord() override {}
    void MinimiseApplication() override {}
    bool Running = false;
};

// Lays the mines on the cells given, in the order the layout asks for them (big, mid, mini):
// each cell answers the two draws of its column and row.
class CellsRandom : public RandomSource {
public:
    explicit CellsRandom(const std::vector<std::pair<int, int>>& cells) {
        for (auto [x, y] : cells) {
            Values.push_back(x - 1);
            Values.push_back(y - 1);
        }
    }
    int Below(int n) override {
        if (Values.empty()) {
            return 0;
        }
        const int value = Values.front();
        Values.pop_front();
        return value % n;
    }
    std::deque<int> Values;
};

}  // namespace kelvaro::test
