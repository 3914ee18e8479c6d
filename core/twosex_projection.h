// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The projection of a population with a two-sex life table: its cells (age, stage), one day's
// step on them, the starts, the daily series, and the results of the table as a matrix
// (period, damping ratio).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/twosex_cohort.h"

namespace lifetable_core {

// A total above this ends a projection: every reported count stays a finite double.
inline constexpr double kProjectionCeiling = 1e300;
inline constexpr std::int64_t kMaxProjectionDays = 3650;
inline constexpr double kMaxProjectionCount = 1e15;

struct ProjectionPlan;

// The table as a sparse matrix on its cells, ordered by age, then stage. A cell nobody of the
// cohort lives in never holds anyone; a sample of a cohort keeps the cohort's cells, those it
// lacks holding nobody, which changes no sum.
struct ProjectionTable {
    std::size_t stages = 0;  // S: the cohort's stage list
    std::size_t ages = 0;    // X: the oldest age + 1
    double N = 0;            // individuals
    std::vector<std::int32_t> cell_age;
    std::vector<std::uint32_t> cell_stage;
    std::vector<double> cell_count;  // n_xj
    // Moves out of cell c: [move_begin[c], move_begin[c + 1]) to move_to with probability move_p.
    std::vector<std::uint32_t> move_begin, move_to;
    std::vector<double> move_p;
    // The cells that lay, their eggs E_xj and fecundity f_xj = E_xj / n_xj.
    std::vector<std::uint32_t> fertile;
    std::vector<double> fertile_eggs, fertile_f;
    // The cells of age 0 and the share b_j = s_0j of an egg that starts in each.
    std::vector<std::uint32_t> newborn;
    std::vector<double> newborn_b;
    // With consumption data: c_xj of every cell, the mean amount an individual of the cell eats
    // in a day (0 in a cell nobody of the sample lives in).
    bool consumption = false;
    std::vector<double> cell_c;
    // The plan of a sample's table, whose cells it keeps from one sample to the next.
    const ProjectionPlan* plan = nullptr;

    std::size_t size() const { return cell_age.size(); }
    // s_xj of cell c.
    double share(std::size_t c) const { return cell_count[c] / N; }
    // l_x m_x = E_x / N by age (0 ... X - 1).
    std::vector<double> lxmx() const;
};

// The cohort laid out to build the table of any sample of its individuals without a search.
struct ProjectionPlan {
    ProjectionTable cells;  // the cohort's cells and moves; counts, probabilities and eggs unset
    // The moves into cell c, by ascending cell of origin: [in_begin[c], in_begin[c + 1]).
    std::vector<std::uint32_t> in_begin, in_move, move_from;
    // The cells individual i lives in, day by day, and the moves between them.
    std::vector<std::uint32_t> path_begin, path_cell, step_begin, step_move;
    // Counted eggs of individual i in row order: [egg_begin[i], egg_begin[i + 1]).
    std::vector<std::uint32_t> egg_begin, egg_fertile;
    std::vector<double> egg_count;
    // Whole counts whose sums stay exact: their order does not matter.
    bool whole_eggs = false;
    // With consumption data, the counted amounts of individual i by age, each at its cell:
    // [amount_begin[i], amount_begin[i + 1]).
    bool consumption = false;
    std::vector<std::uint32_t> amount_begin, amount_cell;
    std::vector<double> amount;
    bool whole_amounts = false;
};

ProjectionPlan make_projection_plan(const TwoSexCohort& cohort);

// Working arrays reused from sample to sample.
struct ProjectionScratch {
    std::vector<std::uint32_t> times_drawn;
    std::vector<double> move_count, cell_amount;
    std::vector<double> state, next;
};

// The table of the cohort itself (eggs summed in row order).
ProjectionTable projection_table(const TwoSexCohort& cohort);

// The table of the sample made of the individuals at draws[0 .. N - 1], in that order (its eggs
// summed in draw order): the same numbers projection_table gives for resample_cohort's sample,
// on the cohort's cells. `table` is overwritten and keeps its storage.
void sample_projection_table(const ProjectionPlan& plan, const std::uint32_t* draws,
                             ProjectionScratch& scratch, ProjectionTable& table);

// n_0 of N0 eggs: N0 b_j in the cells of age 0.
std::vector<double> egg_start(const ProjectionTable& table, double eggs);

// n_0 of stage counts (stage index, count > 0): each count spread over its stage's cells in
// proportion to e^(-r x) s_xj (r taken as 0 when it is not a number). Empty when a stage has no
// occupied cell.
std::vector<double> stage_start(const ProjectionTable& table, double r,
                                const std::vector<std::pair<std::size_t, double>>& counts);

// Where a projection starts: `eggs` eggs, or counts of named stages (positive, in the order
// given) when `stages` is not empty.
struct ProjectionStart {
    double eggs = 10;
    std::vector<std::pair<std::string, double>> stages;

    bool from_eggs() const { return stages.empty(); }
    bool operator==(const ProjectionStart&) const = default;
};

// The start's stages as indices into the cohort's stages. Throws Error "treatment '<label>' has
// no stage '<stage>' (its stages: Egg, L1, Female, Male)." for a stage the cohort lacks.
std::vector<std::pair<std::size_t, double>> start_stages(const TwoSexCohort& cohort,
                                                         const ProjectionStart& start);

// n_0 of a start on a table with growth rate r (stage indices from start_stages); empty when a
// started stage has no occupied cell.
std::vector<double> start_state(const ProjectionTable& table, double r,
                                const ProjectionStart& start,
                                const std::vector<std::pair<std::size_t, double>>& stages);

// One day: next = A state. Returns the eggs laid on the day.
double projection_step(const ProjectionTable& table, const std::vector<double>& state,
                       std::vector<double>& next);

// What a daily series counts.
// What a daily series counts. With consumption data, C_t = sum of c_xj n_t(x, j) over the
// cells and its running sum over the days up to t.
enum class SeriesKind : std::uint8_t {
    stage_total,
    total,
    births,
    consumption,
    consumption_cumulative
};

// One number per day 0 ... last_day; `banded` series get bootstrap bands.
struct DailySeries {
    SeriesKind kind = SeriesKind::total;
    std::string name;  // the stage of a stage total; "total", "births"
    bool banded = true;
    std::vector<double> values;
};

struct Projection {
    std::int64_t last_day = 0;
    bool stopped = false;  // ended before the days asked: the next total would pass the ceiling
    // The stage totals in stage order, then the total, then the births; with consumption data
    // then the consumption and its running sum.
    std::vector<DailySeries> series;

    const DailySeries* find(SeriesKind kind, const std::string& name = {}) const;
};

// Days 0 ... days from n_0, ending earlier at the ceiling; stage names name the stage totals.
Projection project(const ProjectionTable& table, std::vector<double> start, std::int64_t days,
                   const std::vector<std::string>& stage_names);

// The number of banded series of a table: every stage total and the total, and with
// consumption data the consumption and its running sum.
inline std::size_t banded_series(const ProjectionTable& table) {
    return table.stages + 1 + (table.consumption ? 2 : 0);
}

// The banded series of a projection day by day, into row[series * (days + 1) + day] for
// days 0 ... days (the stage totals, the total, then any consumption series); a day past the
// ceiling and every later one hold +infinity in every series. The fast path of the bootstrap bands.
void project_banded(const ProjectionTable& table, const std::vector<double>& start,
                    std::int64_t days, ProjectionScratch& scratch, double* row);

// Samples projected side by side: every sample of a plan has the plan's cells and moves, so
// one pass over them steps this many samples at once, each with exactly its own numbers.
inline constexpr std::size_t kProjectionLanes = 8;

struct LaneScratch {
    std::vector<double> p, f, b, c, state, next, totals;
};

// project_banded for `lanes` (at most kProjectionLanes) sample tables of `plan` at once: lane l
// gets exactly what project_banded gives for tables[l] and starts[l], its value k at
// rows[l][k * stride].
void project_banded_lanes(const ProjectionPlan& plan, const ProjectionTable* const* tables,
                          const std::vector<double>* const* starts, std::size_t lanes,
                          std::int64_t days, LaneScratch& scratch, double* const* rows,
                          std::size_t stride = 1);

// The greatest common divisor of x + 1 over the ages that lay; 0 when none does.
std::int64_t projection_period(const std::vector<double>& lxmx);

// lambda over the modulus of the next largest root of sum_x lxmx[x] mu^-(x + 1) = 1: exactly 1
// when the period is above 1; NaN when lambda is not a number, when only age 0 lays, or when
// the roots cannot be found.
double damping_ratio(const std::vector<double>& lxmx, double lambda);

}  // namespace lifetable_core
