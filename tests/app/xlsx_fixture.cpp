// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsx_fixture.h"

#include <xlsxwriter.h>

#include <stdexcept>

namespace app_test {

// Builds small life-table workbooks in memory and writes them to disk for tests. The two
// experiment functions each return an individuals sheet and an eggs sheet as rows of typed cells,
// headers first, and write_xlsx turns such a list into a file, throwing if that fails. Egg rows
// point back to individuals through treatment and ID, so the two sheets of an experiment have to
// be changed together.
void write_xlsx(const std::filesystem::path& file, const std::vector<Sheet>& sheets) {
    lxw_workbook* wb = workbook_new(file.string().c_str());
    if (!wb) throw std::runtime_error("cannot create " + file.string());
    for (const auto& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                const CellValue& v = sheet.rows[r][c];
                // A cell that holds neither a number nor a text matches no branch and leaves a gap
                // in the sheet.
                if (const double* d = std::get_if<double>(&v))
                    worksheet_write_number(ws, row, col, *d, nullptr);
                else if (const std::string* s = std::get_if<std::string>(&v))
                    worksheet_write_string(ws, row, col, s->c_str(), nullptr);
            }
        }
    }
    // libxlsxwriter assembles the file only on closing, which also frees wb, so an unwritable path
    // shows up here and not at workbook_new.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + file.string());
}

std::vector<Sheet> good_experiment() {
    using S = std::string;
    Sheet ind{"individuals",
              {{S("Treatment"), S("ID"), S("Sex"), S("ImmatureDays"), S("AdultDays")},
               {S("A"), 1.0, S("F"), 10.0, 5.0},
               {S("A"), 2.0, S("M"), 11.0, 4.0},
               {S("A"), 3.0, S("F"), 12.0, 6.0},
               {S("B"), 4.0, S("F"), 9.0, 3.0},
               {S("B"), 5.0, S("M"), 10.0, 2.0}}};
    Sheet eggs{"eggs",
               {{S("Treatment"), S("FemaleID"), S("AdultDay"), S("Eggs")},
                {S("A"), 1.0, 1.0, 4.0},
                {S("A"), 1.0, 2.0, 6.0},
                {S("A"), 3.0, 1.0, 5.0},
                {S("B"), 4.0, 1.0, 3.0},
                {S("B"), 4.0, 2.0, 2.0}}};
    return {ind, eggs};
}

// More individuals than the small experiment, so that a long run stays long on a fast machine.
std::vector<Sheet> larger_experiment() {
    using S = std::string;
    Sheet ind{"individuals",
              {{S("Treatment"), S("ID"), S("Sex"), S("ImmatureDays"), S("AdultDays")}}};
    Sheet eggs{"eggs", {{S("Treatment"), S("FemaleID"), S("AdultDay"), S("Eggs")}}};
    for (int i = 0; i < 120; ++i) {
        const S trt = i % 2 ? "B" : "A";
        const double id = i + 1;
        // For i = 13 this gives treatment B, ID 14, F, 11 immature days and 5 adult days; the loop
        // below then adds egg days 1 to 5 with 0, 1, 2, 3 and 4 eggs. Multiples of 3 are males and
        // get no egg rows.
        ind.rows.push_back({trt, id, S(i % 3 ? "F" : "M"), 8.0 + i % 5, 3.0 + i % 11});
        if (i % 3)
            for (int day = 1; day <= 3 + i % 11; ++day)
                eggs.rows.push_back({trt, id, double(day), double((i + day) % 7)});
    }
    return {ind, eggs};
}

}  // namespace app_test
