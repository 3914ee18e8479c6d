// SPDX-License-Identifier: GPL-3.0-or-later
// A libFuzzer target for the way records become cohorts and life tables: the bytes choose
// individuals, egg rows and stage rows from labels, sex words and day and egg counts that
// include the extremes a typing error makes (negative, huge, not a number), so that sums past
// any limit, repeated and clashing stages and unknown IDs all arise. Whatever the records,
// the data check and the two-sex analysis must end with findings, results or one Error.
//   cmake --preset fuzz && cmake --build --preset fuzz && build/fuzz/tools/fuzz_cohorts
//   -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/error.h"
#include "core/table.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "workbook/data_check.h"
#include "workbook/loader.h"

namespace {

using lifetable_core::CellValue;
using lifetable_core::Table;

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    template <std::size_t N>
    const char* pick(const char* const (&from)[N]) {
        return from[next() % N];
    }

    // A count as a cell: mostly ordinary, sometimes at an extreme, sometimes no number.
    CellValue count() {
        static const double extremes[] = {0,      -1,     2.5,    99999,   100000, 100001,
                                          1e15,   -1e15,  9.2e18, -9.2e18, 1e300,  1e308,
                                          -1e308, 4.5e15, 0.5,    -0.5};
        const std::uint8_t kind = next();
        if (kind < 128) return CellValue{static_cast<double>(next() % 40)};
        if (kind < 200) return CellValue{extremes[next() % std::size(extremes)]};
        if (kind < 220) return CellValue{std::numeric_limits<double>::infinity()};
        if (kind < 240) return CellValue{std::string("x")};
        return CellValue{};
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const kLabels[] = {"A", "B", "", " A "};
const char* const kSexes[] = {"F", "M", "female", "macho", "x", ""};
const char* const kStages[] = {"Egg", "L1", "Pupa", "Female", "male", "Pre-adult", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    Table ind{lifetable_core::individuals_columns(), {}};
    Table eggs{lifetable_core::eggs_columns(), {}};
    workbook::StagesSheet stages;
    stages.table = Table{lifetable_core::stages_columns(), {}};
    while (!in.empty()) {
        const std::uint8_t sheet = in.next() % 3;
        const CellValue label{std::string(in.pick(kLabels))};
        const CellValue id{static_cast<double>(in.next() % 8)};
        if (sheet == 0)
            ind.rows.push_back(
                {label, id, CellValue{std::string(in.pick(kSexes))}, in.count(), in.count()});
        else if (sheet == 1)
            eggs.rows.push_back({label, id, in.count(), in.count()});
        else
            stages.table.rows.push_back(
                {label, id, CellValue{std::string(in.pick(kStages))}, in.count()});
    }
    workbook::LoadResult loaded;
    loaded.df_ind = ind;
    loaded.df_eggs = eggs;
    loaded.stages = stages;
    static_cast<void>(workbook::data_check(loaded));
    try {
        const auto built = lifetable_core::build_twosex_cohorts(ind, eggs, &stages.table);
        for (const auto& cohort : built.cohorts) {
            lifetable_core::TwoSexCurves curves;
            const auto estimate = lifetable_core::twosex_estimate(cohort, &curves);
            // Means of day counts under the lifespan limit stay within it.
            const double days = estimate["total_longevity"];
            if (!(std::isnan(days) || (days >= 0 && days <= lifetable_core::kMaxLifespan)))
                __builtin_trap();
        }
    } catch (const lifetable_core::Error&) {
    }
    return 0;
}
