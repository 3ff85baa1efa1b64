// The time the game's waits and its clock go by, and ticks of a period by it.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kelvaro {

// The time that the game's waits and its clock read, and the word that it went by. Whoever waits
// on it keeps a timer of its own only to wake at its next deadline, and does then what Now says
// is due: a timer that goes off early or late decides nothing. A test hands in a clock of its own
// and, after moving it on, calls TimeGoesBy; standing still, that clock lets nothing come due.
class TimeSource : public QObject {
    Q_OBJECT
public:
    TimeSource();

    // The time, from any fixed start: the steady clock's, or a test's own.
    std::function<std::chrono::milliseconds()> Now;
    // Tells everyone waiting on this time to look at it again.
    void TimeGoesBy();

signals:
    void WentBy();
};

// Sets timer to go off when the time reads at; at once where that has come.
void WakeAt(QTimer& timer, const TimeSource& time, std::chrono::milliseconds at);

// Ticks every period of the time, as a periodic precise timer does: the first one period after
// Start, each next one period after the one before, one tick at each wake at most. Where the
// event loop was held up past a tick, the next one comes a period after the late one: the ticks
// received are counted, not the time that went by.
class Ticks : public QObject {
public:
    Ticks(TimeSource& time, std::chrono::milliseconds period, std::function<void()> tick,
          QObject* parent = nullptr);

    void Start();  // anew from now, when running already
    void Stop();
    // Ticks where a tick is due, while running.
    void TimeGoesBy();

    // Set to wake at the next tick: active exactly while the ticks run. A child of the ticks.
    QTimer* const Timer;

private:
    void Woken();

    TimeSource& Time;
    const std::chrono::milliseconds Period;
    std::function<void()> Tick;
    std::chrono::milliseconds NextTick{0};  // by Time, while running
};

}  // namespace kelvaro
