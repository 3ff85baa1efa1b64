// What the rules tell of each action beside the painting, and the facts a loss keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_screen.h"

namespace kelvaro::test {
namespace {

// Writes each piece of news as a line, and into the screen's log too where given one, so that
// the news and the painting can be told apart in time.
class RecordingNews : public GameNews {
public:
    void CellsOpened(int count) override { Tell("opened " + std::to_string(count)); }
    void MarkChanged(int x, int y, std::uint8_t from, std::uint8_t to) override {
        Tell("mark " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(from) +
             ">" + std::to_string(to));
    }
    void GameWon() override { Tell("won"); }
    void GameLost(int x, int y) override {
        Tell("lost " + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string> Lines;
    std::vector<std::string>* Together = nullptr;

private:
    void Tell(const std::string& line) {
        Lines.push_back(line);
        if (Together != nullptr) {
            Together->push_back("news " + line);
        }
    }
};

const std::vector<std::string> kCorner = {
    "12.....",  // (1, 1) mini, (2, 1) mid
    "3......",  // (1, 2) big
    ".......", ".......", ".......", ".......",
    "......1",  // (7, 7) mini
};

struct NewsTest : ::testing::Test {
    NewsTest() : t(kCorner) { t.Play.News = &News; }
    Table t;
    RecordingNews News;
};

TEST_F(NewsTest, OpeningsChordsAndMarksTellWhatTheyDid) {
    t.Click(MouseButton::Left, 2, 2);  // shows 6: opens itself alone
    t.Click(MouseButton::Left, 5, 5);  // a flood
    t.Click(MouseButton::Right, 1, 1);
    t.Click(MouseButton::Right, 1, 1);  // mini, then mid
    t.Click(MouseButton::Left, 2, 2);   // an opened cell: nothing
    // The flood opens every safe cell it reaches but (2, 2), open already.
    int opened = 0;
    for (int x = 1; x <= 7; ++x) {
        for (int y = 1; y <= 7; ++y) {
            opened += t.Field.StateGrid(x, y) == kOpened ? 1 : 0;
        }
    }
    EXPECT_EQ(News.Lines,
              (std::vector<std::string>{"opened 1", "opened " + std::to_string(opened - 1),
                                        "mark 1,1 0>1", "mark 1,1 1>2"}));

    // A chord whose marks add up opens the rest around it, and says how many.
    t.Mark(1, 1, kMini);
    t.Mark(2, 1, kMid);
    t.Mark(1, 2, kBig);
    News.Lines.clear();
    t.Click(MouseButton::Middle, 2, 2);
    EXPECT_EQ(News.Lines, (std::vector<std::string>{"opened 0"})) << "all around was open";
}

TEST_F(NewsTest, TheWinIsToldBeforeTheRecordIsOffered) {
    t.Click(MouseButton::Left, 5, 5);
    t.Mark(1, 1, kMini);
    t.Mark(2, 1, kMid);
    t.Mark(1, 2, kBig);
    News.Lines.clear();
    t.Screen.Log.clear();
    News.Together = &t.Screen.Log;
    t.Mark(7, 7, kMini);
    EXPECT_EQ(News.Lines, (std::vector<std::string>{"mark 7,7 0>1", "won"}));
    // The banner, then the news of the win, then the offer of a record, last of all.
    std::vector<std::string> tail;
    for (const std::string& line : t.Screen.Log) {
        if (line == "win" || line == "news won" || line == "record") {
            tail.push_back(line);
        }
    }
    EXPECT_EQ(tail, (std::vector<std::string>{"win", "news won", "record"}));
    EXPECT_EQ(t.Screen.Log.back(), "record");
    EXPECT_FALSE(t.Field.Lost);
}

// A loss keeps its cell and the marks as they stood, which the reveal overwrites for the mines;
// a new game forgets them.
TEST_F(NewsTest, ALossKeepsItsFactsUntilTheNextGame) {
    t.Click(MouseButton::Left, 5, 5);
    t.Mark(1, 1, kMini);  // right
    t.Mark(2, 1, kBig);   // wrong kind
    t.Mark(4, 4, kMid);   // no mine there
    const Grid before = t.Field.StateGrid;
    News.Lines.clear();
    t.Click(MouseButton::Left, 7, 7);
    EXPECT_EQ(News.Lines, (std::vector<std::string>{"lost 7,7"}));
    EXPECT_TRUE(t.Field.Lost);
    EXPECT_EQ(t.Field.FatalX, 7);
    EXPECT_EQ(t.Field.FatalY, 7);
    EXPECT_EQ(t.Field.MarksAtLoss.Bytes, before.Bytes);
    EXPECT_EQ(t.Field.StateGrid(2, 1), kMid) << "the reveal shows the mine's own kind";

    t.Play.NewMineField();
    EXPECT_FALSE(t.Field.Lost);
    EXPECT_EQ(t.Field.FatalX, 0);
    EXPECT_EQ(t.Field.MarksAtLoss.Bytes, Grid{}.Bytes);
}

}  // namespace
}  // namespace kelvaro::test
