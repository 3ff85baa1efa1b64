// The main window's client area below the menu, where the counters are painted.
#pragma once

#include <QWidget>

#include "counter_strip.h"

namespace kelvaro {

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
