// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/results_writer.h"

#include "workbook/sheet_names.h"
#include "workbook/xlsx_output.h"

namespace workbook {
namespace {

using lifetable_core::SummaryRow;
using stats_bootstrap::BootTables;

// Headings fill row 0 from column 0, so the writers below put item i of their data on row i + 1.
// An empty list writes nothing.
void write_header(XlsxOutput& out, lxw_worksheet* sheet, const std::vector<std::string>& names) {
    for (std::size_t c = 0; c < names.size(); ++c) out.write_text(sheet, 0, c, names[c]);
}

// One row per treatment, label first. With an empty summary the sheet is still added and holds
// only its headings.
void write_summary_sheet(XlsxOutput& out, SheetNames& names,
                         const std::vector<SummaryRow>& summary) {
    lxw_worksheet* sheet = out.add_sheet(names.claim("summary"));
    write_header(out, sheet, lifetable_core::summary_external_columns());
    for (std::size_t i = 0; i < summary.size(); ++i) {
        const SummaryRow& r = summary[i];
        const std::size_t row = i + 1;
        out.write_text(sheet, row, 0, r.Tratamento);
        std::size_t col = 1;
        // Columns follow the order of classic_params() from column 1, while the headings come from
        // summary_external_columns(). The two lists must keep the same order and length, or values
        // land under the wrong heading.
        for (const auto& p : lifetable_core::classic_params())
            out.write_number(sheet, row, col++, p.value(r));
    }
}

void write_series_sheet(XlsxOutput& out, SheetNames& names, const std::string& label,
                        const lifetable_core::Series& s) {
    lxw_worksheet* sheet = out.add_sheet(names.claim("series_" + label));
    write_header(out, sheet, {"age", "lx", "mx", "ex"});
    // The ages set the number of rows. A shorter lx, mx or ex leaves its remaining cells
    // unwritten: with 5 ages and 3 mx values, rows 4 and 5 have no mx. Values beyond the last age
    // are not written.
    for (std::size_t i = 0; i < s.age.size(); ++i) {
        const std::size_t row = i + 1;
        out.write_number(sheet, row, 0, static_cast<double>(s.age[i]));
        if (i < s.lx.size()) out.write_number(sheet, row, 1, s.lx[i]);
        if (i < s.mx.size()) out.write_number(sheet, row, 2, s.mx[i]);
        if (i < s.ex.size()) out.write_number(sheet, row, 3, s.ex[i]);
    }
}

void write_means_sheet(XlsxOutput& out, SheetNames& names,
                       const stats_bootstrap::MeansTable& means) {
    lxw_worksheet* sheet = out.add_sheet(names.claim("means_se"));
    write_header(out, sheet, stats_bootstrap::means_se_columns());
    for (std::size_t i = 0; i < means.size(); ++i) {
        const auto& m = means[i];
        const std::size_t row = i + 1;
        out.write_text(sheet, row, 0, m.Tratamento);
        std::size_t col = 1;
        // Mean and standard error go side by side for each parameter, and the letters follow as a
        // block after the last pair. With 3 parameters the pairs take columns 1 to 6 and the
        // letters 7 to 9, an order means_se_columns() has to match.
        for (const auto& p : m.params) {
            out.write_number(sheet, row, col++, p.mean);
            out.write_number(sheet, row, col++, p.se);
        }
        for (const auto& p : m.params) out.write_text(sheet, row, col++, p.letter);
    }
}

void write_formatted_sheet(XlsxOutput& out, SheetNames& names,
                           const stats_bootstrap::FormattedTable& table) {
    lxw_worksheet* sheet = out.add_sheet(names.claim("formatted_table"));
    write_header(out, sheet, stats_bootstrap::formatted_columns());
    // Every cell is written as text, even one that reads as a number, and each row runs to its own
    // length.
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t c = 0; c < table[i].size(); ++c)
            out.write_text(sheet, i + 1, c, table[i][c]);
}

}  // namespace

// Sheets are added in the order summary, one per series as the map iterates, then the two
// bootstrap sheets, which are left out when boot_tables is empty.
void write_results_workbook(const std::filesystem::path& file,
                            const std::vector<SummaryRow>& summary,
                            const lifetable_core::SeriesMap& series_map,
                            const std::optional<BootTables>& boot_tables) {
    XlsxOutput out(file);
    SheetNames names;
    write_summary_sheet(out, names, summary);
    for (const auto& [label, series] : series_map) write_series_sheet(out, names, label, series);
    if (boot_tables) {
        write_means_sheet(out, names, boot_tables->means);
        write_formatted_sheet(out, names, boot_tables->formatted);
    }
    // Closing comes last, once every sheet is filled; an exception from a sheet writer skips it.
    out.close();
}

// Uses the same sheet writer as the full workbook, so the summary layout is identical in both.
void write_summary_workbook(const std::filesystem::path& file,
                            const std::vector<SummaryRow>& summary) {
    // The full export's archive holds this workbook: a fixed creation time (1980-01-01 00:00
    // UTC, the archive's own entry time) keeps two exports of the same data byte-identical.
    constexpr std::time_t fixed_created = 315532800;
    XlsxOutput out(file, fixed_created);
    SheetNames names;
    write_summary_sheet(out, names, summary);
    out.close();
}

}  // namespace workbook
