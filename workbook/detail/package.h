// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The package around the sheets: relationships, the workbook part, the sheet list with each
// sheet's part, the shared-strings part and the date system. Inside the reader only; uses
// the archive access and pugixml (small parts read whole into a tree).
#include <string>
#include <vector>

#include "zip_part.h"

namespace workbook::detail {

struct WorkbookStructure {
    std::string workbook_part;
    std::vector<std::string> names;        // sheet names in workbook order
    std::vector<std::string> sheet_parts;  // empty when the workbook names no part for a sheet
    std::string shared_strings_part;       // empty when there is none
    bool date1904 = false;
};

// Finds the workbook part and reads the sheet list. Throws lifetable_core::Error when the
// archive holds no workbook (an OpenDocument file says so) or its parts are damaged.
WorkbookStructure read_structure(const Archive& archive);

}  // namespace workbook::detail
