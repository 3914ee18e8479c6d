// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/lifetable.h"
#include "core/table.h"

namespace stats_bootstrap {

// What one treatment contributes to every bootstrap iteration, prepared once so that an
// iteration only copies typed records by drawn position.
struct TreatmentPlan {
    std::string label;
    std::vector<lifetable_core::IndividualObs> individuals;
    // The egg records of the female groups, group after group in group order, each group's
    // records in table order; group g spans [group_begin[g], group_begin[g + 1]).
    std::vector<lifetable_core::EggObs> group_eggs;
    std::vector<std::size_t> group_begin{0};
    // Records that enter every iteration unchanged: all of the treatment's egg records when
    // none of them names a female, otherwise none.
    std::vector<lifetable_core::EggObs> fixed_eggs;

    std::size_t groups() const { return group_begin.size() - 1; }
    std::span<const lifetable_core::EggObs> group(std::size_t g) const {
        return {group_eggs.data() + group_begin[g], group_begin[g + 1] - group_begin[g]};
    }
    // Draws this treatment takes per iteration: its individuals, then its female groups.
    std::size_t draws() const { return individuals.size() + groups(); }
};

// The treatments of the individuals table in treatment order. Takes standardized tables.
std::vector<TreatmentPlan> make_resample_plan(const lifetable_core::Table& ind,
                                              const lifetable_core::Table& eggs);

}  // namespace stats_bootstrap
