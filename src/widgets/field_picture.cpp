// The field picture: the field's picture, its mouse and its keys.
#include "field_picture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScopeGuard>

#include <cmath>
#include <optional>
#include <vector>

namespace kelvaro {

namespace {

std::optional<MouseButton> ButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

HeldButtons HeldOf(Qt::MouseButtons buttons) {
    return {buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton)};
}

// The field pixel under the mouse. At a device pixel ratio above 1 a device pixel may lie
// inside a logical pixel; the widget's own position is rounded to whole logical pixels, which
// would hand the last device pixel of a cell to the next cell. The position in the window keeps
// the fraction, so it is taken from there, and a pixel is the one the point lies in. The window
// is the native one the event came through: the top-level window, or a parent of the field's
// that has a native window of its own.
QPoint FieldPixel(const QWidget& widget, const QMouseEvent& event) {
    const QWidget* native = widget.nativeParentWidget();
    const QWidget& origin = native != nullptr ? *native : *widget.window();
    const QPointF p = event.scenePosition() - QPointF(widget.mapTo(&origin, QPoint(0, 0)));
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

QImage ScaledCrisp(const QImage& picture, qreal ratio) {
    QImage scaled = picture.scaled(static_cast<int>(std::lround(picture.width() * ratio)),
                                   static_cast<int>(std::lround(picture.height() * ratio)),
                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

}  // namespace

void DrawCrisp(QPainter& painter, QPoint at, const QImage& picture) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (ratio == 1.0 || picture.isNull()) {
        painter.drawImage(at, picture);
        return;
    }
    painter.drawImage(at, ScaledCrisp(picture, ratio));
}

FieldPictureListener& FieldPictureWidget::Tell() {
    static FieldPictureListener nobody;
    return Listener != nullptr ? *Listener : nobody;
}

FieldPictureWidget::FieldPictureWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void FieldPictureWidget::SetPicture(const QImage& picture) {
    Shown = picture;
    update();
    Tell().PictureChanged();
}

void FieldPictureWidget::NewGame() {
    if (Field != nullptr) {
        Cursor.Clamp(Field->FieldWidth, Field->FieldHeight);
    }
    update();
    Tell().NewGame();
    setFocus(Qt::OtherFocusReason);
}

bool FieldPictureWidget::FieldKeyPress(const QKeyEvent& event) {
    const auto command = FieldCommandOf(event);
    if (Field == nullptr || !command || Tell().KeepsKey(event)) {
        return false;
    }
    const FieldCursor before = Cursor;
    Cursor.Shown = true;
    Cursor.Move(*command, Field->FieldWidth, Field->FieldHeight);
    update();
    if (!before.Shown || before.X != Cursor.X || before.Y != Cursor.Y) {
        Tell().CursorMoved();
    }
    // A held mouse button does not repeat, so neither does a held key that clicks.
    if (event.isAutoRepeat()) {
        return true;
    }
    const int X = CellCentre(Cursor.X);
    const int Y = CellCentre(Cursor.Y);
    const std::vector<MouseStep> steps =
        MouseStepsFor(*command, Field->StateGrid(Cursor.X, Cursor.Y));
    if (steps.empty()) {
        return true;
    }
    Tell().ActionStarts();
    // Ended even when a click's handler throws: the field would stay silent to a screen reader.
    // It runs while that exception unwinds, so nothing may leave it: ActionEnds throws nothing.
    const auto ends = qScopeGuard([this]() noexcept { Tell().ActionEnds(); });
    for (const MouseStep& step : steps) {
        if (step.Press) {
            emit MouseDown(step.Button, step.Held, X, Y);
        } else {
            emit MouseUp(step.Button, step.Held, X, Y);
        }
    }
    return true;
}

void FieldPictureWidget::keyPressEvent(QKeyEvent* event) {
    if (!FieldKeyPress(*event)) {
        QWidget::keyPressEvent(event);
    }
}

void FieldPictureWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    Tell().FocusTaken();
}

void FieldPictureWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (ratio == 1.0 || Shown.isNull()) {
        painter.drawImage(QPoint(0, 0), Shown);
    } else {
        if (Scaled.isNull() || ScaledKey != Shown.cacheKey() || ScaledRatio != ratio) {
            Scaled = ScaledCrisp(Shown, ratio);
            ScaledKey = Shown.cacheKey();
            ScaledRatio = ratio;
        }
        painter.drawImage(QPoint(0, 0), Scaled);
    }
    // The cursor goes over the picture on the screen only; the surface never sees it.
    if (Cursor.Shown && Field != nullptr && Field->InField(Cursor.X, Cursor.Y)) {
        PaintFieldCursor(painter, Cursor.X, Cursor.Y, palette());
    }
}

void FieldPictureWidget::mousePressEvent(QMouseEvent* event) {
    if (Cursor.Shown) {
        Cursor.Shown = false;  // the mouse took over
        update();
    }
    if (const auto button = ButtonOf(event->button())) {
        const QPoint p = FieldPixel(*this, *event);
        emit MouseDown(*button, HeldOf(event->buttons()), p.x(), p.y());
    }
}

// A quick second press arrives as a double click; to the game it is a press like any other.
void FieldPictureWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void FieldPictureWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (const auto button = ButtonOf(event->button())) {
        const QPoint p = FieldPixel(*this, *event);
        emit MouseUp(*button, HeldOf(event->buttons()), p.x(), p.y());
    }
}

}  // namespace kelvaro
