// The main window on a high-density screen: pictures grow by whole device pixels, never blurred,
// and the mouse still finds its cells.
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

TEST(ScaledWindowTest, DrawsCrispAndMapsTheMouseToTheSameCells) {
    SettingsPlace settings;
    Window w;
    TMainForm& form = *w.Form;
    const qreal ratio = form.devicePixelRatioF();
    ASSERT_GT(ratio, 1.0) << "run with QT_SCALE_FACTOR above 1";

    w.Click(Qt::LeftButton, 5, 6);
    EXPECT_EQ(form.Field.StateGrid(5, 6), kOpened);
    // The last pixel of cell (4, 4) and the first of cell (5, 5), through the window.
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {},
                      form.FieldPicture->mapTo(&form, QPoint(79, 79)));
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {},
                      form.FieldPicture->mapTo(&form, QPoint(80, 80)));
    const auto marked = [&](int x, int y) { return form.Field.StateGrid(x, y) == kMini; };
    EXPECT_TRUE(marked(4, 4) || form.Field.StateGrid(4, 4) == kOpened);
    EXPECT_TRUE(marked(5, 5) || form.Field.StateGrid(5, 5) == kOpened);

    const QImage field = form.FieldPicture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(field, Blown(form.Screen->FieldPicture, ratio)) << "the field is not crisp";

    const PictureControl& digit = form.Screen->Counters.BigBombDigit1;
    const QRect box(digit.Left, digit.Top, digit.Picture.width(), digit.Picture.height());
    const QImage strip = form.Client->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(strip, Blown(digit.Picture, ratio)) << "a counter digit is not crisp";
}

}  // namespace
}  // namespace kelvaro::test
