// A bevel of the main window: a lowered box or a frame round the counters and the field.
#pragma once

#include <QWidget>

namespace kelvaro {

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

}  // namespace kelvaro
