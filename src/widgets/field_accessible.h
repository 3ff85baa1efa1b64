// What a screen reader gets of the main window: the field as a table of named cells whose focus
// is the keyboard's cursor, the counters and the result as named objects, and roles for a few
// widgets that would otherwise be read as something they are not.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <map>

#include "counter_strip.h"
#include "minefield.h"

namespace kelvaro {

class FieldPictureWidget;

// What the reveal of a lost game painted over the cells that the grids do not tell: the tint of
// each mine box and the crossed-out marks.
struct RevealedLook {
    enum Tint : std::uint8_t { NoTint = 0, RightMark = 1, WrongMark = 2, FatalCell = 3 };

    bool Lost = false;
    Grid Tints;    // Tint by cell
    Grid Crossed;  // 1 where a false mark was crossed out

    void Clear();
    // Notes a tint in the colours the rules hand to the screen.
    void Tinted(int x, int y, std::uint16_t colour);
};

// The name a screen reader reads for cell (x, y): what the picture shows there.
QString CellName(const Minefield& field, const RevealedLook& look, int x, int y);

// The three counters' names for their current values: "Больших мин: 1" and so on.
QString BigCounterName(int value);
QString MidCounterName(int value);
QString MiniCounterName(int value);

// What a key's action did beyond the look of the cursor's cell (x, y), told after its name: how
// many cells an opening or a chord opened ("открыто клеток: 14", said for an opening only when it
// opened more than its own cell), or, after a mark, the counter of the kind marked or unmarked.
// stateBefore is the cell's StateGrid value and openedBefore the count of opened cells before the
// key; empty when there is nothing more to say, and after a loss, whose reveal is no action.
QString ActionNews(const Minefield& field, const RevealedLook& look, int x, int y,
                   std::uint8_t stateBefore, int openedBefore);
// The count of opened cells of the field.
int OpenedCells(const Minefield& field);

// Installs the game's accessible interfaces and starts following a screen reader's modifier key;
// once is enough, more does nothing.
void InstallAccessibility();

// Asks for a role for a widget whose own class would report another one (a top-level plain
// widget is otherwise a filler, a label acting as a link static text). Call it before anything
// asks for the widget's interface: a change of its name or title already does. A widget given
// QAccessible::Link is pressed through its Clicked() signal.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

// What the field picture tells the screen reader as it happens.
//
// A screen reader may drop a change of a cell's name; a changed cell is therefore told as a new
// cell (a new interface in the same place) that takes the focus, so that it is read in full, with
// the news of the action as its description.
namespace FieldAccessibility {
void CursorMoved(FieldPictureWidget& field);     // the cursor's cell becomes the focus
void PictureChanged(FieldPictureWidget& field);  // the cursor's cell may read differently now
void NewGame(FieldPictureWidget& field);         // the table has a new size and new cells
void FocusTaken(FieldPictureWidget& field);      // the field got the keyboard
// A key acts on the cursor's cell: the clicks it makes are told once, when they are all done,
// with what they did beyond the cell's look.
void ActionStarts(FieldPictureWidget& field);
void ActionEnds(FieldPictureWidget& field);
}  // namespace FieldAccessibility

// The field picture as a table of FieldHeight rows by FieldWidth columns of cells.
class FieldTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit FieldTableAccessible(FieldPictureWidget* field);
    ~FieldTableAccessible() override;

    FieldPictureWidget* Field() const;
    // Cell (x, y), 1-based, made when first asked for and kept until the field changes size.
    QAccessibleInterface* Cell(int x, int y) const;
    // Cell (x, y) made anew under a new id, for a screen reader to take it as a cell it has not
    // read yet.
    QAccessibleInterface* RenewCell(int x, int y);
    // Forgets every cell, for a field of a new size.
    void ForgetCells();

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // The cursor's cell and its name as last told, to tell a change of it.
    int ToldX = 0;
    int ToldY = 0;
    QString ToldName;
    // What the last key's action did, read as the description of the cell it acted on until the
    // cursor moves; cell (0, 0) when there is none.
    int NewsX = 0;
    int NewsY = 0;
    QString News;
    // A key's action under way: the cursor's cell's state and the opened cells before it.
    bool Acting = false;
    std::uint8_t StateBefore = 0;
    int OpenedBefore = 0;

private:
    int Width() const;
    int Height() const;

    mutable std::map<int, QAccessible::Id> Cells;  // by child index, row by row
};

// One cell of the field: its name tells what the picture shows there.
class FieldCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    FieldCellAccessible(const FieldTableAccessible* table, int x, int y);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return X - 1; }
    int rowIndex() const override { return Y - 1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    const FieldTableAccessible* Table;
    const int X;
    const int Y;
};

// Named objects over the counter strip for a screen reader: the three counters with their
// values, and the result once the banner shows. They paint nothing.
class CounterTexts {
public:
    explicit CounterTexts(QWidget* parent);

    // Follows the strip: names, places and visibility. The result is a notification, spoken as
    // it shows: a win's at once, a loss's once the input that lost is handled.
    void Update(const Minefield& field, const CounterStrip& strip);
    // The result banner is about to show for the field. A key that wins is told with the win: a
    // dialog may open at once, and a screen reader passes over a cell whose focus is followed so
    // soon by the dialog's. The win's notification then carries the cell's name and the news of
    // the key as its description.
    void ResultShows(FieldPictureWidget& field, bool won);

    QLabel* Big;
    QLabel* Mid;
    QLabel* Mini;
    QLabel* Result;

private:
    bool ResultPending = false;  // a loss's result waits to show
};

}  // namespace kelvaro
