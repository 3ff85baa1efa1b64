// The words a screen reader reads for the cells and for what an action did.
#include <gtest/gtest.h>

#include "cell_words.h"
#include "fake_screen.h"

namespace kelvaro::test {
namespace {

// The words read for a cell and for an action are a function of the game's state alone: every
// look of a cell, those of a lost game's reveal included, and the news of each kind of action.
TEST(CellWords, ComeFromTheGamesStateAlone) {
    Minefield field;
    // A mid mine at (3, 2), a mini at (1, 7), a big at (6, 6).
    LayField(field, {".......", "..2....", ".......", ".......", ".......", ".....3.", "1......"});
    field.StateGrid(2, 2) = kOpened;  // beside the mid mine
    field.StateGrid(5, 2) = kOpened;
    field.StateGrid(7, 7) = kOpened;  // beside the big mine
    field.StateGrid(3, 2) = kMid;
    field.StateGrid(1, 7) = kBig;
    field.StateGrid(4, 4) = kMini;
    const struct {
        int x, y;
        const char* playing;
        const char* lost;  // lost by (2, 2) when it is a chord's, else by (6, 6)
    } cells[] = {
        {2, 2, "открыта, 2", "открыта, 2"},
        {7, 7, "открыта, 3", "открыта, 3"},
        {3, 2, "закрыта, помечена: мина средних размеров", "мина, помечена верно"},
        {1, 7, "закрыта, помечена: большая мина", "мина, помечена неверно"},
        {4, 4, "закрыта, помечена: маленькая мина", "ошибочная пометка"},
        {6, 6, "закрыта", "взорвавшаяся мина"},
        {5, 5, "закрыта", "закрыта"},
        {1, 1, "закрыта", "закрыта"},
    };
    for (const auto& cell : cells) {
        EXPECT_EQ(CellName(field, cell.x, cell.y), QString::fromUtf8(cell.playing))
            << cell.x << "," << cell.y;
    }
    Minefield lost = field;
    lost.Lost = true;
    lost.FatalX = 6;
    lost.FatalY = 6;
    lost.MarksAtLoss = field.StateGrid;
    lost.StateGrid(3, 2) = kMid;  // the reveal shows every mine's own kind
    lost.StateGrid(1, 7) = kMini;
    lost.StateGrid(6, 6) = kBig;
    for (const auto& cell : cells) {
        EXPECT_EQ(CellName(lost, cell.x, cell.y), QString::fromUtf8(cell.lost))
            << cell.x << "," << cell.y;
    }
    EXPECT_EQ(CellName(lost, 1, 7), QStringLiteral("мина, помечена неверно"));
    lost.StateGrid(1, 7) = kMini;
    lost.MarksAtLoss(1, 7) = kClosed;
    EXPECT_EQ(CellName(lost, 1, 7), QStringLiteral("маленькая мина")) << "a mine shown unmarked";
    // A chord that lost highlights its own, opened cell.
    lost.FatalX = 2;
    lost.FatalY = 2;
    EXPECT_EQ(CellName(lost, 2, 2), QStringLiteral("открыта, 2, причина проигрыша"));

    // The news of an action: what it opened, or the counters its marks changed.
    const struct {
        ActionFacts facts;
        const char* news;
    } actions[] = {
        {{false, 1, kClosed, kClosed}, ""},  // an opening of its own cell only
        {{false, 2, kClosed, kClosed}, "открыто клеток: 2"},
        {{false, 14, kClosed, kClosed}, "открыто клеток: 14"},
        {{true, 0, kOpened, kOpened}, ""},                   // a chord that opened nothing
        {{true, 1, kOpened, kOpened}, "открыто клеток: 1"},  // a chord's cells are all others
        {{true, 2, kOpened, kOpened}, "открыто клеток: 2"},
        {{false, 0, kClosed, kMini}, "Маленьких мин: 0"},  // the counters as the marks stand
        {{false, 0, kMid, kClosed}, "Средних мин: 0"},
        {{false, 0, kBig, kMini}, "Маленьких мин: 0. Больших мин: 0"},  // 1 on a big mark
        {{false, 0, kBig, kBig}, ""},
    };
    for (const auto& action : actions) {
        EXPECT_EQ(ActionNews(field, action.facts), QString::fromUtf8(action.news)) << action.news;
    }
    EXPECT_EQ(ActionNews(lost, actions[1].facts), QString()) << "a loss says no more";
}

}  // namespace
}  // namespace kelvaro::test
