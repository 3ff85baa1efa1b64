// The custom field size dialog.
#include "options_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>

#include "bevel.h"
#include "form_style.h"
#include "placement.h"

namespace kelvaro {

namespace {

constexpr int kLabelTop = 16;
constexpr int kLabelHeight = 13;
constexpr int kWidthLabelRight = 95;
constexpr int kHeightLabelRight = 207;

// A label sized to its text whose text stands on the bottom of its box.
QLabel* MakeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Sizes a label to its text and stands it with its left edge at left, its bottom at the bottom
// of the 13-pixel box at top.
void PlaceLeft(QLabel* label, int left) {
    label->adjustSize();
    label->move(left, kLabelTop + kLabelHeight - label->height());
}

// The same with the right edge fixed, so that a number keeps its end where it is.
void PlaceRight(QLabel* label, int right) {
    label->adjustSize();
    label->move(right - label->width(), kLabelTop + kLabelHeight - label->height());
}

// A size's scroll bar. Its arrow keys go the way its arrow buttons do, right and down adding,
// left and up taking away; the stock bar, with the inverted controls Qt gives it, takes them the
// other way round. While it has the focus it wears a frame in the highlight colour, as not every
// style marks a focused scroll bar.
class SizeScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down:
                triggerAction(SliderSingleStepAdd);
                break;
            case Qt::Key_Left:
            case Qt::Key_Up:
                triggerAction(SliderSingleStepSub);
                break;
            default:
                QScrollBar::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::Highlight));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
};

QScrollBar* MakeScrollBar(int minimum, int maximum, QRect place, QWidget* parent) {
    auto* bar = new SizeScrollBar(Qt::Horizontal, parent);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(1);  // a click in the track moves one step too
    bar->setGeometry(place);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

}  // namespace

TFormWithOptions::TFormWithOptions(Minefield& field, QWidget* parent)
    : QDialog(parent, kDialogFrame), Field(field) {
    setWindowTitle(QStringLiteral("Размер игрового поля"));
    setFont(FormFont());
    setFixedSize(296, 80);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(223, 12, 66, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setGeometry(223, 44, 66, 25);
    // Focused, either button takes Enter itself; anywhere else Enter presses OK.
    CancelBtn->setAutoDefault(true);
    Bevel1 = new Bevel(Bevel::Shape::Frame, this);
    Bevel1->setGeometry(8, 8, 209, 65);
    Label1 = MakeLabel(QStringLiteral("Ширина"), this);
    PlaceLeft(Label1, 16);
    Label2 = MakeLabel(QStringLiteral("Высота"), this);
    PlaceLeft(Label2, 128);
    WidthScrollBar = MakeScrollBar(kMinWidth, kMaxWidth, QRect(16, 40, 81, 17), this);
    HeightScrollBar = MakeScrollBar(kMinHeight, kMaxHeight, QRect(128, 40, 81, 17), this);
    // A screen reader names each bar after its label.
    WidthScrollBar->setAccessibleName(QStringLiteral("Ширина"));
    HeightScrollBar->setAccessibleName(QStringLiteral("Высота"));
    Label1->setBuddy(WidthScrollBar);
    Label2->setBuddy(HeightScrollBar);
    HeightLabel = MakeLabel(QString(), this);
    WidthLabel = MakeLabel(QString(), this);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, WidthScrollBar);
    setTabOrder(WidthScrollBar, HeightScrollBar);

    connect(OKBtn, &QPushButton::clicked, this, &TFormWithOptions::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormWithOptions::CancelBtnClick);
    connect(WidthScrollBar, &QScrollBar::valueChanged, this,
            &TFormWithOptions::WidthScrollBarChange);
    connect(HeightScrollBar, &QScrollBar::valueChanged, this,
            &TFormWithOptions::HeightScrollBarChange);
}

void TFormWithOptions::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(event);
}

void TFormWithOptions::FormShow() {
    if (FirstShowing) {
        FirstShowing = false;
        CentreOnScreen(*this);
    }
    WidthScrollBar->setValue(Field.CustomWidth);
    HeightScrollBar->setValue(Field.CustomHeight);
    // Set even when the bars did not move, so the numbers always match them.
    WidthScrollBarChange();
    HeightScrollBarChange();
    OptionsAccepted = false;
    OKBtn->setFocus();
}

void TFormWithOptions::WidthScrollBarChange() {
    WidthLabel->setText(QString::number(WidthScrollBar->value()));
    PlaceRight(WidthLabel, kWidthLabelRight);
}

void TFormWithOptions::HeightScrollBarChange() {
    HeightLabel->setText(QString::number(HeightScrollBar->value()));
    PlaceRight(HeightLabel, kHeightLabelRight);
}

void TFormWithOptions::OKBtnClick() {
    Field.CustomWidth = static_cast<std::uint8_t>(WidthScrollBar->value());
    Field.CustomHeight = static_cast<std::uint8_t>(HeightScrollBar->value());
    OptionsAccepted = true;
    accept();
}

void TFormWithOptions::CancelBtnClick() {
    reject();
}

}  // namespace kelvaro
