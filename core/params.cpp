// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/params.h"

#include <cstdint>

#include "core/number_format.h"

namespace lifetable_core {

// Formats one parameter value as cell text: the display form ignores the count rule, while a
// report truncates counts, so 12.7 gives "12".
std::string param_cell(double value, NumberRule rule, CellForm form) {
    if (form == CellForm::display) return format_g6(value);
    if (rule == NumberRule::count) return std::to_string(static_cast<std::int64_t>(value));
    return format_rounded(value, 4);
}

}  // namespace lifetable_core
