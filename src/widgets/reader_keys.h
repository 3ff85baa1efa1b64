// The keys a screen reader keeps for its own commands, left alone by the field while one runs.
#pragma once

#include <QObject>

class QDBusConnection;
class QKeyEvent;

namespace kelvaro {

// True for a key that belongs to a running screen reader: any key of the keypad (the desktop
// layout's flat review and "where am I"), and any key pressed while the reader's modifier is
// held. A reader answers its keys in a short while; one that is busy can let them through.
// Without a reader every key is the game's, even with the desktop's accessibility on for some
// other tool (an on-screen keyboard, say).
bool ScreenReaderKey(const QKeyEvent& event);

// Whether a screen reader runs on the desktop: the ScreenReaderEnabled property of the
// accessibility bus (org.a11y.Bus at /org/a11y/bus, interface org.a11y.Status on the session
// bus), asked for once without waiting and followed as it changes. Without a session bus, or
// until the answer comes, no reader runs.
namespace ScreenReaderStatus {

bool Running();
// Sets the status as the bus would tell it; a test may too.
void SetRunning(bool running);
// Starts following the session bus; once is enough, more does nothing.
void FollowSessionBus();
// Follows the status on this bus from now on, in place of the one followed so far.
void Follow(const QDBusConnection& bus);

}  // namespace ScreenReaderStatus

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
