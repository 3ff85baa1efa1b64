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

TEST(RandomPlay, NeverBreaksTheInvariants) {
    std::mt19937 events(20261215);
    int won = 0, lost = 0;
    for (int game = 0; game < 400; ++game) {
        Minefield field;
        field.FieldWidth = static_cast<std::uint8_t>(std::uniform_int_distribution(7, 35)(events));
        field.FieldHeight = static_cast<std::uint8_t>(std::uniform_int_distribution(7, 20)(events));
        RecordingScreen screen(field);
        SeededRandom layout(events());
        Rules play(field, screen, layout);
        play.NewMineField();
        const auto mines = CountMines(field);

        const int w = field.FieldWidth * kCellPixels, h = field.FieldHeight * kCellPixels;
        std::uniform_int_distribution pickX(-40, w + 40), pickY(-40, h + 40), pick(0, 99);
        Minefield atEnd;
        bool ended = false;
        for (int step = 0; step < 600; ++step) {
            const int X = pickX(events), Y = pickY(events), what = pick(events);
            const HeldButtons held{pick(events) < 30, pick(events) < 30};
            const auto button = static_cast<MouseButton>(pick(events) % 3);
            if (what < 40) {
                play.FieldPictureMouseDown(button, held, X, Y);
                play.FieldPictureMouseUp(button, held, X, Y);
            } else if (what < 60) {
                play.FieldPictureMouseDown(button, held, X, Y);
            } else if (what < 85) {
                play.FieldPictureMouseUp(button, held, X, Y);
            } else if (what < 95) {
                play.TimerEvent();
            } else if (what < 97) {
                play.FormMinimize();
            } else if (what < 99) {
                play.FormRestore();
            } else {
                play.FormKeyDown(pick(events) < 50 ? kEscapeKey : 'A');
            }

            CheckInvariants(field);
            if (HasFatalFailure()) {
                return;
            }
            ASSERT_EQ(CountMines(field), mines);
            if (ended) {
                ASSERT_EQ(field.StateGrid.Bytes, atEnd.StateGrid.Bytes);
                ASSERT_EQ(field.MineGrid.Bytes, atEnd.MineGrid.Bytes);
                ASSERT_EQ(field.GameTime, atEnd.GameTime);
                ASSERT_FALSE(screen.Running);
            } else if (field.GameOver) {
                ended = true;
                atEnd = field;
                won += screen.Banners.back() == Banner::Win;
                lost += screen.Banners.back() == Banner::Lose;
            }
        }
    }
    // The drive is random but must reach both ends of a game often enough to mean something.
    EXPECT_GT(lost, 50);
    RecordProperty("won", won);
    RecordProperty("lost", lost);
}

}  // namespace
}  // namespace kelvaro::test
