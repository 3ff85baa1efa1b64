// The game's accessible interfaces made for its widgets, and roles for widgets that need them.
#pragma once

#include <QAccessible>

class QWidget;

namespace kelvaro {

// Installs the game's accessible interfaces and starts following whether a screen reader runs;
// once is enough, more does nothing.
void InstallAccessibility();

// Asks for a role for a widget whose own class would report another one (a top-level plain
// widget is otherwise a filler, a label acting as a link static text). Call it before anything
// asks for the widget's interface: a change of its name or title already does. A widget given
// QAccessible::Link is pressed through its Clicked() signal.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

// Keeps the changes of a widget's name from being told: a screen reader reads the name when the
// player asks for it, and speaks no change of it by itself. The main window's caption, the
// clock's seconds, is such a name. Works once InstallAccessibility has run.
void KeepNameChangesQuiet(QWidget& widget);

}  // namespace kelvaro
