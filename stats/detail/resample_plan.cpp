// SPDX-License-Identifier: GPL-3.0-or-later
#include "resample_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>

namespace stats_bootstrap {
namespace {

using lifetable_core::CellValue;
using lifetable_core::Table;

const CellValue& cell_at(const std::vector<CellValue>& row, std::size_t col) {
    static const CellValue empty;
    return col < row.size() ? row[col] : empty;
}

std::string label_of(const CellValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return lifetable_core::cell_text(v);
}

// Cells of the very same value, down to the bits of a number (-0 and 0 differ, NaN equals
// itself), so that they surely give the same label.
bool identical(const CellValue& a, const CellValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* da = std::get_if<double>(&a))
        return std::bit_cast<std::uint64_t>(*da) ==
               std::bit_cast<std::uint64_t>(std::get<double>(b));
    return a == b;
}

// A FemaleID that names no female: an empty cell, empty text or a missing number.
bool names_no_female(const CellValue& id) {
    if (lifetable_core::is_empty(id)) return true;
    if (const auto* s = std::get_if<std::string>(&id)) return s->empty();
    return std::isnan(std::get<double>(id));
}

// Female group order: every number (ascending by value) before every text (by code point).
// Equal keys are the same female, so 3 and 3.0 share a group and a number never meets a text.
bool female_before(const CellValue& a, const CellValue& b) {
    const auto* da = std::get_if<double>(&a);
    const auto* db = std::get_if<double>(&b);
    if (da && db) return *da < *db;
    if (da || db) return da != nullptr;
    return std::get<std::string>(a) < std::get<std::string>(b);
}

struct TreatmentRows {
    std::vector<std::size_t> individuals;
    std::vector<std::size_t> eggs;
};

void add_egg_groups(TreatmentPlan& plan, const std::vector<std::size_t>& rows,
                    const std::vector<lifetable_core::EggObs>& all_eggs, const Table& eggs,
                    std::size_t female_col) {
    std::vector<std::size_t> named;
    for (auto r : rows)
        if (!names_no_female(cell_at(eggs.rows[r], female_col))) named.push_back(r);
    if (named.empty()) {
        for (auto r : rows) plan.fixed_eggs.push_back(all_eggs[r]);
        return;
    }
    auto id = [&](std::size_t r) -> const CellValue& { return cell_at(eggs.rows[r], female_col); };
    auto before = [&](std::size_t a, std::size_t b) { return female_before(id(a), id(b)); };
    // A stable sort keeps each female's records in table order; sheets usually list them
    // female by female already.
    if (!std::is_sorted(named.begin(), named.end(), before))
        std::stable_sort(named.begin(), named.end(), before);
    for (std::size_t k = 0; k < named.size(); ++k) {
        if (k > 0 && !lifetable_core::same_cell(id(named[k - 1]), id(named[k])))
            plan.group_begin.push_back(plan.group_eggs.size());
        plan.group_eggs.push_back(all_eggs[named[k]]);
    }
    plan.group_begin.push_back(plan.group_eggs.size());
}

}  // namespace

std::vector<TreatmentPlan> make_resample_plan(const Table& ind, const Table& eggs) {
    const std::size_t ind_trt = *ind.column_index("Treatment");
    const std::size_t sex = *ind.column_index("Sex");
    const std::size_t immature = *ind.column_index("ImmatureDays");
    const std::size_t adult = *ind.column_index("AdultDays");
    const std::size_t egg_trt = *eggs.column_index("Treatment");
    const std::size_t female = *eggs.column_index("FemaleID");
    const std::size_t day = *eggs.column_index("AdultDay");
    const std::size_t count = *eggs.column_index("Eggs");

    // std::map keeps the labels in code-point order.
    std::map<std::string, TreatmentRows> rows;
    for (std::size_t r = 0; r < ind.rows.size(); ++r)
        rows[label_of(cell_at(ind.rows[r], ind_trt))].individuals.push_back(r);
    std::vector<lifetable_core::EggObs> all_eggs;
    all_eggs.reserve(eggs.rows.size());
    // Records of one treatment usually follow each other: the previous row's treatment is
    // looked up again only when the cell changes.
    const CellValue* last_label = nullptr;
    auto it = rows.end();
    for (std::size_t r = 0; r < eggs.rows.size(); ++r) {
        const auto& row = eggs.rows[r];
        all_eggs.push_back(lifetable_core::make_egg(cell_at(row, day), cell_at(row, count)));
        const CellValue& label = cell_at(row, egg_trt);
        if (last_label == nullptr || !identical(label, *last_label))
            it = rows.find(label_of(label));
        last_label = &label;
        if (it != rows.end()) it->second.eggs.push_back(r);
    }

    std::vector<TreatmentPlan> plans;
    plans.reserve(rows.size());
    for (const auto& [label, trt_rows] : rows) {
        TreatmentPlan& plan = plans.emplace_back();
        plan.label = label;
        for (auto r : trt_rows.individuals) {
            const auto& row = ind.rows[r];
            plan.individuals.push_back(lifetable_core::make_individual(
                cell_at(row, sex), cell_at(row, immature), cell_at(row, adult)));
        }
        add_egg_groups(plan, trt_rows.eggs, all_eggs, eggs, female);
    }
    return plans;
}

}  // namespace stats_bootstrap
