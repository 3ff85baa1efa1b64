// The game's own count of being minimised from Esc, where the window system tells nothing of it.
#include "esc_minimise.h"

namespace kelvaro {

bool EscMinimise::Leave() {
    if (IsAway) {
        return false;
    }
    IsAway = true;
    WentInactive = false;
    return true;
}

bool EscMinimise::ActivationChanged(bool active) {
    if (!IsAway) {
        return false;
    }
    if (!active) {
        WentInactive = true;
        return false;
    }
    return WentInactive && Back();
}

bool EscMinimise::Input() {
    return IsAway && Back();
}

bool EscMinimise::TakenOff() {
    const bool leaves = !IsAway;
    IsAway = true;
    WentInactive = true;  // as good as inactive: the next activation is the return
    return leaves;
}

bool EscMinimise::PutBack() {
    return IsAway && Back();
}

bool EscMinimise::Back() {
    IsAway = false;
    WentInactive = false;
    return true;
}

}  // namespace kelvaro
