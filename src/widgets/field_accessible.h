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

// Installs the game's accessible interfaces; once is enough, more does nothing.
void InstallAccessibility();

// Asks for a role for a widget whose own class would report another one (a top-level plain
// widget is otherwise a filler, a label acting as a link static text). Call it before anything
// asks for the widget's interface: a change of its name or title already does. A widget given
// QAccessible::Link is pressed through its Clicked() signal.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

// What the field picture tells the screen reader as it happens.
namespace FieldAccessibility {
void CursorMoved(FieldPictureWidget& field);     // the cursor's cell becomes the focus
void PictureChanged(FieldPictureWidget& field);  // the cursor's cell may read differently now
void NewGame(FieldPictureWidget& field);         // the table has a new size and new cells
void FocusTaken(FieldPictureWidget& field);      // the field got the keyboard
}  // namespace FieldAccessibility

// The field picture as a table of FieldHeight rows by FieldWidth columns of cells.
class FieldTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit FieldTableAccessible(FieldPictureWidget* field);
    ~FieldTableAccessible() override;

    FieldPictureWidget* Field() const;
    // Cell (x, y), 1-based, made when first asked for and kept until the field changes size.
    QAccessibleInterface* Cell(int x, int y) const;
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

    // Follows the strip: names, places and visibility; tells a newly shown result.
    void Update(const Minefield& field, const CounterStrip& strip);

    QLabel* Big;
    QLabel* Mid;
    QLabel* Mini;
    QLabel* Result;
};

}  // namespace kelvaro
