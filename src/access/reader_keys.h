// The keys a screen reader keeps for its own commands, left alone by the field while one runs.
#pragma once

#include <QObject>

class QKeyEvent;

namespace kelvaro {

// True for a key that belongs to a running screen reader: any key of the keypad (the desktop
// layout's flat review and "where am I"), and any key pressed while the reader's modifier is
// held. A reader answers its keys in a short while; one that is busy can let them through.
// Without a reader every key is the game's, even with the desktop's accessibility on for some
// other tool (an on-screen keyboard, say).
bool ScreenReaderKey(const QKeyEvent& event);

// Whether a screen reader's modifier is held: Insert (of either keyboard) in the desktop layout,
// Caps Lock in the laptop layout. Follows the keys of the whole application once installed.
// A busy reader may let the modifier's press through to the game and keep its release.
class ReaderModifier : public QObject {
public:
    // Starts following the keys, and whether a screen reader runs; once is enough, more does
    // nothing.
    static void Install();
    // Whether the key being handled is pressed with the modifier. On X11 the server is asked
    // whether the modifier is still down; elsewhere a press whose release never came holds back
    // one key only.
    static bool HoldsKey();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace kelvaro
