// What an assistive tool reads of the window's data tables, empty and filled.
#include <QAccessible>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include "tab_harness.h"

using app_test::TabHarness;

namespace {

// Gives null when the widget has no accessible interface or one that is not a table. Qt owns the
// interface, so callers must not delete it.
QAccessibleTableInterface* table_of(QTableWidget* table) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
    return iface ? iface->tableInterface() : nullptr;
}

}  // namespace

class TestAccessibleTables : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test function, as the pattern holds only for the function under way. Any Qt
    // warning that mentions QAccessible then fails the test, even if the values compared are
    // right.
    void init() { QTest::failOnWarning(QRegularExpression("QAccessible")); }
    void empty_tables_have_headers_and_no_cells();
    void cells_know_their_header_and_follow_the_table();
};

// A tool reading the headers of a table without rows asks for the cells of row 0.
void TestAccessibleTables::empty_tables_have_headers_and_no_cells() {
    TabHarness h;
    for (const char* name : {"data_preview", "results_table"}) {
        QTableWidget* table = h.table(name);
        QAccessibleTableInterface* t = table_of(table);
        QVERIFY2(t, name);
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(t->columnCount(), table->columnCount());
        for (int c = 0; c < table->columnCount(); ++c) {
            QCOMPARE(t->cellAt(0, c), nullptr);
            QCOMPARE(t->columnDescription(c), table->horizontalHeaderItem(c)->text());
        }
        // A negative row must give null as well, not wrap round to some cell.
        QCOMPARE(t->cellAt(-1, 0), nullptr);
        QCOMPARE(t->selectedCellCount(), 0);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
        QCOMPARE(iface->role(), QAccessible::Table);
        // With no rows, the column headers are the only children.
        QCOMPARE(iface->childCount(), table->columnCount());
        QAccessibleInterface* header = iface->child(0);
        QVERIFY(header);
        QCOMPARE(header->role(), QAccessible::ColumnHeader);
        QCOMPARE(header->text(QAccessible::Name), table->horizontalHeaderItem(0)->text());
        // Parent and child must agree in both directions, or a tool walking the tree would lose
        // its way.
        QCOMPARE(header->parent(), iface);
        QCOMPARE(iface->indexOfChild(header), 0);
        // Valid indexes end at columnCount() - 1, so this asks for one past the last header.
        QCOMPARE(iface->child(table->columnCount()), nullptr);
    }
}

void TestAccessibleTables::cells_know_their_header_and_follow_the_table() {
    TabHarness h;
    QTableWidget* results = h.table("results_table");
    // Fetched while the table is empty and kept through filling and clearing. The interface has to
    // read the table anew at each call rather than remember its first state.
    QAccessibleTableInterface* t = table_of(results);
    QCOMPARE(t->cellAt(0, 1), nullptr);
    h.open_and_analyse();
    QCOMPARE(t->rowCount(), results->rowCount());
    QAccessibleInterface* cell = t->cellAt(0, 1);
    QVERIFY(cell);
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), results->item(0, 1)->text());
    QAccessibleTableCellInterface* c = cell->tableCellInterface();
    QVERIFY(c);
    QCOMPARE(c->rowIndex(), 0);
    QCOMPARE(c->columnIndex(), 1);
    const auto headers = c->columnHeaderCells();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.front()->text(QAccessible::Name), QString("R0"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(results);
    // Children are numbered row by row with the headers as the first row. Row 0 starts at
    // columnCount(), so its column 1 is at columnCount() + 1; with 6 columns that would be 7.
    QCOMPARE(iface->indexOfChild(cell), results->columnCount() + 1);
    QCOMPARE(iface->child(results->columnCount() + 1), cell);
    QVERIFY(!cell->rect().isEmpty());
    // Rows going away leave no cell reading a row that is not there.
    results->setRowCount(0);
    // Dropping the rows deleted the items, so cell and c are not used from here on; only the
    // interfaces of the table itself are asked.
    QCOMPARE(t->cellAt(0, 1), nullptr);
    QCOMPARE(iface->childCount(), results->columnCount());
}

// Accessibility needs real widgets, so this main creates a QApplication.
QTEST_MAIN(TestAccessibleTables)
#include "test_accessible_tables.moc"
