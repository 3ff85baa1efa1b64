// The main window's picture controls and bevels, drawn crisp at any device pixel ratio.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "counter_strip.h"
#include "field_announcer.h"
#include "field_cursor.h"
#include "rules.h"

namespace kelvaro {

// Draws a picture with its top-left corner at a point given in logical pixels. At a device pixel
// ratio above 1 every pixel becomes a block of device pixels (nearest neighbour), never a blur.
void DrawCrisp(QPainter& painter, QPoint at, const QImage& picture);

// A bevel: a lowered box (dark top and left edge, light bottom and right) or a frame (a lowered
// box with a raised box one pixel inside it). Paints only its edges, in the palette's colours.
class Bevel : public QWidget {
public:
    enum class Shape { LoweredBox, Frame };
    Bevel(Shape shape, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape BevelShape;
};

// The field picture: shows the picture it was last handed and reports presses and releases with
// the button, the buttons still held and the position in field pixels (which may lie outside the
// picture: a press keeps the mouse until every button is up).
// It also takes the keys of the field: a cursor drawn over the picture, never into it, marks the
// keyboard's cell, and each key that acts there is reported as the presses and releases a mouse
// player would make at the cell's centre.
class FieldPictureWidget : public QWidget {
    Q_OBJECT
public:
    explicit FieldPictureWidget(QWidget* parent);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return Shown; }

    // A new game of the field's size has begun: the cursor stays where it was, inside the field,
    // and the field takes the keyboard.
    void NewGame();
    // Carries out a field key; false when the key is none of the field's.
    bool FieldKeyPress(const QKeyEvent& event);

    const Minefield* Field = nullptr;  // the field in play, read to place the cursor
    FieldCursor Cursor;

    // What the field tells a screen reader; the rules tell it what each action did.
    FieldAnnouncer& Announcer() { return Told; }
    const FieldAnnouncer& Announcer() const { return Told; }

signals:
    void MouseDown(MouseButton button, HeldButtons held, int X, int Y);
    void MouseUp(MouseButton button, HeldButtons held, int X, int Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    FieldAnnouncer Told{*this};
    QImage Shown;
    QImage Scaled;  // Shown at the last device pixel ratio above 1
    qint64 ScaledKey = 0;
    qreal ScaledRatio = 1;
};

// The main window's client area below the menu: paints the counter strip's visible pictures at
// their places; the bevels and the field picture are its children.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* parent);

    const CounterStrip* Counters = nullptr;  // the strip to paint, once the window has one

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvaro
