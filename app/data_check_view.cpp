// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data_check_view.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include "app/controls.h"
#include "app/path_text.h"
#include "core/cell_value.h"

namespace app {
namespace {

constexpr int kMessageColumn = 5;

QString counted(std::size_t n, const char* one, const char* many) {
    return QString::number(n) + " " + (n == 1 ? one : many);
}

}  // namespace

QString data_check_line(const std::vector<workbook::Finding>& findings) {
    const workbook::FindingCounts counts = workbook::count_findings(findings);
    // Every row of the list is counted, so the line and the list tally.
    if (counts.warning > 0 && counts.note > 0)
        return "Data check: " + counted(counts.warning, "warning", "warnings") + ", " +
               counted(counts.note, "note", "notes") + ".";
    if (counts.warning > 0)
        return "Data check: " + counted(counts.warning, "warning", "warnings") + ".";
    if (counts.note > 0)
        return "Data check: no warnings, " + counted(counts.note, "note", "notes") + ".";
    return "Data check: no findings.";
}

QTableWidget* make_findings_table(QWidget* parent) {
    QTableWidget* table =
        make_data_table("findings_table", "Data check findings",
                        {"Severity", "Sheet", "Row", "Column", "Value", "Message"}, parent);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setSortingEnabled(true);
    // Until the user picks a column, the rows keep the check's own order.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The whole message shows, wrapped in the width the list has; the rows grow to hold it.
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, table,
                     [table](int column) {
                         if (column == kMessageColumn) table->resizeRowsToContents();
                     });
    return table;
}

void show_findings(QTableWidget* table, const std::vector<workbook::Finding>& findings) {
    table->setSortingEnabled(false);
    table->clearContents();
    table->setRowCount(static_cast<int>(findings.size()));
    int r = 0;
    for (const auto& f : findings) {
        // The severity in words and as a sign, so warnings and notes differ at a glance.
        put_cell(table, r, 0, workbook::severity_name(f.severity));
        table->item(r, 0)->setIcon(table->style()->standardIcon(
            f.severity == workbook::Severity::warning ? QStyle::SP_MessageBoxWarning
                                                      : QStyle::SP_MessageBoxInformation));
        // A finding of records files is placed by its file's name where others name a sheet.
        put_cell(table, r, 1,
                 f.file.empty() ? QString::fromStdString(f.sheet)
                                : path_text(std::filesystem::path(f.file).filename()));
        if (!f.file.empty()) table->item(r, 1)->setToolTip(QString::fromStdString(f.file));
        auto* row = new QTableWidgetItem;
        row->setData(Qt::DisplayRole, f.row);
        row->setFlags(row->flags() & ~Qt::ItemIsEditable);
        row->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(r, 2, row);
        put_cell(table, r, 3, QString::fromStdString(f.column));
        put_cell(table, r, 4, QString::fromStdString(lifetable_core::cell_text(f.value)));
        put_cell(table, r, kMessageColumn, QString::fromStdString(f.message));
        ++r;
    }
    // The other columns as wide as their texts; the message takes the rest and wraps in it.
    for (int c = 0; c < kMessageColumn; ++c) table->resizeColumnToContents(c);
    table->resizeRowsToContents();
    // Sorts again by the column the user picked, if any.
    table->setSortingEnabled(true);
    table->update();
}

}  // namespace app
