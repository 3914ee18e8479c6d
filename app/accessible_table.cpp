// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/accessible_table.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <map>
#include <utility>

namespace app {
namespace {

// Gives marked QTableWidgets an accessibility tree in which a table's children are its column
// headers followed by its cells. make_accessible_table marks a table and installs the factory,
// which builds a TableInterface for marked tables and leaves the others to Qt. That interface
// creates header and cell interfaces on demand, registers them with QAccessible and remembers
// their ids by place. When the model changes or the table interface is destroyed, the remembered
// children are deleted, and later queries build new ones.
constexpr const char* kMarker = "vantora_accessible_table";

QAccessibleInterface* table_interface(QTableWidget* table) {
    return QAccessible::queryAccessibleInterface(table);
}

// The range test behind both cell validity and cell creation. It accepts a null table, which a
// cell holds once its widget is gone.
bool in_table(const QTableWidget* table, int row, int column) {
    return table && row >= 0 && column >= 0 && row < table->rowCount() &&
           column < table->columnCount();
}

// The rectangle must be in the coordinates of the widget passed, which is why callers pass the
// viewport and not the table: the two origins differ by the headers and frame.
QRect on_screen(const QWidget* widget, const QRect& local) {
    return {widget->mapToGlobal(local.topLeft()), local.size()};
}

// A cell or a column header. It refers to its place, not to an item, and reads the table on
// every call, so it never outlives what it describes: out of range it is no longer valid.
class PlaceInterface : public QAccessibleInterface {
  public:
    PlaceInterface(QTableWidget* table, int row, int column)
        : table_(table), row_(row), column_(column) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_ ? table_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return table_ ? table_interface(table_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

  protected:
    // QPointer turns null when the table is destroyed, so an interface still held by a client
    // reports itself invalid instead of reading a dead widget.
    QPointer<QTableWidget> table_;
    int row_;
    int column_;
};

class HeaderInterface : public PlaceInterface {
  public:
    // The row 0 handed to the base is never read for a header; the table files headers under row
    // -1 instead, apart from the first row of cells.
    HeaderInterface(QTableWidget* table, int column) : PlaceInterface(table, 0, column) {}

    bool isValid() const override {
        return table_ && column_ >= 0 && column_ < table_->columnCount();
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        const QTableWidgetItem* item = table_->horizontalHeaderItem(column_);
        // A column without a header item is named by its one-based number, as Qt displays it:
        // column 2 reads "3".
        return item ? item->text() : QString::number(column_ + 1);
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !isValid() || table_->horizontalHeader()->isHidden();
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QHeaderView* header = table_->horizontalHeader();
        // sectionViewportPosition already allows for horizontal scrolling, so the rectangle
        // follows the section as the user scrolls.
        const QRect local(header->sectionViewportPosition(column_), 0, header->sectionSize(column_),
                          header->height());
        return on_screen(header->viewport(), local);
    }
};

class CellInterface : public PlaceInterface, public QAccessibleTableCellInterface {
  public:
    using PlaceInterface::PlaceInterface;

    bool isValid() const override { return in_table(table_, row_, column_); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        const QTableWidgetItem* item = table_->item(row_, column_);
        // QTableWidget keeps no item for a cell that was never filled; such a cell is still valid
        // and has an empty name.
        return item ? item->text() : QString();
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.selectable = true;
        s.selected = isSelected();
        s.invisible = !isValid();
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QModelIndex index = table_->model()->index(row_, column_);
        return on_screen(table_->viewport(), table_->visualRect(index));
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The caller gets a bare void*, so the cast to the exact base has to happen here: with two
        // base classes, the cell part lies at another address than the object itself.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    bool isSelected() const override {
        return isValid() && table_->selectionModel() &&
               table_->selectionModel()->isSelected(table_->model()->index(row_, column_));
    }
    QAccessibleInterface* table() const override { return parent(); }
};

class TableInterface : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit TableInterface(QTableWidget* table) : QAccessibleWidget(table, QAccessible::Table) {}
    // The children are registered with QAccessible and not owned through this object, so they have
    // to be deleted explicitly.
    ~TableInterface() override { forget_children(); }

    // Valid because the constructor accepts nothing but a QTableWidget.
    QTableWidget* view() const { return static_cast<QTableWidget*>(widget()); }

    // Children: the column headers, then the cells row by row.
    int childCount() const override { return columnCount() * (rowCount() + 1); }
    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        // The test for zero columns stands before the division and modulo below.
        if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
        if (index < columns) return header(index);
        // Headers fill the first row of the numbering, hence the minus 1. With 3 columns, index 7
        // gives 7 / 3 - 1 = row 1 and 7 % 3 = column 1.
        return cellAt(index / columns - 1, index % columns);
    }
    // Searches only the children made so far, comparing pointers, and computes the index from the
    // stored place. A child not created by this table gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [place, id] : ids_)
            if (QAccessible::accessibleInterface(id) == child) {
                const auto [row, column] = place;
                // A remembered place may lie outside a table that has since shrunk; it then has no
                // index.
                if (row >= rowCount() || column >= columnCount()) return -1;
                // The inverse of child(): with 3 columns, row 1 and column 1 give 2 * 3 + 1 = 7. A
                // header's row of -1 cancels the first term and leaves its column.
                return (row + 1) * columnCount() + column;
            }
        return -1;
    }
    // Hit testing goes through the view's own indexAt, so scrolling and resized sections are
    // accounted for. It resolves to cells only, never to a header.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        // Other interface types stay with the widget base class, which would otherwise lose what
        // it offers.
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // Checked before place(), so that no interface is registered for a cell that does not
        // exist.
        if (!in_table(view(), row, column)) return nullptr;
        return place(row, column, [&] { return new CellInterface(view(), row, column); });
    }
    int selectedCellCount() const override { return static_cast<int>(selected().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        // Goes through cellAt, so a selected cell is the same interface that child() and childAt()
        // hand out; reading a large selection creates one for each cell.
        for (const QModelIndex& index : selected())
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells << cell;
        return cells;
    }
    QString columnDescription(int column) const override {
        const QTableWidgetItem* item = view()->horizontalHeaderItem(column);
        return item ? item->text() : QString();
    }
    QString rowDescription(int row) const override {
        const QTableWidgetItem* item = view()->verticalHeaderItem(row);
        return item ? item->text() : QString();
    }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return view()->columnCount(); }
    int rowCount() const override { return view()->rowCount(); }
    QList<int> selectedColumns() const override {
        QList<int> out;
        if (!view()->selectionModel()) return out;
        // Qt lists a column here only when all its rows are selected, so a few selected cells do
        // not count. The same holds for rows below.
        for (const QModelIndex& i : view()->selectionModel()->selectedColumns()) out << i.column();
        return out;
    }
    QList<int> selectedRows() const override {
        QList<int> out;
        if (!view()->selectionModel()) return out;
        for (const QModelIndex& i : view()->selectionModel()->selectedRows()) out << i.row();
        return out;
    }
    bool isColumnSelected(int column) const override {
        return view()->selectionModel() &&
               view()->selectionModel()->isColumnSelected(column, QModelIndex());
    }
    bool isRowSelected(int row) const override {
        return view()->selectionModel() &&
               view()->selectionModel()->isRowSelected(row, QModelIndex());
    }
    // The tables are read, not edited: a tool selects through the view like the mouse does.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Children are remembered by position, and an insertion, removal or sort can put other content
    // there, so all are dropped whatever the change was. Pointers to them obtained earlier are
    // dead afterwards.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forget_children(); }

  private:
    QAccessibleInterface* header(int column) const {
        // Row -1 is the key of the headers, which no cell can have, and indexOfChild relies on it.
        return place(-1, column, [&] { return new HeaderInterface(view(), column); });
    }
    // One registered interface per place, made when first asked for.
    template <class Make>
    QAccessibleInterface* place(int row, int column, Make make) const {
        const auto key = std::make_pair(row, column);
        const auto it = ids_.find(key);
        // Repeated requests for a place yield the same object, which clients need to recognise an
        // element; make runs only on the first request.
        if (it != ids_.end()) return QAccessible::accessibleInterface(it->second);
        QAccessibleInterface* iface = make();
        // Registration hands the object to QAccessible, which from then on deletes it through its
        // id. Only the id is kept here.
        ids_[key] = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }
    QModelIndexList selected() const {
        return view()->selectionModel() ? view()->selectionModel()->selectedIndexes()
                                        : QModelIndexList{};
    }
    void forget_children() {
        // Deletes the interface objects themselves as well as their registrations. The map is
        // cleared afterwards so that place() does not look up ids that no longer exist.
        for (const auto& [place, id] : ids_) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

    // Mutable because the const queries fill it on demand.
    mutable std::map<std::pair<int, int>, QAccessible::Id> ids_;
};

// Asks the table for its child instead of building a header, so the result is the registered one
// and has a parent that knows it. Empty if the cell is out of range or the table is gone.
QList<QAccessibleInterface*> CellInterface::columnHeaderCells() const {
    if (!isValid()) return {};
    QAccessibleInterface* t = parent();
    // The header is child `column` of the table.
    QAccessibleInterface* h = t ? t->child(column_) : nullptr;
    return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
}

// Qt offers an object's class name to the installed factories, and null means declined, so the
// search goes on to other factories. An unset marker property reads as false, which leaves
// ordinary tables with Qt's own interface.
QAccessibleInterface* make_interface(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("QTableWidget") || !object->property(kMarker).toBool())
        return nullptr;
    return new TableInterface(static_cast<QTableWidget*>(object));
}

}  // namespace

void make_accessible_table(QTableWidget* table) {
    // The static initializer runs once per process, so the factory is installed a single time
    // however many tables are marked.
    static const bool installed = [] {
        QAccessible::installFactory(make_interface);
        return true;
    }();
    (void)installed;
    // Must be set before the query below, because make_interface declines a table without it. If
    // the table had no interface yet, that query already makes a TableInterface and nothing is
    // deleted.
    table->setProperty(kMarker, true);
    // An interface made while the table was being built is the generic one: it goes, and the
    // next query makes this one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(table);
    if (made && !dynamic_cast<TableInterface*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace app
