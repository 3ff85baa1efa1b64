// The counters and the result as named objects over the counter strip, for a screen reader.
#pragma once

#include <QLabel>
#include <QString>

#include "counter_strip.h"
#include "minefield.h"

namespace kelvaro {

// Named objects over the counter strip: the three counters with their values, and the result
// once the game ends. They paint nothing.
class CounterTexts {
public:
    explicit CounterTexts(QWidget* parent);

    // Follows the strip: names, places and visibility; a new game's strip takes the result away.
    void Update(const Minefield& field, const CounterStrip& strip);
    // The game ended: the result, a notification that a screen reader speaks as it shows, with
    // what else is to be told with it as its description.
    void ShowResult(bool won, const QString& description);

    QLabel* Big;
    QLabel* Mid;
    QLabel* Mini;
    QLabel* Result;
};

}  // namespace kelvaro
