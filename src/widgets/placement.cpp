// Placing windows over the main window and on the screen.
#include "placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kelvaro {

QPoint CenteredOver(const QRect& main, const QSize& form) {
    // C++ division truncates toward zero, as the placement wants.
    const int t = main.top() + (main.height() - form.height()) / 2;
    const int left = main.left() + (main.width() - form.width()) / 2;
    const int top = t < main.top() + 10 ? main.top() + 20 : t;
    return {left, top};
}

void CenterOverMainForm(QWidget& form, const QWidget& mainForm) {
    // A window never shown has no frame yet; it will get one like the main window's.
    const QSize outer = form.frameGeometry() != form.geometry()
                            ? form.frameGeometry().size()
                            : form.size() + (mainForm.frameGeometry().size() - mainForm.size());
    form.move(CenteredOver(mainForm.frameGeometry(), outer));
}

QPoint CentredOnScreen(const QRect& screen, const QSize& window) {
    return {screen.left() + std::max(0, (screen.width() - window.width()) / 2),
            screen.top() + std::max(0, (screen.height() - window.height()) / 2)};
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    window.move(CentredOnScreen(screen->geometry(), window.frameGeometry().size()));
}

}  // namespace kelvaro
