// What the field tells a screen reader through its own listener, whoever made its interfaces.
#include <QAccessible>
#include <QKeyEvent>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <vector>

#include "accessible_factory.h"
#include "fake_screen.h"
#include "field_announcer.h"
#include "field_picture.h"
#include "reader_keys.h"
#include "screen_reader_status.h"

namespace kelvaro::test {
namespace {

std::vector<QAccessible::Event>& Told() {
    static std::vector<QAccessible::Event> told;
    return told;
}

void Record(QAccessibleEvent* event) {
    Told().push_back(event->type());
}

// A field picture of its own, on a novice field, with a screen reader listening.
class AnnouncerTest : public ::testing::Test {
protected:
    AnnouncerTest() {
        QAccessible::installUpdateHandler(Record);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        ScreenReaderStatus::SetRunning(false);
        LayField(Field, {"........", "........", "........", "........", "........", "........",
                         "........", ".......1"});
        Picture.Field = &Field;
        Picture.Listener = &Announcer;
        Picture.resize(Field.FieldWidth * kCellPixels, Field.FieldHeight * kCellPixels);
        Picture.show();
        Told().clear();
    }
    ~AnnouncerTest() override {
        Picture.Listener = nullptr;
        QAccessible::installUpdateHandler(nullptr);
    }

    void Key(Qt::Key key) {
        const QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        Picture.FieldKeyPress(press);
    }
    int Focuses() const {
        int count = 0;
        for (const QAccessible::Event type : Told()) {
            count += type == QAccessible::Focus ? 1 : 0;
        }
        return count;
    }

    Minefield Field;
    FieldPictureWidget Picture{nullptr};
    TimeSource Time;
    ReaderModifier Modifier;
    FieldAnnouncer Announcer{Picture, Time, Modifier};
};

// Where the game's interfaces are not the field's (made before they were installed, or another
// kind in their place), the announcer tells nothing and goes on without harm.
TEST_F(AnnouncerTest, AFieldWithAnotherInterfaceIsLeftUntold) {
    ASSERT_EQ(QAccessible::queryAccessibleInterface(&Picture)->tableInterface(), nullptr);
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    Picture.SetPicture(QImage(8 * kCellPixels, 8 * kCellPixels, QImage::Format_RGB32));
    Picture.NewGame();
    EXPECT_EQ(Focuses(), 0);
}

// With the game's interfaces the same listener tells the keyboard's cell as it moves.
TEST_F(AnnouncerTest, TheFieldsOwnTableIsTold) {
    // The widget's interface made so far is dropped, so the game's own is made in its place.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&Picture)));
    InstallAccessibility();
    ASSERT_NE(QAccessible::queryAccessibleInterface(&Picture)->tableInterface(), nullptr);
    Key(Qt::Key_Right);
    EXPECT_EQ(Focuses(), 1);
}

}  // namespace
}  // namespace kelvaro::test
