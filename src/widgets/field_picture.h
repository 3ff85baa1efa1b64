// The field picture: the field's picture, its mouse and its keys.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "field_cursor.h"
#include "rules.h"

class QKeyEvent;

namespace kelvaro {

// Draws a picture with its top-left corner at a point given in logical pixels. At a device pixel
// ratio above 1 every pixel becomes a block of device pixels (nearest neighbour), never a blur.
void DrawCrisp(QPainter& painter, QPoint at, const QImage& picture);

// What the field picture tells of what happens to it, to whoever listens (the screen reader's
// layer). Each does nothing until overridden; none of them throws.
class FieldPictureListener {
public:
    virtual ~FieldPictureListener() = default;
    virtual void CursorMoved() {}     // the keyboard's cell is another one
    virtual void PictureChanged() {}  // the picture was handed anew
    virtual void NewGame() {}         // a new game of the field's size has begun
    virtual void FocusTaken() {}      // the field got the keyboard
    // A key acts on the cursor's cell, from its first click to its last; ActionEnds runs even
    // when a click's handler throws.
    virtual void ActionStarts() {}
    virtual void ActionEnds() noexcept {}
    // Whether a key belongs to the listener, not to the field (a screen reader's own keys).
    virtual bool KeepsKey(const QKeyEvent& /*event*/) { return false; }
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

    // Told what happens to the field; none while null. The owner clears it before the
    // listener goes.
    FieldPictureListener* Listener = nullptr;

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
    FieldPictureListener& Tell();

    QImage Shown;
    QImage Scaled;  // Shown at the last device pixel ratio above 1
    qint64 ScaledKey = 0;
    qreal ScaledRatio = 1;
};

}  // namespace kelvaro
