// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sheet part streamed into a table. Inside the reader only; uses the streaming XML
// reader, the shared strings and the cell text rules.
#include <string>

#include "shared_strings.h"
#include "workbook/xlsx_reader.h"
#include "xml_stream.h"

namespace workbook::detail {

// Reads the sheet part behind `xml` as XlsxReader::read_sheet_contents describes. Shared
// strings are referenced while the rows are read and copied only into the rows kept, and
// everything held counts against the limits.
SheetContents read_sheet_part(XmlStream& xml, const SharedStrings& shared, const std::string& sheet,
                              const ReaderLimits& limits, bool date1904);

// The same part as XlsxReader::read_sheet_grid describes it: every column kept, no header.
SheetGrid read_sheet_grid_part(XmlStream& xml, const SharedStrings& shared,
                               const std::string& sheet, const ReaderLimits& limits, bool date1904);

}  // namespace workbook::detail
