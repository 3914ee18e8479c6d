// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a loaded workbook holds, in the few numbers a person checks first: did the file read
// hold the experiment meant?
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/table.h"

namespace actions {

// The counts of one treatment.
struct TreatmentCounts {
    std::string label;
    std::size_t individuals = 0;
    std::size_t females = 0;
    std::size_t males = 0;
    std::size_t egg_rows = 0;
    // Absent without a usable stages sheet.
    std::optional<std::size_t> stage_rows;
};

struct WorkbookSummary {
    // The treatments of the individuals, in order of first appearance.
    std::vector<std::string> treatments;
    std::size_t individuals = 0;
    std::size_t females = 0;
    std::size_t males = 0;
    std::size_t egg_rows = 0;
    // Absent without a usable stages sheet.
    std::optional<std::size_t> stage_rows;
    // One entry per treatment of the individuals, in the same order; egg and stage rows of a
    // treatment without individuals count in the totals only.
    std::vector<TreatmentCounts> per_treatment;
};

// Counts of the normalized tables; `stages` null when there is no usable stages sheet.
WorkbookSummary summarize_workbook(const lifetable_core::Table& df_ind,
                                   const lifetable_core::Table& df_eggs,
                                   const lifetable_core::Table* stages);

// "2 treatments (A, B); 5 individuals: 3 females, 2 males; 5 egg rows; no stages sheet." Past
// eight treatments the list ends in "and 4 more".
std::string summary_text(const WorkbookSummary& summary);

}  // namespace actions
