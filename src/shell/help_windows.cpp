// The rules window and the About window.
#include "help_windows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOption>
#include <QStylePainter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

#include "about_config.h"
#include "accessible_factory.h"
#include "bevel.h"
#include "form_style.h"

namespace kelvaro {

// Every paragraph begins with five spaces; the lines keep their trailing spaces.
const char* const kRulesText =
    "     Игровое поле состоит из трех счетчиков мин и \n"
    "минного поля.\n"
    "     Чтобы открыть клетку минного поля, нажмите на \n"
    "левую кнопку мыши. Если она содержит мину, то вы \n"
    "проиграли. В противном случае в клетке появится \n"
    "цифра, которая указывает суммарную мощность \n"
    "всех мин, находящихся в восьми смежных ячейках.\n"
    "     Самая маленькая мина имеет единичную \n"
    "мощность, мина средних размеров эквивалентна \n"
    "двум маленьким минам, а большая мина - трем \n"
    "маленьким.\n"
    "     Чтобы пометить клетку, в которой по вашему \n"
    "мнению находится мина, нажмите правую кнопку \n"
    "мыши. Повторное нажатие правой кнопки на этой же \n"
    "клетке приведет к тому, что клетка будет помечена  \n"
    "как содержащая мину средних размеров...\n"
    "     После того как все мины, смежные с клеткой, \n"
    "содержащей номер, будут найдены, укажите на эту \n"
    "клетку и нажмите среднюю или одновременно левую \n"
    "и правую кнопки мыши, чтобы вскрыть все \n"
    "оставшиеся невскрытыми смежные клетки.\n"
    "     Цель игры состоит в том, чтобы правильно найти \n"
    "все мины на минном поле, не вскрыв ни одну из них.\n";

const char* const NoticeText = KELVARO_NOTICE_TEXT;
const char* const WebPageAddress = KELVARO_WEB_PAGE_ADDRESS;
const char* const MailAddress = KELVARO_MAIL_ADDRESS;

namespace {

// A label sized to its text with its left edge at (left, top), showing the text as it is.
QLabel* PlacedLabel(const QString& text, QWidget* parent, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The rounded, informal face of the title where one is installed, else the default face.
QFont TitleFont() {
    QFont font = FormFont(12);
    font.setFamilies({QStringLiteral("Comic Neue"), QStringLiteral("Comic Sans MS"),
                      QApplication::font().family()});
    return font;
}

// The text box's font: the window's own, made smaller only as far as it takes for every line of
// the rules to fit the box's width and all of them its height, so that no line wraps in the
// middle and none is cut off. The lines were measured for a narrower face than most desktops'.
QFont FittedFont(const QPlainTextEdit& box, const QStringList& lines) {
    QFont font = box.font();
    const qreal margin = box.document()->documentMargin();
    const int frame = box.frameWidth();
    const qreal width = box.width() - 2 * frame - 2 * margin - 2;
    const qreal height = box.height() - 2 * frame - 2 * margin;
    for (qreal size = font.pointSizeF(); size >= 5.0; size -= 0.25) {
        font.setPointSizeF(size);
        const QFontMetricsF metrics(font);
        qreal widest = 0;
        for (const QString& line : lines) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        if (widest <= width && metrics.lineSpacing() * lines.size() <= height) {
            break;
        }
    }
    return font;
}

// Keeps a link inside the panel: a long address moves left, but not over its caption, and what
// still does not fit is elided (the click opens the whole address all the same).
void KeepInside(QLabel& link, const QLabel& caption, int panelWidth) {
    constexpr int kMargin = 4;
    const int right = panelWidth - kMargin;
    const int leftmost = caption.geometry().right() + 1 + kMargin;
    if (link.geometry().right() < right) {
        return;
    }
    link.move(std::max(leftmost, right - link.width()), link.y());
    if (link.geometry().right() >= right) {
        const int room = right - link.x();
        link.setToolTip(LiteralToolTip(link.text()));  // the whole address
        link.setText(link.fontMetrics().elidedText(link.text(), Qt::ElideMiddle, room));
        link.adjustSize();
    }
}

}  // namespace

// A tooltip takes its text for markup only where it looks like markup (Qt::mightBeRichText). Text
// that doesn't goes as it is: escaped, its "&" would show as "&amp;". Text that does goes
// escaped, in a paragraph that keeps it on one line.
QString LiteralToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

TGameRules::TGameRules(QWidget* parent) : QWidget(parent, kMinimisableFrame) {
    SetAccessibleRole(*this, QAccessible::Window);  // a window of its own, not a filler
    setWindowTitle(QStringLiteral("Правила игры"));
    setFont(FormFont());
    setFixedSize(296, 323);
    Bevel1 = new Bevel(Bevel::Shape::LoweredBox, this);
    Bevel1->setGeometry(1, 1, 295, 322);
    HelpText = new QPlainTextEdit(this);
    HelpText->setGeometry(8, 8, 281, 307);
    HelpText->setReadOnly(true);
    HelpText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    HelpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HelpText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HelpText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    HelpText->document()->setDocumentMargin(2);
    const QString rules = QString::fromUtf8(kRulesText);
    HelpText->setFont(FittedFont(*HelpText, rules.split(QLatin1Char('\n'), Qt::SkipEmptyParts)));
    HelpText->setPlainText(rules);
    HelpText->installEventFilter(this);
}

bool TGameRules::HelpTextKeyDown(int key) {
    if (key != Qt::Key_Escape) {
        return false;
    }
    close();
    return true;
}

bool TGameRules::eventFilter(QObject* watched, QEvent* event) {
    if (watched == HelpText && event->type() == QEvent::KeyPress) {
        return HelpTextKeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    return QWidget::eventFilter(watched, event);
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    // Reachable with Tab and pressed with Enter or Space, a link to a screen reader too.
    setFocusPolicy(Qt::StrongFocus);
    SetAccessibleRole(*this, QAccessible::Link);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    QFont font = FormFont();
    font.setUnderline(true);
    setFont(font);
    SetInk(qRgb(0, 0, 255));
}

void LinkLabel::SetInk(QRgb ink) {
    QPalette inked = palette();
    inked.setColor(QPalette::WindowText, QColor::fromRgb(ink));
    setPalette(inked);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

TAbout::TAbout(QWidget* parent) : QDialog(parent, kDialogFrame) {
    setWindowTitle(QStringLiteral("О программе"));
    setFont(FormFont());
    setFixedSize(268, 140);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(2, 2, 265, 137);
    Panel1 = panel;

    Label1 = PlacedLabel(QStringLiteral("KELVARO"), Panel1, 80, 5);
    Label1->setFont(TitleFont());
    Label1->adjustSize();
    Label2 = PlacedLabel(QString::fromUtf8(NoticeText), Panel1, 56, 48);
    Label4 = PlacedLabel(QStringLiteral("Version 1.51 Rus"), Panel1, 96, 28);
    OkButton = new QPushButton(QStringLiteral("OK"), Panel1);
    OkButton->setGeometry(160, 104, 91, 25);
    OkButton->setDefault(true);
    Image1 = new QLabel(Panel1);
    Image1->setGeometry(16, 8, 32, 32);
    Label3 = PlacedLabel(QStringLiteral("Web Page:"), Panel1, 16, 64);
    URL = new LinkLabel(QString::fromUtf8(WebPageAddress), Panel1);
    URL->move(137, 64);
    URL->adjustSize();
    Email = new LinkLabel(QString::fromUtf8(MailAddress), Panel1);
    Email->move(120, 80);
    Email->adjustSize();
    Label5 = PlacedLabel(QStringLiteral("E-Mail:"), Panel1, 16, 80);
    KeepInside(*URL, *Label3, Panel1->width());
    KeepInside(*Email, *Label5, Panel1->width());

    // OK is the default button and Esc closes the dialog as OK does.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(URL, &LinkLabel::Clicked, this, &TAbout::URLClick);
    connect(Email, &LinkLabel::Clicked, this, &TAbout::EmailClick);
}

void TAbout::SetLinkInk(QRgb ink) {
    URL->SetInk(ink);
    Email->SetInk(ink);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            emit Clicked();
            return;
        }
    }
    QLabel::keyPressEvent(event);
}

// A focused link is framed as the style frames focus.
void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

// Whether the browser or mail program could be started is not the game's to report.
void TAbout::URLClick() {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(WebPageAddress)));
}

void TAbout::EmailClick() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(MailAddress)));
}

}  // namespace kelvaro
