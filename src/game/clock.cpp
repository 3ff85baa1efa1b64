// The game clock: tenths of a second counted from the first action, whole seconds in the caption.
#include <string>

#include "rules.h"

namespace kelvaro {

void Rules::TimerEvent() {
    if (Field.GameOver) {
        return;
    }
    ++Field.GameTime;
    PrintTime();
}

void Rules::PrintTime() {
    if (Field.GameTime % 10 == 0) {
        Screen.SetCaption("Время: " + std::to_string(Field.GameTime / 10));
    }
}

void Rules::FormMinimize() {
    Screen.StopTimer();
}

void Rules::FormRestore() {
    if (Field.GameStarted && !Field.GameOver) {
        ++Field.GameTime;  // no caption update: that second's number is skipped
        Screen.StartTimer();
    }
}

void Rules::FormKeyDown(int key) {
    if (key == kEscapeKey) {
        Screen.MinimiseApplication();
    }
}

}  // namespace kelvaro
