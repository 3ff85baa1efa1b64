// The field picture tells its listener what happened to it, and plays on with none.
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_screen.h"
#include "field_picture.h"

namespace kelvaro::test {
namespace {

// Writes down what it is told; keeps the keypad's keys for itself where told to.
class RecordingListener : public FieldPictureListener {
public:
    void CursorMoved() override { Heard.push_back("moved"); }
    void PictureChanged() override { Heard.push_back("picture"); }
    void NewGame() override { Heard.push_back("new game"); }
    void FocusTaken() override { Heard.push_back("focus"); }
    void ActionStarts() override { Heard.push_back("starts"); }
    void ActionEnds() noexcept override { Heard.push_back("ends"); }
    bool KeepsKey(const QKeyEvent& event) override {
        return KeepsKeypad && event.modifiers().testFlag(Qt::KeypadModifier);
    }

    std::vector<std::string> Heard;
    bool KeepsKeypad = false;
};

class FieldPictureTest : public ::testing::Test {
protected:
    FieldPictureTest() {
        LayField(Field, {"........", "........", "........", "........", "........", "........",
                         "........", ".......1"});
        Picture.Field = &Field;
        Picture.resize(Field.FieldWidth * kCellPixels, Field.FieldHeight * kCellPixels);
    }

    bool Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QKeyEvent press(QEvent::KeyPress, key, modifiers);
        return Picture.FieldKeyPress(press);
    }

    Minefield Field;
    FieldPictureWidget Picture{nullptr};
    RecordingListener Listener;
};

// A move, a key that clicks, a new picture and a new game, each told once and in order; a key
// that clicks is told around its clicks.
TEST_F(FieldPictureTest, TellsItsListenerWhatHappened) {
    Picture.Listener = &Listener;
    const QSignalSpy downs(&Picture, &FieldPictureWidget::MouseDown);
    EXPECT_TRUE(Key(Qt::Key_Right));
    EXPECT_TRUE(Key(Qt::Key_Space));
    EXPECT_EQ(downs.count(), 1) << "Space presses the left button at the cell";
    Picture.SetPicture(QImage(8 * kCellPixels, 8 * kCellPixels, QImage::Format_RGB32));
    Picture.NewGame();
    EXPECT_EQ(Listener.Heard,
              (std::vector<std::string>{"moved", "starts", "ends", "picture", "new game"}));
}

// A key that shows the cursor again tells its cell, though it stays where it was: the first key
// of a game, or Left in the first column after the mouse hid the cursor. A key that neither
// shows nor moves it tells nothing.
TEST_F(FieldPictureTest, AKeyThatShowsTheCursorAgainTellsItsCell) {
    Picture.Listener = &Listener;
    EXPECT_TRUE(Key(Qt::Key_Left));
    EXPECT_EQ(Listener.Heard, (std::vector<std::string>{"moved"})) << "the first key";
    Listener.Heard.clear();
    EXPECT_TRUE(Key(Qt::Key_Left));
    EXPECT_TRUE(Listener.Heard.empty()) << "a key that did not move the cursor told its cell";

    QTest::mousePress(&Picture, Qt::LeftButton, {}, QPoint(CellCentre(3), CellCentre(3)));
    QTest::mouseRelease(&Picture, Qt::LeftButton, {}, QPoint(CellCentre(3), CellCentre(3)));
    ASSERT_FALSE(Picture.Cursor.Shown) << "the mouse did not take over";
    Listener.Heard.clear();
    EXPECT_TRUE(Key(Qt::Key_Left));
    EXPECT_TRUE(Picture.Cursor.Shown);
    EXPECT_EQ(Picture.Cursor.X, 1);
    EXPECT_EQ(Listener.Heard, (std::vector<std::string>{"moved"}))
        << "the cursor came back with its cell untold";
}

// A key its listener keeps is none of the field's: it neither moves nor clicks.
TEST_F(FieldPictureTest, LeavesTheKeysItsListenerKeeps) {
    Picture.Listener = &Listener;
    Listener.KeepsKeypad = true;
    const QSignalSpy downs(&Picture, &FieldPictureWidget::MouseDown);
    EXPECT_FALSE(Key(Qt::Key_Right, Qt::KeypadModifier));
    EXPECT_FALSE(Key(Qt::Key_Space, Qt::KeypadModifier));
    EXPECT_EQ(Picture.Cursor.X, 1);
    EXPECT_EQ(downs.count(), 0);
    EXPECT_TRUE(Listener.Heard.empty());
    EXPECT_TRUE(Key(Qt::Key_Right)) << "the same key off the keypad is the field's";
}

// With no one listening, or its listener gone, the field plays on.
TEST_F(FieldPictureTest, PlaysOnWithNoListener) {
    const QSignalSpy downs(&Picture, &FieldPictureWidget::MouseDown);
    EXPECT_TRUE(Key(Qt::Key_Right));
    EXPECT_TRUE(Key(Qt::Key_Space));
    Picture.NewGame();
    EXPECT_EQ(Picture.Cursor.X, 2);
    EXPECT_EQ(downs.count(), 1);
}

}  // namespace
}  // namespace kelvaro::test
