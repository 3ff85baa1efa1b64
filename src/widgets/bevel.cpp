// A bevel of the main window: a lowered box or a frame round the counters and the field.
#include "bevel.h"

#include <QPainter>

namespace kelvaro {

Bevel::Bevel(Shape shape, QWidget* parent) : QWidget(parent), BevelShape(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    // One box of 1-pixel edges: top and left in one colour, bottom and right in the other.
    auto box = [&](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        painter.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
        painter.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
        painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
        painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
    };
    if (BevelShape == Shape::LoweredBox) {
        box(QRect(0, 0, w, h), dark, light);
    } else {
        box(QRect(1, 1, w - 1, h - 1), light, light);
        box(QRect(0, 0, w - 1, h - 1), dark, dark);
    }
}

}  // namespace kelvaro
