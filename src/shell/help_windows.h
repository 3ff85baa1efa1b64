// The rules window and the About window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kelvaro {

class Bevel;

// The rules of the game, 23 lines, each ending in a line break.
extern const char* const kRulesText;

// The rules as read-only text beside the game; not modal. Esc in the text closes (hides) it.
class TGameRules : public QWidget {
    Q_OBJECT
public:
    explicit TGameRules(QWidget* parent);

    // Esc in the text closes the window; any other key goes on to the text.
    bool HelpTextKeyDown(int key);

    Bevel* Bevel1;
    QPlainTextEdit* HelpText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A label that acts as a link: hand cursor, blue, underlined; a click runs its handler.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);

    // The colour of the text and its underline; blue until told otherwise.
    void SetInk(QRgb ink);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The text to give a tooltip so that it shows text exactly as it stands, markup or not.
QString LiteralToolTip(const QString& text);

// The product's name, version, notice and two links. Modal; OK, Enter and Esc close it.
class TAbout : public QDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent);

    void URLClick();
    void EmailClick();
    // Both links in the ink the game decided for the window's colour (LegibleColours::LinkInk).
    void SetLinkInk(QRgb ink);

    QWidget* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QPushButton* OkButton;
    QLabel* Image1;
    QLabel* Label3;
    LinkLabel* URL;
    LinkLabel* Email;
    QLabel* Label5;
};

// The build's notice line, web page and contact address.
extern const char* const NoticeText;
extern const char* const WebPageAddress;
extern const char* const MailAddress;

}  // namespace kelvaro
