// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/view_tables.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/controls.h"

namespace app {
namespace {

// A table narrower than its columns scrolls sideways; it keeps at least this width.
constexpr int kNarrowestTable = 240;
const char* const kRowsHeight = "vantora_rows_height";
const char* const kFollowsBar = "vantora_follows_bar";

QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// The table's own size: as wide as its columns, and as high as its rows up to `max_rows`, so
// that the tab scrolls as one column and a narrow table leaves no empty band beside it. On a
// window narrower than its columns the table scrolls sideways in its own frame, so that the tab
// keeps the window's width and its rows of settings still wrap.
void fit_to_content(QTableWidget* table, int max_rows) {
    const int frame = 2 * table->frameWidth();
    int width = frame;
    for (int c = 0; c < table->columnCount(); ++c) width += table->columnWidth(c);
    int height = frame + table->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < std::min(table->rowCount(), max_rows); ++r) height += table->rowHeight(r);
    if (table->rowCount() > max_rows)
        width += table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    table->setMinimumWidth(std::min(width, kNarrowestTable));
    table->setMaximumWidth(width);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setProperty(kRowsHeight, height);
    const auto fit_height = [table] {
        const int bar = table->horizontalScrollBar()->maximum() > 0
                            ? table->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                            : 0;
        table->setFixedHeight(table->property(kRowsHeight).toInt() + bar);
    };
    fit_height();
    if (!table->property(kFollowsBar).toBool()) {
        table->setProperty(kFollowsBar, true);
        QObject::connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, table,
                         fit_height);
    }
}

// A dash for a table with nothing to show yet. Its size is this tab's own fit: the Statistics
// tab's placeholder would leave its row limit following the table's scroll bar, and cut the
// parameter table short once it is filled.
void show_placeholder(QTableWidget* table) {
    const QString dash = QString::fromUtf8("—");
    table->clear();
    table->setColumnCount(1);
    table->setRowCount(1);
    table->setHorizontalHeaderLabels({dash});
    put_cell(table, 0, 0, dash);
    table->resizeColumnsToContents();
    fit_to_content(table, 1);
}

// The first `text_columns` columns hold names and read from the left; the numbers are centred
// under their headers, as a paper sets them.
void show_text_table(const TextTable& text, QTableWidget* table, int text_columns, int max_rows) {
    if (text.rows.empty()) {
        show_placeholder(table);
        return;
    }
    table->clear();
    table->setColumnCount(static_cast<int>(text.headers.size()));
    table->setRowCount(static_cast<int>(text.rows.size()));
    for (int c = 0; c < table->columnCount(); ++c) {
        auto* header = new QTableWidgetItem(utf8(text.headers[static_cast<std::size_t>(c)]));
        header->setTextAlignment(c < text_columns ? Qt::AlignLeft | Qt::AlignVCenter
                                                  : Qt::AlignCenter);
        table->setHorizontalHeaderItem(c, header);
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto& cells = text.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < table->columnCount() && c < static_cast<int>(cells.size()); ++c) {
            put_cell(table, r, c, utf8(cells[static_cast<std::size_t>(c)]));
            if (c >= text_columns) table->item(r, c)->setTextAlignment(Qt::AlignCenter);
        }
    }
    table->resizeColumnsToContents();
    for (int c = 0; c < table->columnCount(); ++c)
        table->setColumnWidth(c, table->columnWidth(c) + 20);
    fit_to_content(table, max_rows);
    table->update();
}

QTableWidget* make_view_table(const QString& object_name, const QString& accessible_name) {
    QTableWidget* table = make_data_table(object_name, accessible_name, {});
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    show_placeholder(table);
    return table;
}

// A section of the tab: its bold title over what is added to the returned column.
QVBoxLayout* titled_column(QWidget* box, const QString& title) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(make_bold_text(title, 14, box));
    return column;
}

}  // namespace app
