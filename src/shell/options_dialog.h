// The custom field size dialog.
#pragma once

#include <QDialog>

#include "minefield.h"

class QLabel;
class QPushButton;
class QScrollBar;

namespace kelvaro {

class Bevel;

// Edits CustomWidth x CustomHeight with two scroll bars. Shown modally; OptionsAccepted tells the
// caller afterwards whether OK was pressed, in which case the field holds the chosen size.
class TFormWithOptions : public QDialog {
    Q_OBJECT
public:
    TFormWithOptions(Minefield& field, QWidget* parent);

    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();
    void WidthScrollBarChange();
    void HeightScrollBarChange();

    Minefield& Field;
    bool OptionsAccepted = false;  // the dialog was last left with OK

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    Bevel* Bevel1;
    QLabel* Label1;
    QLabel* Label2;
    QScrollBar* WidthScrollBar;
    QScrollBar* HeightScrollBar;
    QLabel* HeightLabel;
    QLabel* WidthLabel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FirstShowing = true;  // the first showing is centred on the screen
};

}  // namespace kelvaro
