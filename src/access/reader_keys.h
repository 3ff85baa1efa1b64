// The keys a screen reader keeps for its own commands, left alone by the field while one runs.
#pragma once

#include <QObject>

#include <cstdint>

class QKeyEvent;

namespace kelvaro {

// Whether a screen reader's modifier is held: Insert (of either keyboard) in the desktop layout,
// Caps Lock in the laptop layout. Follows the keys of the whole application while it lives; the
// main window owns one and hands it to whoever asks. A busy reader may let the modifier's press
// through to the game and keep its release.
class ReaderModifier : public QObject {
public:
    ReaderModifier();
    ~ReaderModifier() override;

    // Whether the key being handled is pressed with the modifier. On X11 the server is asked
    // whether the modifier is still down; elsewhere a press whose release never came holds back
    // one key only.
    bool HoldsKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Held = false;           // the modifier is down, as last seen
    std::uint32_t HeldCode = 0;  // its native key code as pressed (X11's keycode); 0 when unknown
};

// True for a key that belongs to a running screen reader: any key of the keypad (the desktop
// layout's flat review and "where am I"), and any key pressed while the reader's modifier is
// held. A reader answers its keys in a short while; one that is busy can let them through.
// Without a reader every key is the game's, even with the desktop's accessibility on for some
// other tool (an on-screen keyboard, say).
bool ScreenReaderKey(const QKeyEvent& event, ReaderModifier& modifier);

}  // namespace kelvaro
