// SPDX-License-Identifier: GPL-3.0-or-later
// What an assistive tool reads of the window: its data tables, empty and filled, and the names
// of its controls and texts.
#include <QAccessible>
#include <QLabel>
#include <QMap>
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
    void init() { QTest::failOnWarning(QRegularExpression("QAccessible")); }
    void empty_tables_have_headers_and_no_cells();
    void cells_know_their_header_and_follow_the_table();
    void controls_have_names_of_their_own_and_texts_read_out();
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

// Every control a person can reach, and every widget named for a screen reader, has a name no
// other of the window has (a screen reader lists them all, whatever the tab), and a text on screen
// is what its name reads, also the lines a run fills in.
void TestAccessibleTables::controls_have_names_of_their_own_and_texts_read_out() {
    TabHarness h;
    h.open_and_analyse();
    h.type("boot_iters", "20");
    h.click("run_boot_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    h.type("ts_boot_iters", "20");
    h.type("ts_seed_tf", "5");
    h.click("ts_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Two-sex analysis done.", 60000);
    QVERIFY(!h.label("ts_speed_label").isEmpty());

    QMap<QString, QStringList> owners;
    for (QWidget* w : h.window->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus && w->accessibleName().isEmpty()) continue;
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(iface, qPrintable(w->objectName()));
        // A drop-down reads out its choice as its name; its own name is the one it is listed by.
        const QString name =
            w->accessibleName().isEmpty() ? iface->text(QAccessible::Name) : w->accessibleName();
        owners[name] << w->objectName();
    }
    QStringList shared;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1 || it.key().isEmpty())
            shared << "'" + it.key() + "' names " + it.value().join(", ");
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join("; ")));

    for (const char* name : {"ts_speed_label", "ts_run_info", "speed_label", "boot_note"}) {
        auto* label = h.find<QLabel>(name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        QVERIFY2(iface->text(QAccessible::Name).contains(label->text()), name);
    }
}

// Accessibility needs real widgets, so this main creates a QApplication.
QTEST_MAIN(TestAccessibleTables)
#include "test_accessible_tables.moc"
