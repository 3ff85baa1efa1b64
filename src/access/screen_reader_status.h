// Whether a screen reader runs on the desktop, as its accessibility bus tells.
#pragma once

class QDBusConnection;

namespace kelvaro {

// Whether a screen reader runs on the desktop: the ScreenReaderEnabled property of the
// accessibility bus (org.a11y.Bus at /org/a11y/bus, interface org.a11y.Status on the session
// bus), asked for once without waiting and followed as it changes. Without a session bus, or
// until the answer comes, no reader runs.
namespace ScreenReaderStatus {

bool Running();
// Whether the bus has told yet, or was found unable to: at the start the game may take the
// keyboard before the answer comes.
bool Known();
// Sets the status as the bus would tell it; a test may too.
void SetRunning(bool running);
// Back to not knowing, as before the bus answers; for tests.
void Forget();
// Starts following the session bus; once is enough, more does nothing.
void FollowSessionBus();
// Follows the status on this bus from now on, in place of the one followed so far.
void Follow(const QDBusConnection& bus);

}  // namespace ScreenReaderStatus

}  // namespace kelvaro
