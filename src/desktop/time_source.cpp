// The time the game's waits and its clock go by, and ticks of a period by it.
#include "time_source.h"

#include <algorithm>
#include <utility>

namespace kelvaro {

TimeSource::TimeSource() {
    Now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

void TimeSource::TimeGoesBy() {
    emit WentBy();
}

void WakeAt(QTimer& timer, const TimeSource& time, std::chrono::milliseconds at) {
    timer.start(std::max(at - time.Now(), std::chrono::milliseconds(0)));
}

Ticks::Ticks(TimeSource& time, std::chrono::milliseconds period, std::function<void()> tick,
             QObject* parent)
    : QObject(parent), Timer(new QTimer(this)), Time(time), Period(period), Tick(std::move(tick)) {
    Timer->setSingleShot(true);
    Timer->setTimerType(Qt::PreciseTimer);
    connect(Timer, &QTimer::timeout, this, &Ticks::Woken);
    connect(&Time, &TimeSource::WentBy, this, &Ticks::TimeGoesBy);
}

void Ticks::Start() {
    NextTick = Time.Now() + Period;
    WakeAt(*Timer, Time, NextTick);
}

void Ticks::Stop() {
    Timer->stop();
}

void Ticks::TimeGoesBy() {
    if (Timer->isActive()) {
        Woken();
    }
}

// The timer is set again before the tick, so that the ticks run while it is handled.
void Ticks::Woken() {
    const std::chrono::milliseconds now = Time.Now();
    if (now < NextTick) {
        WakeAt(*Timer, Time, NextTick);
        return;
    }
    NextTick += Period;
    if (NextTick < now) {
        NextTick = now + Period;
    }
    WakeAt(*Timer, Time, NextTick);
    Tick();
}

}  // namespace kelvaro
