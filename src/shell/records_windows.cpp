// The best players window, the name dialog and the entry of a won game's time.
#include "records_windows.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bevel.h"
#include "cp1251.h"
#include "form_style.h"
#include "minefield.h"
#include "placement.h"

namespace kelvaro {

namespace {

// A label that shows its text as it is: names come from a file and are never read as markup.
QLabel* PlainLabel(const QString& text, QWidget* parent, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The name column as the window is laid out; it grows where a name of 20 characters needs more.
constexpr int kNameColumn = 140;

// The room a name of 20 characters may take in font: twenty times the widest character a name can
// hold (in most faces a Cyrillic capital such as Щ, or the per mille sign), and a pixel either
// side for ink that stands out of a letter's advance.
int TwentyWidest(const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int code = 0x20; code <= 0xFF; ++code) {
        if (code == 0x7F) {
            continue;
        }
        const std::string letter = Cp1251ToUtf8(std::string(1, static_cast<char>(code)));
        const QString twenty = QString::fromStdString(letter).repeated(kNameCapacity);
        widest = std::max(widest, metrics.horizontalAdvance(twenty));
    }
    return widest + 2;
}

// A push button that, focused, takes Enter as it takes Space, without being any default button:
// Enter with the focus elsewhere presses nothing. (An auto-default button would become the
// window's default once it had had the focus.)
class FocusedEnterButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// "секунда", "секунды" or "секунд", as the number before it asks.
QString SecondsWord(int seconds) {
    const int lastTwo = seconds % 100;
    const int last = seconds % 10;
    if (last == 1 && lastTwo != 11) {
        return QStringLiteral("секунда");
    }
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return QStringLiteral("секунды");
    }
    return QStringLiteral("секунд");
}

// Tab index 0, 1, 2 stands for difficulty 1, 2, 3.
constexpr int TabOf(std::int32_t mode) {
    return mode - 1;
}

// What the player is told of a record entered: nothing when it is in the table and the file;
// otherwise what went wrong and which file it concerns.
QString RecordMessage(const EnteredRecord& entered, const std::filesystem::path& fileName) {
    QString what;
    if (entered.Rank == 0) {
        what = QStringLiteral(
            "Не удалось внести рекорд в таблицу: другая копия игры только что "
            "записала в неё десять лучших времён");
    } else if (entered.SaveFailed) {
        what = QStringLiteral("Не удалось сохранить таблицу рекордов: %1")
                   .arg(QString::fromStdString(entered.Error));
    } else if (!entered.Error.empty()) {
        what = QStringLiteral("Таблица рекордов записана, но, возможно, не попала на диск: %1")
                   .arg(QString::fromStdString(entered.Error));
    } else {
        return {};
    }
    return what + QLatin1Char('\n') + QString::fromStdString(ShownFileName(fileName).string());
}

}  // namespace

TInputName::TInputName(Records& records, QWidget* parent)
    : QDialog(parent, kDialogFrame), RecordsState(records) {
    setWindowTitle(QStringLiteral("You've make a record!"));
    setFont(FormFont());
    setFixedSize(201, 92);
    Label1 =
        PlainLabel(QStringLiteral("Enter Your Name:"), this, FormFont(kHeadingPointSize, true));
    Label1->setGeometry(8, 8, 185, 16);
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(8, 32, 185, 21);
    Label1->setBuddy(Edit1);  // the question names the box for a screen reader
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(112, 62, 81, 25);
    Button1->setDefault(true);
    setTabOrder(Edit1, Button1);
    connect(Button1, &QPushButton::clicked, this, &TInputName::Button1Click);
    FormCreate();
}

void TInputName::FormCreate() {
    Edit1->setMaxLength(static_cast<int>(kNameCapacity));
}

void TInputName::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(event);
}

void TInputName::FormShow() {
    Edit1->setFocus();
    Edit1->selectAll();  // the last name stands ready to be typed over or taken with Enter
}

void TInputName::Button1Click() {
    SetPlayerName(RecordsState, Edit1->text().left(kNameCapacity).toStdString());
    accept();
}

TRecordsForm::TRecordsForm(Records& records, QWidget* parent)
    : QDialog(parent, kMinimisableFrame), RecordsState(records) {
    setWindowTitle(QStringLiteral("Лучшие игроки"));
    setFont(FormFont());
    // Names show whole, never cut: where the font makes a name of 20 characters wider than the
    // name column, the column grows and everything right of it moves right.
    NameWidth = std::max(
        {kNameColumn, TwentyWidest(FormFont()), TwentyWidest(FormFont(kFormPointSize, true))});
    const int wider = NameWidth - kNameColumn;
    const int tabWidth = 278 + wider;
    setFixedSize(296 + wider, 320);
    setModal(false);

    Button1 = new FocusedEnterButton(QStringLiteral("OK"), this);
    Button1->setGeometry(212 + wider, 288, 75, 25);
    Button1->setAutoDefault(false);  // no default button; Esc closes the window, as OK does

    TabControl1 = new QWidget(this);
    TabControl1->setGeometry(9, 8, tabWidth, 273);
    Tabs = new QTabBar(TabControl1);
    Tabs->addTab(QStringLiteral("Новичок"));
    Tabs->addTab(QStringLiteral("Любитель"));
    Tabs->addTab(QStringLiteral("Профессионал"));
    Tabs->setDrawBase(false);
    Tabs->move(0, 0);
    Tabs->resize(Tabs->sizeHint().boundedTo(QSize(tabWidth, 28)));
    const int tabHeight = Tabs->height();
    Bevel1 = new Bevel(Bevel::Shape::Frame, TabControl1);
    Bevel1->setGeometry(0, tabHeight - 1, tabWidth, 273 - tabHeight + 1);
    Bevel1->lower();

    const QFont heading = FormFont(kHeadingPointSize, true);
    Label1 = PlainLabel(QStringLiteral("Место"), TabControl1, heading);
    Label1->setGeometry(10, 29, 47, 16);
    Label2 = PlainLabel(QStringLiteral("Имя"), TabControl1, heading);
    Label2->setGeometry(80, 29, 30, 16);
    Label3 = PlainLabel(QStringLiteral("Время"), TabControl1, heading);
    Label3->setGeometry(215 + wider, 29, 47, 16);
    for (QLabel* label : {Label1, Label2, Label3}) {
        label->resize(label->sizeHint().expandedTo(label->size()));
    }

    setTabOrder(Button1, Tabs);
    connect(Button1, &QPushButton::clicked, this, &TRecordsForm::Button1Click);
    connect(Tabs, &QTabBar::currentChanged, this, &TRecordsForm::TabControl1Change);
    FormCreate();
}

void TRecordsForm::FormCreate() {
    CreateRecordLabels();
}

void TRecordsForm::CreateRecordLabels() {
    const int wider = NameWidth - kNameColumn;
    const QFont normal = FormFont();
    const QFont bold = FormFont(kFormPointSize, true);
    const int height = QLabel().sizeHint().height();  // a label's own height; rows are 20 apart
    for (int r = 1; r <= kRanks; ++r) {
        const int top = r * 20 + 39;
        QLabel* rank = PlainLabel(QString::number(r), TabControl1, bold);
        rank->setGeometry(10, top, 30, height);
        rank->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QLabel* name = PlainLabel(QString(), TabControl1, normal);
        name->setGeometry(70, top, NameWidth, height);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QLabel* time = PlainLabel(QString(), TabControl1, normal);
        time->setGeometry(215 + wider, top, 40, height);
        time->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // The name belongs to its time: a screen reader reads the rows from the window's
        // description, not a long name on its own as a line of the window's text.
        name->setBuddy(time);
        RankLabels[r - 1] = rank;
        EntryLabels[r - 1] = {name, time};
    }
}

void TRecordsForm::FillRecordsPage(std::int32_t mode) {
    if (!HasRecordsTable(mode)) {
        return;
    }
    {
        const QSignalBlocker quiet(Tabs);  // a tab chosen here is no choice of the user's
        Tabs->setCurrentIndex(TabOf(mode));
    }
    QStringList spoken;
    for (int r = 1; r <= kRanks; ++r) {
        const RecordRow row = ReadRecordRow(RecordsState.RecordsTable, mode, r);
        const EntryRow& labels = EntryLabels[r - 1];
        spoken << RecordRowText(r, row);
        if (row.Empty) {
            labels.Name->clear();  // the font stays as it was
            labels.Time->clear();
            continue;
        }
        // The name's label has a buddy, which makes an "&" of its text a shortcut's mark: each
        // is doubled to show as itself.
        labels.Name->setText(
            QString::fromStdString(row.Name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        labels.Time->setText(QString::number(row.Seconds));
        for (QLabel* label : {labels.Name, labels.Time}) {
            QFont font = label->font();
            font.setBold(row.Newest);
            label->setFont(font);
        }
    }
    // A screen reader reads the rows with the button that has the keys as the window opens, and
    // with the tab as it is chosen. The window itself has no description: some readers tell a
    // window's description twice, as its text and as its description.
    const QString rows = spoken.join(QStringLiteral(" "));
    Button1->setAccessibleDescription(rows);
    for (int tab = 0; tab < Tabs->count(); ++tab) {
        Tabs->setAccessibleTabName(
            tab, tab == TabOf(mode) ? Tabs->tabText(tab) + QStringLiteral(". ") + rows : QString());
    }
}

void TRecordsForm::TabControl1Change() {
    FillRecordsPage(Tabs->currentIndex() + 1);
}

void TRecordsForm::Button1Click() {
    close();
}

void TRecordsForm::ShowRecordsWindow(std::int32_t gameMode) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    EnsureRecordsLoaded(RecordsState);
    FillRecordsPage(gameMode == kDiletantMode || gameMode == kProfyMode ? gameMode : kNoviceMode);
    if (parentWidget() != nullptr) {
        CenterOverMainForm(*this, *parentWidget());
    }
    show();
    raise();
    activateWindow();
    Button1->setFocus();
}

QString RecordRowText(int rank, const RecordRow& row) {
    if (row.Empty) {
        return QStringLiteral("%1 место: пусто.").arg(rank);
    }
    // One replacement for all: a name such as "%3" stays as it is.
    return QStringLiteral("%1 место: %2, %3 %4.")
        .arg(QString::number(rank), QString::fromStdString(row.Name), QString::number(row.Seconds),
             SecondsWord(row.Seconds));
}

void CheckNewRecord(const RecordCheck& check, std::int32_t mode, std::int32_t gameTime) {
    const int rank = QualifyingRank(check.RecordsState, mode, gameTime);
    if (rank == 0) {
        return;  // the custom field, or a time slower than the whole table
    }
    TInputName& dialog = check.InputName;
    if (dialog.parentWidget() != nullptr) {
        CenterOverMainForm(dialog, *dialog.parentWidget());
    }
    if (dialog.exec() == QDialog::Accepted) {
        const EnteredRecord entered =
            EnterNewRecord(check.RecordsState, mode, RecordSeconds(gameTime),
                           LocalSystemTime(check.Now), QuerySystemInfo());
        check.RecordsForm.FillRecordsPage(mode);
        // The table shows the record all the same, but the player must know it will be gone
        // at the next start; a record that no longer makes the table is told the same way.
        const QString told = RecordMessage(entered, check.RecordsState.FileName);
        if (!told.isEmpty() && check.ShowError) {
            check.ShowError(told);
        }
    }
    check.RecordsForm.ShowRecordsWindow(mode);
}

}  // namespace kelvaro
