// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core unit is the life-table engine; it uses only the C++ standard library.
// This header: a sheet as column names and rows of cells, and the canonical column sets.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"

namespace lifetable_core {

// An observation table at a boundary: column names plus rows of cells, in sheet order.
struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<CellValue>> rows;

    // Index of the first column with exactly this name.
    std::optional<std::size_t> column_index(std::string_view name) const {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == name) return i;
        return std::nullopt;
    }
    bool operator==(const Table&) const = default;
};

inline const std::vector<std::string>& individuals_columns() {
    static const std::vector<std::string> cols{"Treatment", "ID", "Sex", "ImmatureDays",
                                               "AdultDays"};
    return cols;
}
inline const std::vector<std::string>& eggs_columns() {
    static const std::vector<std::string> cols{"Treatment", "FemaleID", "AdultDay", "Eggs"};
    return cols;
}

}  // namespace lifetable_core
