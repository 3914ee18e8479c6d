// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tables of results the window's tabs show, sized and filled one way.
#include <QString>
#include <exception>

#include "app/twosex_view.h"
#include "core/error.h"

class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace app {

// The table's own size: as wide as its columns, and as high as its rows up to `max_rows`; a
// table narrower than its columns scrolls sideways in its own frame.
void fit_to_content(QTableWidget* table, int max_rows);
// A dash for a table with nothing to show yet.
void show_placeholder(QTableWidget* table);
// The first `text_columns` columns read from the left; the numbers are centred.
void show_text_table(const TextTable& text, QTableWidget* table, int text_columns, int max_rows);
// A read-only table without row numbers, showing the placeholder.
QTableWidget* make_view_table(const QString& object_name, const QString& accessible_name);
// A section of a tab: its bold title over what is added to the returned column.
QVBoxLayout* titled_column(QWidget* box, const QString& title);

// Runs work meant for a thread of its own and returns the message of its failure, empty when
// it succeeded: nothing may leave the thread.
template <class F>
QString failure_of(F&& work, const char* doing) noexcept {
    try {
        work();
        return {};
    } catch (const std::exception& e) {
        return QString::fromStdString(lifetable_core::failure_message(e, doing));
    } catch (...) {
        return "unexpected failure.";
    }
}

}  // namespace app
