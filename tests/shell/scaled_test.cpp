// The main window at a high device pixel ratio: crisp pictures, the mouse on the right cells.
#include <QSignalSpy>

#include "shell_support.h"

namespace kelvaro::test {
namespace {

// The picture as the screen should show it: each pixel a block of device pixels.
QImage Blown(const QImage& picture, qreal ratio) {
    return picture
        .scaled(qRound(picture.width() * ratio), qRound(picture.height() * ratio),
                Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Mines around cell (5, 6), so that opening it opens nothing else.
const std::vector<std::string> kAroundFiveSix = {
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "...1.1..",  //
    "...1.1..",  //
    "...111..",  //
    "........",
};

TEST(ScaledWindowTest, DrawsCrispAndMapsTheMouseToTheSameCells) {
    SettingsPlace settings;
    Window w;
    TMainForm& form = *w.Form;
    const qreal ratio = form.devicePixelRatioF();
    ASSERT_GT(ratio, 1.0) << "run with QT_SCALE_FACTOR above 1";

    LayMines(form, kAroundFiveSix);
    w.Click(Qt::LeftButton, 5, 6);
    EXPECT_EQ(form.Field.StateGrid(5, 6), kOpened);
    EXPECT_EQ(form.Field.StateGrid(5, 5), kClosed);
    EXPECT_EQ(form.Field.StateGrid(5, 7), kClosed);

    const QImage field = form.FieldPicture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(field, Blown(form.Screen->FieldPicture, ratio)) << "the field is not crisp";

    const PictureControl& digit = form.Screen->Counters.BigBombDigit1;
    const QRect box(digit.Left, digit.Top, digit.Picture.width(), digit.Picture.height());
    const QImage strip = form.Client->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(strip, Blown(digit.Picture, ratio)) << "a counter digit is not crisp";
}

// A device pixel inside the last logical pixel of a cell belongs to that cell, although Qt hands
// the widget a position rounded to the next logical pixel.
TEST(ScaledWindowTest, TheLastDevicePixelOfACellStaysInIt) {
    SettingsPlace settings;
    Window w;
    FieldPictureWidget& picture = *w.Form->FieldPicture;
    const QPointF origin(picture.mapTo(w.Form.get(), QPoint(0, 0)));
    QSignalSpy downs(&picture, &FieldPictureWidget::MouseDown);
    const qreal device = 1.0 / w.Form->devicePixelRatioF();
    for (const qreal at : {19.0, 20.0 - device, 20.0, 39.0 + 0.5}) {
        const QPointF inField(at, at);
        QMouseEvent press(QEvent::MouseButtonPress, inField.toPoint(), origin + inField,
                          origin + inField, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&picture, &press);
    }
    ASSERT_EQ(downs.count(), 4);
    const int expected[] = {19, 19, 20, 39};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(downs.at(i).at(2).toInt(), expected[i]) << "press " << i;
        EXPECT_EQ(downs.at(i).at(3).toInt(), expected[i]) << "press " << i;
    }
}

// A release in the device pixel just left of the field, or just above it, is outside the field and
// opens nothing, though it lies less than a logical pixel away from cell (1, 1).
TEST(ScaledWindowTest, TheDevicePixelJustOutsideTheFieldIsOutsideIt) {
    SettingsPlace settings;
    Window w;
    TMainForm& form = *w.Form;
    LayMines(form, kAroundFiveSix);
    w.Click(Qt::LeftButton, 5, 6);  // the game under way, the first click's move spent
    ASSERT_EQ(form.Field.StateGrid(1, 1), kClosed);
    FieldPictureWidget& picture = *form.FieldPicture;
    const QPointF origin(picture.mapTo(&form, QPoint(0, 0)));
    const qreal device = 1.0 / form.devicePixelRatioF();
    QSignalSpy ups(&picture, &FieldPictureWidget::MouseUp);
    for (const QPointF outside : {QPointF(-device, 10), QPointF(10, -device)}) {
        const QPointF inside(10, 10);
        QMouseEvent press(QEvent::MouseButtonPress, inside, origin + inside, origin + inside,
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&picture, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, origin + outside, origin + outside,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&picture, &release);
    }
    ASSERT_EQ(ups.count(), 2);
    EXPECT_EQ(ups.at(0).at(2).toInt(), -1) << "the release left of the field";
    EXPECT_EQ(ups.at(1).at(3).toInt(), -1) << "the release above the field";
    EXPECT_EQ(form.Field.StateGrid(1, 1), kClosed) << "a release outside the field opened a cell";
}

// The keyboard's cursor is whole device pixels of its two colours over the crisp picture, and
// nothing of it leaves its cell.
TEST(ScaledWindowTest, TheCursorIsCrisp) {
    SettingsPlace settings;
    Window w;
    TMainForm& form = *w.Form;
    const qreal ratio = form.devicePixelRatioF();
    w.Activate();
    QTest::keyClick(w.Handle(), Qt::Key_Right);
    QTest::keyClick(w.Handle(), Qt::Key_Down);
    ASSERT_TRUE(form.FieldPicture->Cursor.Shown);
    const QRgb highlight = form.FieldPicture->palette().color(QPalette::Highlight).rgb();
    const QRgb inner = form.FieldPicture->palette().color(QPalette::HighlightedText).rgb();
    const QImage field = form.FieldPicture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage blown = Blown(form.Screen->FieldPicture, ratio);
    ASSERT_EQ(field.size(), blown.size());
    const QRect cell(qRound(20 * ratio), qRound(20 * ratio), qRound(20 * ratio),
                     qRound(20 * ratio));
    int highlights = 0;
    int inners = 0;
    for (int y = 0; y < field.height(); ++y) {
        for (int x = 0; x < field.width(); ++x) {
            const QRgb p = field.pixel(x, y);
            if (p == blown.pixel(x, y)) {
                continue;
            }
            ASSERT_TRUE(cell.contains(x, y)) << "the cursor spilt to " << x << "," << y;
            ASSERT_TRUE(p == highlight || p == inner) << "a blended pixel at " << x << "," << y;
            highlights += p == highlight;
            inners += p == inner;
        }
    }
    EXPECT_GT(highlights, 0);
    EXPECT_GT(inners, 0);
}

}  // namespace
}  // namespace kelvaro::test
