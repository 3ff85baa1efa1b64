// Fonts of the game's windows: the desktop's UI font at the sizes the windows are laid out for.
#pragma once

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace kelvaro {

inline constexpr int kFormPointSize = 8;      // normal text of every window
inline constexpr int kHeadingPointSize = 10;  // bold headings and prompts

// The frames of the game's windows: a dialog with only a close box, and a window that can also be
// minimised. Neither can be maximised.
inline constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;
inline constexpr Qt::WindowFlags kMinimisableFrame =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The default UI font at a point size, bold or not.
inline QFont FormFont(int pointSize = kFormPointSize, bool bold = false) {
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace kelvaro
