// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTableWidget;

namespace app {

// What assistive tools read of a data table: its column headers, then its cells row by row,
// each cell knowing its header. A table without rows is a valid table of headers only: the
// cell of a row that is not there is simply absent, as a tool reading the headers of an
// empty table asks for row 0.
void make_accessible_table(QTableWidget* table);

}  // namespace app
