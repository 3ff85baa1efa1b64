// The field as a screen reader finds it: a table of named cells whose focus is the cursor's cell.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace kelvaro {

class FieldPictureWidget;

// The field picture as a table of FieldHeight rows by FieldWidth columns of cells.
class FieldTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit FieldTableAccessible(FieldPictureWidget* field);
    ~FieldTableAccessible() override;

    FieldPictureWidget* Field() const;
    // Cell (x, y), 1-based, made when first asked for and kept until the field changes size.
    QAccessibleInterface* Cell(int x, int y) const;
    // Cell (x, y) made anew under a new id, for a screen reader to take it as a cell it has not
    // read yet. The cell it replaces is retired: it still answers where it lies, by the name the
    // reader last read of it (read, where not given, the name it was made or last told with).
    QAccessibleInterface* RenewCell(int x, int y, std::optional<QString> read = std::nullopt);
    // Retires every cell whose name changed since it was made, but cell (keepX, keepY), which is
    // told as it is: a screen reader may keep the names it read, and no event tells it of the
    // change of a cell away from the focus, so such a cell comes back under a new id, read anew.
    void RenewChangedCells(int keepX, int keepY);
    // Forgets every cell, retired ones too, for a new game: the table is told reset then.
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

private:
    int Width() const;
    int Height() const;
    void SizeAsked() const;

    // A cell made for a screen reader, and the name it had then.
    struct MadeCell {
        QAccessible::Id Id;
        QString Name;
    };
    mutable std::map<int, MadeCell> Cells;  // by child index, row by row
    // Cells made anew since the last new game keep their old interfaces here. A screen reader
    // may still hold one and ask it its row, column, index or parent, as Orca does once it has
    // cleared its cache: each answers its own place until the table is reset, with the name it
    // had, so that the cell in its place is a change of name to a reader that compares them.
    std::vector<QAccessible::Id> Retired;
    void Retire(QAccessible::Id id, QString name);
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
    // A retired cell's name, as it was when the cell in its place was made; none while it is the
    // table's cell. A retired cell never has the focus.
    std::optional<QString> RetiredName;
};

}  // namespace kelvaro
