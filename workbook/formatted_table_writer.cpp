// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/formatted_table_writer.h"

#include "workbook/xlsx_output.h"

namespace workbook {
namespace {

// Writes one table to a workbook with a single sheet: a bold header row from formatted_columns(),
// then the rows below it. The two formats are made once and shared, the header format also going
// to each header cell. Column widths follow the rows, and close() comes last.
constexpr double kHeaderHeight = 18;
constexpr double kRowHeight = 16;
constexpr double kFirstColumnWidth = 14;
constexpr double kColumnWidth = 16;

lxw_format* boxed_centre_format(XlsxOutput& out, bool bold) {
    lxw_format* format = out.add_format();
    if (bold) format_set_bold(format);
    format_set_align(format, LXW_ALIGN_CENTER);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(format, LXW_BORDER_THIN);
    return format;
}

}  // namespace

void write_formatted_table(const std::filesystem::path& file,
                           const stats_bootstrap::FormattedTable& table) {
    XlsxOutput out(file);
    lxw_worksheet* sheet = out.add_sheet("table");
    lxw_format* header_format = boxed_centre_format(out, true);
    lxw_format* cell_format = boxed_centre_format(out, false);

    const std::vector<std::string>& headers = stats_bootstrap::formatted_columns();
    out.set_row(sheet, 0, kHeaderHeight, header_format);
    for (std::size_t c = 0; c < headers.size(); ++c)
        out.write_text(sheet, 0, c, headers[c], header_format);
    // Data cells carry no format of their own: they take the row's, as do the empty cells
    // beside the table.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Sheet row 0 holds the header, so table row i goes to sheet row i + 1: the first entry
        // lands on spreadsheet row 2.
        out.set_row(sheet, i + 1, kRowHeight, cell_format);
        for (std::size_t c = 0; c < table[i].size(); ++c)
            out.write_text(sheet, i + 1, c, table[i][c]);
    }
    out.set_columns(sheet, 0, 0, kFirstColumnWidth);
    // Both bounds are included, as in the call for column 0 alone: with 5 headers this sets
    // columns 1 to 4.
    out.set_columns(sheet, 1, headers.size() - 1, kColumnWidth);
    out.close();
}

}  // namespace workbook
