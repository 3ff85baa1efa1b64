// The best players window, the name dialog and the entry of a won game's time.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "best_times.h"
#include "records_file.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QWidget;

namespace kelvaro {

// The name dialog: a new record's holder types a name. Shown modally; OK (or Enter) accepts and
// sets PlayerName, the close box (or Esc) cancels. The box keeps the last name of the run.
class TInputName : public QDialog {
    Q_OBJECT
public:
    TInputName(Records& records, QWidget* parent);

    void FormCreate();
    void FormShow();
    void Button1Click();

    Records& RecordsState;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
};

// The best players window: three tabs over one set of ten rows that FillRecordsPage refills.
// Not modal; closing hides it.
class TRecordsForm : public QDialog {
    Q_OBJECT
public:
    TRecordsForm(Records& records, QWidget* parent);

    void FormCreate();
    void CreateRecordLabels();
    // Shows the table of difficulty mode (1..3) on its tab, without TabControl1Change.
    void FillRecordsPage(std::int32_t mode);
    void TabControl1Change();
    void Button1Click();

    // Restores the window; a visible one only takes the focus, a hidden one is filled with the
    // table of gameMode (novice for the custom field), placed over the main window and shown.
    void ShowRecordsWindow(std::int32_t gameMode);

    struct EntryRow {
        QLabel* Name;
        QLabel* Time;
    };

    Records& RecordsState;
    QWidget* TabControl1;  // the tab bar with its display area, where the rows stand
    QTabBar* Tabs;
    QWidget* Bevel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Button1;
    std::array<QLabel*, kRanks> RankLabels{};
    std::array<EntryRow, kRanks> EntryLabels{};
    // The name column's width: 140, or more where the desktop's font needs it for a name of 20
    // characters; the window and the tabs then grow, and the time column and OK move right, by
    // as much.
    int NameWidth = 0;
};

// A row of a table as a screen reader reads it: "1 место: Иван, 23 секунды." or "4 место: пусто."
QString RecordRowText(int rank, const RecordRow& row);

// What a won game needs to offer its time to the tables.
struct RecordCheck {
    Records& RecordsState;
    TInputName& InputName;
    TRecordsForm& RecordsForm;
    std::chrono::system_clock::time_point Now;
    // Tells the player that a record could not be saved.
    std::function<void(const QString&)> ShowError;
};

// Offers the final time of a won game (gameTime in tenths of a second) to the table of mode: the
// custom field and a time that enters no table open nothing; otherwise the name dialog, then, if
// it was accepted, the new entry goes into the table and the file (a save that fails is told
// through ShowError, after the dialog); the best players window opens either way.
void CheckNewRecord(const RecordCheck& check, std::int32_t mode, std::int32_t gameTime);

}  // namespace kelvaro
