// The main window's client area below the menu, where the counters are painted.
#include "client_area.h"

#include <QPainter>

#include "field_picture.h"

namespace kelvaro {

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {}

void ClientArea::paintEvent(QPaintEvent* /*event*/) {
    if (Counters == nullptr) {
        return;
    }
    QPainter painter(this);
    for (const PictureControl* control :
         {&Counters->OriginalBigBomb, &Counters->BigBombDigit1, &Counters->BigBombDigit2,
          &Counters->OriginalMidBomb, &Counters->MidBombDigit1, &Counters->MidBombDigit2,
          &Counters->MiniBombDigit2, &Counters->MiniBombDigit1, &Counters->OriginalMiniBomb,
          &Counters->WinImage, &Counters->LoseImage}) {
        if (control->Visible) {
            DrawCrisp(painter, QPoint(control->Left, control->Top), control->Picture);
        }
    }
}

}  // namespace kelvaro
