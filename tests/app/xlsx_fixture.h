// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/cell_value.h"

namespace app_test {

using lifetable_core::CellValue;

struct Sheet {
    std::string name;
    std::vector<std::vector<CellValue>> rows;  // the first row holds the headers
};

// Writes a workbook of the given sheets (numbers as numbers, texts as texts, empty cells
// left out).
void write_xlsx(const std::filesystem::path& file, const std::vector<Sheet>& sheets);

// A small valid experiment: treatments A (3 individuals) and B (2), with egg rows.
std::vector<Sheet> good_experiment();

// 120 individuals in two treatments, so that a long run stays long on a fast machine.
std::vector<Sheet> larger_experiment();

}  // namespace app_test
