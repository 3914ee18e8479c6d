// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data check as the window shows it: one console line and the findings list under the
// Data tab's preview.
#include <QString>
#include <vector>

#include "workbook/data_check.h"

class QTableWidget;
class QWidget;

namespace app {

// "Data check: 3 warnings, 2 notes.", "Data check: 3 warnings." without notes, "Data check: no
// warnings, 2 notes." when there are notes only, "Data check: no findings." otherwise.
QString data_check_line(const std::vector<workbook::Finding>& findings);

// An empty findings list: Severity (word and sign), Sheet, Row, Column, Value, Message, the
// message wrapped in full; sortable by a click on a header, rows by number.
QTableWidget* make_findings_table(QWidget* parent = nullptr);

// One row per finding, in the check's order (sheet, then row), unsorted until the user sorts.
void show_findings(QTableWidget* table, const std::vector<workbook::Finding>& findings);

}  // namespace app
