// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cell_value.h"

#include <cstdint>

#include "core/number_format.h"

namespace lifetable_core {

// Turns a spreadsheet cell into text and compares two cells, by the kind of value the variant
// holds.
std::string cell_text(const CellValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* d = std::get_if<double>(&v)) {
        constexpr double two53 = 9007199254740992.0;
        // Under this bound the cast to int64 is exact and cannot overflow: 3.0 gives "3", while
        // 2.5 goes to format_shortest.
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < two53)
            return std::to_string(static_cast<std::int64_t>(*d));
        return format_shortest(*d);
    }
    return "";
}

bool same_cell(const CellValue& a, const CellValue& b) {
    // NaN equals nothing, itself included, so two missing numbers differ, while two empty cells
    // are the same.
    return a == b;
}

}  // namespace lifetable_core
