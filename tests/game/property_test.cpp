// Random games driven by random mouse, clock and window events never break the field's invariants.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "fake_screen.h"

namespace kelvaro::test {
namespace {

std::array<int, 4> CountMines(const Minefield& f) {
    std::array<int, 4> kinds{};
    for (auto b : f.MineGrid.Bytes) {
        ++kinds[b < 4 ? b : 0];
    }
    return kinds;
}

void CheckInvariants(const Minefield& f) {
    for (int x = 1; x <= kMaxWidth; ++x) {
        for (int y = 1; y <= kMaxHeight; ++y) {
            const auto state = f.StateGrid(x, y);
            const auto mine = f.MineGrid(x, y);
            ASSERT_TRUE(state <= 3 || state == kOpened) << int(state) << " at " << x << "," << y;
            ASSERT_LE(mine, 3);
            if (!f.InField(x, y)) {
                ASSERT_EQ(state, 0);
                ASSERT_EQ(mine, 0);
            }
            if (!f.GameOver && state == kOpened) {
                ASSERT_EQ(mine, kNoMine) << "an opened mine during play at " << x << "," << y;
            }
        }
    }
}

// Drives one game. Each step is, with the probability `chaos` in percent, a random event (press,
// release or both with any buttons anywhere, a tick, a minimise, a restore, a key); otherwise a
// purposeful move of a player who knows the field: open a safe cell, put the right mark on a
// mine, take a false mark away, or chord on an opened number.
class Driver {
public:
    Driver(std::mt19937& events, int chaos)
        : Events(events),
          Chaos(chaos),
          Screen(Field),
          Layout(events()),
          Play(Field, Screen, Layout) {
        Field.FieldWidth = static_cast<std::uint8_t>(Uniform(7, 35));
        Field.FieldHeight = static_cast<std::uint8_t>(Uniform(7, 20));
        Play.NewMineField();
    }

    int Uniform(int lo, int hi) { return std::uniform_int_distribution(lo, hi)(Events); }

    void Step() {
        if (Uniform(0, 99) < Chaos) {
            RandomEvent();
        } else {
            Purposeful();
        }
    }

    void RandomEvent() {
        const int X = Uniform(-40, Field.FieldWidth * kCellPixels + 40);
        const int Y = Uniform(-40, Field.FieldHeight * kCellPixels + 40);
        const HeldButtons held{Uniform(0, 99) < 30, Uniform(0, 99) < 30};
        const auto button = static_cast<MouseButton>(Uniform(0, 2));
        const int what = Uniform(0, 99);
        if (what < 40) {
            Play.FieldPictureMouseDown(button, held, X, Y);
            Play.FieldPictureMouseUp(button, held, X, Y);
        } else if (what < 60) {
            Play.FieldPictureMouseDown(button, held, X, Y);
        } else if (what < 85) {
            Play.FieldPictureMouseUp(button, held, X, Y);
        } else if (what < 95) {
            Play.TimerEvent();
        } else if (what < 97) {
            Play.FormMinimize();
        } else if (what < 99) {
            Play.FormRestore();
        } else {
            Play.FormKeyDown(Uniform(0, 1) ? kEscapeKey : 'A');
        }
    }

    void Purposeful() {
        const int x = Uniform(1, Field.FieldWidth), y = Uniform(1, Field.FieldHeight);
        const auto mine = Field.MineGrid(x, y), state = Field.StateGrid(x, y);
        const int X = Px(x), Y = Px(y);
        if (state == kOpened) {
            Play.FieldPictureMouseUp(MouseButton::Middle, {}, X, Y);
        } else if (mine == kNoMine && state == kClosed) {
            Play.FieldPictureMouseUp(MouseButton::Left, {}, X, Y);
        } else if (!Field.FirstClick && state != mine) {
            Play.FieldPictureMouseDown(MouseButton::Right, {}, X, Y);
            Play.FieldPictureMouseUp(MouseButton::Right, {}, X, Y);
        }
    }

    std::mt19937& Events;
    int Chaos;
    Minefield Field;
    RecordingScreen Screen;
    SeededRandom Layout;
    Rules Play;
};

TEST(RandomPlay, NeverBreaksTheInvariants) {
    std::mt19937 events(20261215);
    int won = 0, lost = 0;
    for (int game = 0; game < 300; ++game) {
        Driver d(events, std::array{100, 10, 1}[game % 3]);
        const auto mines = CountMines(d.Field);
        Minefield atEnd;
        bool ended = false;
        for (int step = 0; step < 2000; ++step) {
            d.Step();
            CheckInvariants(d.Field);
            if (HasFatalFailure()) {
                return;
            }
            ASSERT_EQ(CountMines(d.Field), mines);
            if (ended) {
                ASSERT_EQ(d.Field.StateGrid.Bytes, atEnd.StateGrid.Bytes);
                ASSERT_EQ(d.Field.MineGrid.Bytes, atEnd.MineGrid.Bytes);
                ASSERT_EQ(d.Field.GameTime, atEnd.GameTime);
                ASSERT_FALSE(d.Screen.Running);
                d.RandomEvent();  // after the end, only noise
            } else if (d.Field.GameOver) {
                ended = true;
                atEnd = d.Field;
                won += d.Screen.Banners.back() == Banner::Win;
                lost += d.Screen.Banners.back() == Banner::Lose;
                step = std::max(step, 1800);
            }
        }
    }
    // The drive must reach both ends of a game often enough to mean something.
    EXPECT_GT(won, 30);
    EXPECT_GT(lost, 30);
    RecordProperty("won", won);
    RecordProperty("lost", lost);
}

}  // namespace
}  // namespace kelvaro::test
