// A short game played through the rules, its field compared with a stored picture.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "render_support.h"
#include "rules.h"

namespace kelvaro::test {
namespace {

// Pixel at the centre of cell (x, y).
int Px(int cell) {
    return (cell - 1) * kCellPixels + kCellPixels / 2;
}

struct Game {
    // The tiles are built in the palette from the start.
    explicit Game(const SystemColours& colours) : Palette((UsePalette(colours), colours)) {
        Field.FieldWidth = 8;
        Field.FieldHeight = 8;
        Screen.NewField(8, 8);
        Play.NewMineField();
        Screen.RefreshField();
    }

    void Click(MouseButton button, int x, int y) {
        Play.FieldPictureMouseDown(button, {}, Px(x), Px(y));
        Play.FieldPictureMouseUp(button, {}, Px(x), Px(y));
    }

    SystemColours Palette;
    Minefield Field;
    QuietScreen Screen{Field, LoadSourcePictures()};
    // Mines, in the order the layout lays them: one big, two mid, nine mini.
    //     12345678
    //   1 .....1..
    //   2 ......2.
    //   3 .....1.1
    //   4 ........
    //   5 1......3
    //   6 .1...1..
    //   7 ..2....1
    //   8 1.....1.
    CellsRandom Random{{{8, 5},
                        {7, 2},
                        {3, 7},
                        {6, 1},
                        {6, 3},
                        {8, 3},
                        {1, 5},
                        {2, 6},
                        {6, 6},
                        {8, 7},
                        {1, 8},
                        {7, 8}}};
    Rules Play{Field, Screen, Random};
};

// Plays the game to its loss and returns the field as the field picture shows it.
QImage LostGame(const SystemColours& colours) {
    Game g(colours);
    EXPECT_EQ(g.Field.MineGrid(8, 5), kBig);
    EXPECT_EQ(g.Field.MineGrid(3, 7), kMid);
    EXPECT_EQ(g.Field.MineGrid(7, 8), kMini);

    g.Click(MouseButton::Left, 2, 2);  // a flood through the empty top left
    g.Click(MouseButton::Left, 4, 6);  // a few numbers
    g.Click(MouseButton::Left, 5, 7);
    g.Click(MouseButton::Left, 7, 4);
    g.Click(MouseButton::Right, 6, 1);  // mini, right
    for (int i = 0; i < 2; ++i) {
        g.Click(MouseButton::Right, 7, 2);  // mid, right
        g.Click(MouseButton::Right, 6, 3);  // mid on a mini: wrong kind
    }
    for (int i = 0; i < 3; ++i) {
        g.Click(MouseButton::Right, 5, 8);  // big on a safe cell: crossed out
    }
    EXPECT_FALSE(g.Field.GameOver);
    EXPECT_EQ(g.Field.MiniBombsLeft, 8);
    EXPECT_EQ(g.Field.MidBombsLeft, 0);
    EXPECT_EQ(g.Field.BigBombsLeft, 0);
    g.Click(MouseButton::Left, 8, 5);  // the big mine
    EXPECT_TRUE(g.Field.GameOver);
    EXPECT_TRUE(g.Screen.Counters.LoseImage.Visible);
    EXPECT_EQ(g.Screen.FieldPicture, g.Screen.FieldBitmap);
    return g.Screen.FieldPicture;
}

// The classic grey is drawn as it always was; a dark palette in the colours made legible.
TEST(Golden, LostGameMatchesTheStoredPicture) {
    const struct {
        SystemColours Colours;
        const char* Name;
    } table[] = {{ClassicColours(), "lost_game"}, {DarkerColours(), "lost_game_darker"}};
    for (const auto& [colours, name] : table) {
        SCOPED_TRACE(name);
        const QImage shown = LostGame(colours);
        const QString golden = QStringLiteral(KELVARO_GOLDEN_DIR "/%1.png").arg(name);
        const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
        // Only a picture that differs is written again.
        if (qEnvironmentVariableIsSet("KELVARO_UPDATE_GOLDEN")) {
            if (shown != expected) {
                ASSERT_TRUE(shown.save(golden));
                std::cout << "wrote " << golden.toStdString() << "\n";
            }
            continue;
        }
        ASSERT_FALSE(expected.isNull())
            << "missing " << golden.toStdString() << "; KELVARO_UPDATE_GOLDEN=1 writes it";
        if (shown != expected) {
            const QString actual = QStringLiteral(KELVARO_ACTUAL_DIR "/%1.actual.png").arg(name);
            shown.save(actual);
            ADD_FAILURE() << "the field differs from " << golden.toStdString()
                          << "; it was written to " << actual.toStdString();
        }
    }
}

}  // namespace
}  // namespace kelvaro::test
