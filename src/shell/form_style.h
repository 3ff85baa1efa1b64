// Fonts of the game's windows: the desktop's UI font at the sizes the windows are laid out for.
#pragma once

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace kelvaro {

inline constexpr int kFormPointSize = 8;      // normal text of every window
inline constexpr int kHeadingPointSize = 10;  // bold headings and prompts

// The default UI font at a point size, bold or not.
inline QFont FormFont(int pointSize = kFormPointSize, bool bold = false) {
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace kelvaro
