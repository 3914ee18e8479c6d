// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/twosex_projection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>

#include "core/eigenvalues.h"
#include "core/error.h"
#include "core/twosex_stable.h"

namespace lifetable_core {
namespace {

// Turns a cohort's individual life histories into a day-by-day population projection over cells, a
// cell being one age and stage in which somebody lived. make_projection_plan lays out cells, moves
// between them, eggs and amounts once; projection_table (each individual once) and
// sample_projection_table (a drawn sample) fill that layout with counts and probabilities. A start
// state, from eggs or from stage counts, is then advanced by projection_step in project and
// project_banded, while project_banded_lanes advances several samples side by side. Summation
// order is kept deliberately wherever amounts may be fractional, because floating-point sums
// depend on it. The last functions derive the period and the damping ratio from the egg curve.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The stage of individual i on each day of its life.
std::vector<std::size_t> stage_by_age(const TwoSexCohort& c, const TwoSexIndividual& i) {
    // Entry x is the stage at age x, so the length is the lifespan in days. Spells of 3 and 2 days
    // and A = 4 give 9 entries, the last four adult; a negative duration counts as 0.
    std::vector<std::size_t> out;
    for (const auto& spell : i.preadult)
        out.insert(out.end(), static_cast<std::size_t>(std::max<std::int64_t>(0, spell.days)),
                   spell.stage);
    if (i.adult != AdultStage::none)
        out.insert(out.end(), static_cast<std::size_t>(std::max<std::int64_t>(0, i.A)),
                   adult_stage_index(c, i.adult));
    return out;
}

// Counts of cells and moves, and the derived probabilities, of a sample drawn `times` over.
void fill_counts(const ProjectionPlan& plan, const std::vector<std::uint32_t>& times,
                 ProjectionScratch& s, ProjectionTable& t) {
    const ProjectionTable& cells = plan.cells;
    // The layout is copied only when the table is not yet marked as belonging to this plan, so
    // repeated samples rewrite numbers alone. The plan is recognised by its address, so a table
    // must not be carried over to another plan built in the same place.
    if (t.plan != &plan) {
        t.stages = cells.stages;
        t.ages = cells.ages;
        t.cell_age = cells.cell_age;
        t.cell_stage = cells.cell_stage;
        t.move_begin = cells.move_begin;
        t.move_to = cells.move_to;
        t.fertile = cells.fertile;
        t.newborn = cells.newborn;
        t.consumption = plan.consumption;
    }
    t.cell_count.assign(cells.size(), 0.0);
    s.move_count.assign(cells.move_to.size(), 0.0);
    t.N = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::uint32_t k = times[i];
        // N counts draws, including those of individuals with no day of life, which stand in no
        // cell.
        t.N += k;
        if (k == 0) continue;
        const auto w = static_cast<double>(k);
        for (std::uint32_t p = plan.path_begin[i]; p < plan.path_begin[i + 1]; ++p)
            t.cell_count[plan.path_cell[p]] += w;
        for (std::uint32_t p = plan.step_begin[i]; p < plan.step_begin[i + 1]; ++p)
            s.move_count[plan.step_move[p]] += w;
    }
    // Those who die in a cell make no move, so its probabilities may sum to less than 1: of 10
    // individuals, 7 staying in the stage and 2 entering the next give 0.7 and 0.2, and 0.1 is
    // lost. A cell no drawn individual lived in gets 0 instead of 0/0.
    t.move_p.resize(s.move_count.size());
    for (std::size_t c = 0; c < t.size(); ++c)
        for (std::uint32_t m = t.move_begin[c]; m < t.move_begin[c + 1]; ++m)
            t.move_p[m] = t.cell_count[c] > 0 ? s.move_count[m] / t.cell_count[c] : 0.0;
    // The chance that an egg starts in each age 0 cell. Without individuals there is no such cell,
    // so N = 0 is never divided by.
    t.newborn_b.resize(t.newborn.size());
    for (std::size_t k = 0; k < t.newborn.size(); ++k)
        t.newborn_b[k] = t.cell_count[t.newborn[k]] / t.N;
    // Only cleared here: the callers add the eggs in the order their rounding needs, then call
    // finish_fecundity.
    t.fertile_eggs.assign(t.fertile.size(), 0.0);
}

void finish_fecundity(ProjectionTable& t) {
    t.fertile_f.resize(t.fertile.size());
    for (std::size_t k = 0; k < t.fertile.size(); ++k) {
        // A sample may miss every female of a fertile cell, so n can be 0 even though the plan
        // lists the cell.
        const double n = t.cell_count[t.fertile[k]];
        t.fertile_f[k] = n > 0 ? t.fertile_eggs[k] / n : 0.0;
    }
}

// Adds the eggs of the individuals drawn `times` over when their order does not matter.
void add_whole_eggs(const ProjectionPlan& plan, const std::vector<std::uint32_t>& times,
                    ProjectionTable& t) {
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i] == 0) continue;
        // Multiplying replaces repeated adding, 3 draws of 5 eggs adding 15 at once. This matches
        // the draw-by-draw sum because whole_eggs guarantees exact sums.
        const auto w = static_cast<double>(times[i]);
        for (std::uint32_t e = plan.egg_begin[i]; e < plan.egg_begin[i + 1]; ++e)
            t.fertile_eggs[plan.egg_fertile[e]] += w * plan.egg_count[e];
    }
}

// Adds the amounts of the individuals drawn `times` over, individual by individual: the
// cohort's own order, or any order when the amounts are whole.
void add_amounts(const ProjectionPlan& plan, const std::vector<std::uint32_t>& times,
                 ProjectionScratch& s) {
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i] == 0) continue;
        // For projection_table the weight is 1, which leaves fractional amounts unchanged, so only
        // the order of the individuals matters there.
        const auto w = static_cast<double>(times[i]);
        for (std::uint32_t a = plan.amount_begin[i]; a < plan.amount_begin[i + 1]; ++a)
            s.cell_amount[plan.amount_cell[a]] += w * plan.amount[a];
    }
}

// c_xj = A_xj / n_xj from the amounts summed into the scratch; 0 where nobody lives.
void finish_consumption(const ProjectionScratch& s, ProjectionTable& t) {
    t.cell_c.resize(t.size());
    for (std::size_t c = 0; c < t.size(); ++c)
        t.cell_c[c] = t.cell_count[c] > 0 ? s.cell_amount[c] / t.cell_count[c] : 0.0;
}

// The consumption of a state: c_xj n(x, j) summed in cell order.
double consumption_of(const ProjectionTable& t, const std::vector<double>& state) {
    double sum = 0;
    for (std::size_t c = 0; c < t.size(); ++c) sum += t.cell_c[c] * state[c];
    return sum;
}

// The stage totals and total of a state into out[0 .. S] (stage by stage in ascending age).
void totals_of(const ProjectionTable& t, const std::vector<double>& state, double* out) {
    // out must have room for stages + 1 values. The total is summed from the stage totals and not
    // from the cells, the same order project_banded_lanes uses.
    std::fill(out, out + t.stages + 1, 0.0);
    for (std::size_t c = 0; c < t.size(); ++c) out[t.cell_stage[c]] += state[c];
    double total = 0;
    for (std::size_t j = 0; j < t.stages; ++j) total += out[j];
    out[t.stages] = total;
}

}  // namespace

// Eggs laid at each age divided by all N individuals, including males and those that died young:
// 250 eggs at age 20 from 100 individuals give 2.5 at index 20.
std::vector<double> ProjectionTable::lxmx() const {
    std::vector<double> out(ages, 0.0);
    for (std::size_t k = 0; k < fertile.size(); ++k)
        out[static_cast<std::size_t>(cell_age[fertile[k]])] += fertile_eggs[k];
    for (double& v : out) v /= N;
    return out;
}

// Builds everything that does not depend on how often an individual is drawn. plan.cells receives
// only the layout here; its counts and probabilities are left to fill_counts, which writes them
// into a separate table.
ProjectionPlan make_projection_plan(const TwoSexCohort& c) {
    ProjectionPlan plan;
    ProjectionTable& t = plan.cells;
    const std::size_t S = c.stages.size();
    t.stages = S;
    std::vector<std::vector<std::size_t>> lives;
    for (const auto& i : c.individuals) {
        lives.push_back(stage_by_age(c, i));
        t.ages = std::max(t.ages, lives.back().size());
    }
    // Cells by (age, stage) in a dense index, then numbered in that order.
    constexpr auto kNone = std::numeric_limits<std::uint32_t>::max();
    // Slot x * S + j stands for age x and stage j. With S = 4, slot 9 is age 2, stage 1. Occupied
    // slots are first marked with 0, then replaced by their cell number, so cells ascend by age
    // and by stage within an age.
    std::vector<std::uint32_t> index(t.ages * S, kNone);
    for (const auto& life : lives)
        for (std::size_t x = 0; x < life.size(); ++x) index[x * S + life[x]] = 0;
    for (std::size_t k = 0; k < index.size(); ++k) {
        if (index[k] == kNone) continue;
        index[k] = static_cast<std::uint32_t>(t.cell_age.size());
        t.cell_age.push_back(static_cast<std::int32_t>(k / S));
        t.cell_stage.push_back(static_cast<std::uint32_t>(k % S));
        // The first S slots are age 0. They are met in ascending order, and project_banded_lanes
        // relies on that when it walks newborn with a single cursor.
        if (k < S) t.newborn.push_back(index[k]);
    }
    // Moves: distinct (from, to) pairs, grouped by their cell.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> moves;
    for (const auto& life : lives)
        for (std::size_t x = 0; x + 1 < life.size(); ++x)
            moves.emplace_back(index[x * S + life[x]], index[(x + 1) * S + life[x + 1]]);
    // Sorting by origin, then target, puts the moves of a cell next to each other and allows the
    // binary search for each life's moves below.
    std::sort(moves.begin(), moves.end());
    moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
    // Counts are stored one place late so that the running sum yields start offsets: cells with 2,
    // 0 and 1 moves give 0, 2, 0, 1 and then 0, 2, 2, 3.
    t.move_begin.assign(t.size() + 1, 0);
    for (const auto& [from, to] : moves) {
        ++t.move_begin[from + 1];
        t.move_to.push_back(to);
    }
    std::partial_sum(t.move_begin.begin(), t.move_begin.end(), t.move_begin.begin());
    // The same moves indexed by the cell they enter, for the lane version, which completes one
    // target cell at a time.
    plan.in_begin.assign(t.size() + 1, 0);
    for (const auto& [from, to] : moves) {
        ++plan.in_begin[to + 1];
        plan.move_from.push_back(from);
    }
    std::partial_sum(plan.in_begin.begin(), plan.in_begin.end(), plan.in_begin.begin());
    plan.in_move.resize(moves.size());
    {
        // One write position per target cell. Moves are visited in ascending origin, so each
        // cell's incoming list keeps that order and the lanes add in the same sequence as
        // projection_step.
        std::vector<std::uint32_t> at(plan.in_begin.begin(), plan.in_begin.end() - 1);
        for (std::size_t m = 0; m < moves.size(); ++m)
            plan.in_move[at[moves[m].second]++] = static_cast<std::uint32_t>(m);
    }

    plan.path_begin.push_back(0);
    plan.step_begin.push_back(0);
    for (const auto& life : lives) {
        for (std::size_t x = 0; x < life.size(); ++x) {
            plan.path_cell.push_back(index[x * S + life[x]]);
            // The last day of life has no move, so a life of 5 days stores 5 cells and 4 moves. A
            // life of 0 days leaves both ranges empty.
            if (x + 1 == life.size()) continue;
            const std::pair<std::uint32_t, std::uint32_t> m{index[x * S + life[x]],
                                                            index[(x + 1) * S + life[x + 1]]};
            // The search always finds its pair, since moves was collected from these same lives.
            plan.step_move.push_back(static_cast<std::uint32_t>(
                std::lower_bound(moves.begin(), moves.end(), m) - moves.begin()));
        }
        plan.path_begin.push_back(static_cast<std::uint32_t>(plan.path_cell.size()));
        plan.step_begin.push_back(static_cast<std::uint32_t>(plan.step_move.size()));
    }

    // Eggs by individual in row order, each at its female cell.
    const std::size_t female = adult_stage_index(c, AdultStage::female);
    std::vector<std::vector<const TwoSexEgg*>> eggs_of(c.individuals.size());
    // Grouping by individual keeps the cohort's row order within each one, which the fractional
    // sums depend on.
    for (const auto& e : c.eggs) eggs_of[e.individual].push_back(&e);
    std::vector<std::uint32_t> egg_cell;
    plan.egg_begin.push_back(0);
    double magnitude = 0;
    bool whole = true;
    for (std::size_t i = 0; i < c.individuals.size(); ++i) {
        for (const TwoSexEgg* e : eggs_of[i]) {
            // Adult day 1 is age D, so D = 14 and adult_day = 3 give age 16. The egg row must fall
            // on a day its individual lived as a female, because only then does the index hold a
            // cell.
            const auto x = static_cast<std::size_t>(c.individuals[i].D + e->adult_day - 1);
            egg_cell.push_back(index[x * S + female]);
            plan.egg_count.push_back(e->eggs);
            whole = whole && std::trunc(e->eggs) == e->eggs;
            magnitude += e->eggs;
        }
        plan.egg_begin.push_back(static_cast<std::uint32_t>(egg_cell.size()));
    }
    // A sample of n individuals could draw the heaviest layer n times, so total eggs times n
    // bounds any sum: 20000 eggs from 100 individuals give 2 million. Below 2^53 whole numbers are
    // exact in a double and the order of adding is irrelevant.
    plan.whole_eggs = whole && magnitude * static_cast<double>(c.individuals.size()) < 0x1p53;
    // Distinct fertile cells in ascending order; egg_fertile then maps each egg row to its
    // position in this list.
    t.fertile = egg_cell;
    std::sort(t.fertile.begin(), t.fertile.end());
    t.fertile.erase(std::unique(t.fertile.begin(), t.fertile.end()), t.fertile.end());
    for (const std::uint32_t cell : egg_cell)
        plan.egg_fertile.push_back(static_cast<std::uint32_t>(
            std::lower_bound(t.fertile.begin(), t.fertile.end(), cell) - t.fertile.begin()));

    // Amounts by individual, each at the cell its individual lives in on that day.
    plan.consumption = c.has_consumption();
    t.consumption = plan.consumption;
    if (plan.consumption) {
        std::vector<std::vector<const ConsumptionRecord*>> rows_of(c.individuals.size());
        for (const auto& r : c.consumption) rows_of[r.individual].push_back(&r);
        double total = 0;
        bool whole_amounts = true;
        plan.amount_begin.push_back(0);
        for (std::size_t i = 0; i < c.individuals.size(); ++i) {
            for (const ConsumptionRecord* r : rows_of[i]) {
                const auto x = static_cast<std::size_t>(r->age);
                // Rows outside the individual's life are dropped and do not enter the wholeness
                // test. A life of 30 days covers ages 0 to 29, so a row at age 30 is skipped.
                if (r->age < 0 || x >= lives[i].size()) continue;
                plan.amount_cell.push_back(index[x * S + lives[i][x]]);
                plan.amount.push_back(r->amount);
                whole_amounts = whole_amounts && std::trunc(r->amount) == r->amount;
                total += r->amount;
            }
            plan.amount_begin.push_back(static_cast<std::uint32_t>(plan.amount_cell.size()));
        }
        // The same bound as for eggs, here deciding whether a sample may multiply amounts by the
        // number of draws.
        plan.whole_amounts =
            whole_amounts && total * static_cast<double>(c.individuals.size()) < 0x1p53;
    }
    return plan;
}

// The table of the cohort itself, computed as a sample in which each individual is drawn exactly
// once.
ProjectionTable projection_table(const TwoSexCohort& c) {
    const ProjectionPlan plan = make_projection_plan(c);
    ProjectionScratch s;
    ProjectionTable t;
    const std::vector<std::uint32_t> once(c.individuals.size(), 1);
    fill_counts(plan, once, s, t);
    if (plan.whole_eggs) {
        add_whole_eggs(plan, once, t);
    } else {
        // Row order, as the life table sums them.
        std::vector<std::uint32_t> next_egg(plan.egg_begin.begin(), plan.egg_begin.end() - 1);
        for (const auto& e : c.eggs) {
            // The plan groups eggs by individual while this loop follows the cohort's rows; the
            // cursor of each individual finds the plan entry belonging to the current row.
            const std::uint32_t k = next_egg[e.individual]++;
            t.fertile_eggs[plan.egg_fertile[k]] += plan.egg_count[k];
        }
    }
    finish_fecundity(t);
    if (plan.consumption) {
        s.cell_amount.assign(t.size(), 0.0);
        add_amounts(plan, once, s);
        finish_consumption(s, t);
    }
    t.consumption = plan.consumption;
    // The plan ends with this call, so its address is not stored in t.plan.
    return t;
}

// draws must hold as many indices as the plan has individuals, each below that number. Passing the
// same scratch and table again reuses their storage and the copied layout.
void sample_projection_table(const ProjectionPlan& plan, const std::uint32_t* draws,
                             ProjectionScratch& s, ProjectionTable& t) {
    const std::size_t n = plan.path_begin.size() - 1;
    s.times_drawn.assign(n, 0);
    // Draws 2, 0, 2 become the counts 1, 0, 2.
    for (std::size_t k = 0; k < n; ++k) ++s.times_drawn[draws[k]];
    fill_counts(plan, s.times_drawn, s, t);
    // Set only after fill_counts, which reads the previous value to decide whether the layout must
    // be copied.
    t.plan = &plan;
    if (plan.whole_eggs) {
        add_whole_eggs(plan, s.times_drawn, t);
    } else {
        // Fractional eggs are added draw by draw, a repeated individual again at each of its
        // draws, because grouping the draws could change the rounding.
        for (std::size_t k = 0; k < n; ++k)
            for (std::uint32_t e = plan.egg_begin[draws[k]]; e < plan.egg_begin[draws[k] + 1]; ++e)
                t.fertile_eggs[plan.egg_fertile[e]] += plan.egg_count[e];
    }
    finish_fecundity(t);
    if (!plan.consumption) return;
    s.cell_amount.assign(t.size(), 0.0);
    if (plan.whole_amounts) {
        add_amounts(plan, s.times_drawn, s);
    } else {
        for (std::size_t k = 0; k < n; ++k)
            for (std::uint32_t a = plan.amount_begin[draws[k]]; a < plan.amount_begin[draws[k] + 1];
                 ++a)
                s.cell_amount[plan.amount_cell[a]] += plan.amount[a];
    }
    finish_consumption(s, t);
}

// Spreads the eggs over the age 0 cells. Their sum falls below the given number when some
// individuals have no day of life.
std::vector<double> egg_start(const ProjectionTable& t, double eggs) {
    std::vector<double> n0(t.size(), 0.0);
    for (std::size_t k = 0; k < t.newborn.size(); ++k) n0[t.newborn[k]] = eggs * t.newborn_b[k];
    return n0;
}

// Splits each stage's count over the ages at which the stage occurs, in proportion to age weight
// times t.share: products 0.6 and 0.2 turn a count of 100 into 75 and 25. An undefined r is
// replaced by 0. A stage listed twice keeps its last count.
std::vector<double> stage_start(const ProjectionTable& t, double r,
                                const std::vector<std::pair<std::size_t, double>>& counts) {
    if (std::isnan(r)) r = 0;
    std::vector<double> n0(t.size(), 0.0);
    for (const auto& [stage, count] : counts) {
        std::size_t first = t.ages, last = 0;
        for (std::size_t c = 0; c < t.size(); ++c)
            if (t.cell_stage[c] == stage && t.cell_count[c] > 0) {
                first = std::min(first, static_cast<std::size_t>(t.cell_age[c]));
                last = std::max(last, static_cast<std::size_t>(t.cell_age[c]));
            }
        // A sample may contain nobody in the requested stage. The empty vector reports this, and
        // callers must check for it before projecting, since the projection reads one value per
        // cell.
        if (first == t.ages) return {};
        const std::vector<double> w = stable_age_weights(r, t.ages, first, last);
        double sum = 0;
        for (std::size_t c = 0; c < t.size(); ++c)
            if (t.cell_stage[c] == stage && t.cell_count[c] > 0)
                sum += w[static_cast<std::size_t>(t.cell_age[c])] * t.share(c);
        for (std::size_t c = 0; c < t.size(); ++c)
            if (t.cell_stage[c] == stage && t.cell_count[c] > 0)
                n0[c] = count * (w[static_cast<std::size_t>(t.cell_age[c])] * t.share(c)) / sum;
    }
    return n0;
}

// Translates stage names into positions in this cohort's own stage list, keeping the order given.
// An unknown name throws an error that lists the valid ones.
std::vector<std::pair<std::size_t, double>> start_stages(const TwoSexCohort& c,
                                                         const ProjectionStart& start) {
    std::vector<std::pair<std::size_t, double>> out;
    for (const auto& [name, count] : start.stages) {
        std::size_t j = 0;
        while (j < c.stages.size() && c.stages[j].name != name) ++j;
        if (j == c.stages.size()) {
            std::string list;
            for (const auto& s : c.stages) list += (list.empty() ? "" : ", ") + s.name;
            throw Error("treatment '" + c.label + "' has no stage '" + name +
                        "' (its stages: " + list + ").");
        }
        out.emplace_back(j, count);
    }
    return out;
}

std::vector<double> start_state(const ProjectionTable& t, double r, const ProjectionStart& start,
                                const std::vector<std::pair<std::size_t, double>>& stages) {
    // The stages argument is used only when the start is not from eggs; in that case the result
    // may be empty.
    return start.from_eggs() ? egg_start(t, start.eggs) : stage_start(t, r, stages);
}

// Advances the population by one day and returns the eggs laid. next must be a different vector
// from state, as it is cleared first. Cells without outgoing moves simply lose their occupants.
double projection_step(const ProjectionTable& t, const std::vector<double>& state,
                       std::vector<double>& next) {
    next.assign(t.size(), 0.0);
    const std::uint32_t* begin = t.move_begin.data();
    const std::uint32_t* to = t.move_to.data();
    const double* p = t.move_p.data();
    double* out = next.data();
    for (std::size_t c = 0; c < t.size(); ++c) {
        const double v = state[c];
        // A cell holding nobody adds nothing anywhere: skipping it changes no sum.
        if (v == 0) continue;
        for (std::uint32_t m = begin[c]; m < begin[c + 1]; ++m) out[to[m]] += p[m] * v;
    }
    double eggs = 0;
    // Eggs come from the population before the move, so females in their last day of life still
    // lay.
    for (std::size_t k = 0; k < t.fertile.size(); ++k) eggs += t.fertile_f[k] * state[t.fertile[k]];
    // Plain assignment is enough because a move leads to an age of at least 1 and thus never
    // enters an age 0 cell.
    for (std::size_t k = 0; k < t.newborn.size(); ++k) out[t.newborn[k]] = t.newborn_b[k] * eggs;
    return eggs;
}

// The name matters only for stage totals. Returns null when the series is absent, such as
// consumption for a table without it; the pointer is valid only while the series vector stays
// unchanged.
const DailySeries* Projection::find(SeriesKind kind, const std::string& name) const {
    for (const auto& s : series)
        if (s.kind == kind && (kind != SeriesKind::stage_total || s.name == name)) return &s;
    return nullptr;
}

// Records day 0 through days, so 10 days give 11 values per series. days must not be negative, and
// stage_names needs a name for each stage, otherwise at() throws.
Projection project(const ProjectionTable& t, std::vector<double> state, std::int64_t days,
                   const std::vector<std::string>& stage_names) {
    Projection out;
    for (std::size_t j = 0; j < t.stages; ++j)
        out.series.push_back({SeriesKind::stage_total, stage_names.at(j), true, {}});
    out.series.push_back({SeriesKind::total, "total", true, {}});
    out.series.push_back({SeriesKind::births, "births", false, {}});
    // The stages and the total come first, in the order of totals_of, so one index serves both.
    // With 4 stages births is series 5 and the two consumption series are 6 and 7.
    const std::size_t births_at = out.series.size() - 1;
    if (t.consumption) {
        out.series.push_back({SeriesKind::consumption, "consumption", true, {}});
        out.series.push_back(
            {SeriesKind::consumption_cumulative, "consumption_cumulative", true, {}});
    }
    std::vector<double> totals(t.stages + 1), next;
    totals_of(t, state, totals.data());
    double eaten = 0;
    for (std::int64_t day = 0;; ++day) {
        for (std::size_t j = 0; j <= t.stages; ++j) out.series[j].values.push_back(totals[j]);
        double births = 0;
        // On day 0 these are the starting individuals of age 0; later they are the previous day's
        // eggs that entered age 0 cells.
        for (const std::uint32_t c : t.newborn) births += state[c];
        out.series[births_at].values.push_back(births);
        if (t.consumption) {
            const double today = consumption_of(t, state);
            eaten += today;
            out.series[births_at + 1].values.push_back(today);
            out.series[births_at + 2].values.push_back(eaten);
        }
        out.last_day = day;
        if (day == days) break;
        projection_step(t, state, next);
        totals_of(t, next, totals.data());
        // The negated comparison also stops on NaN. The day that passed the ceiling is not
        // recorded, so last_day remains the last day with values.
        if (!(totals[t.stages] <= kProjectionCeiling)) {
            out.stopped = true;
            break;
        }
        state.swap(next);
    }
    return out;
}

// Writes into row one block of days + 1 values per series, without births: for 10 days, series 2
// on day 3 is at 2 * 11 + 3 = 25. row must hold banded_series(t) such blocks.
void project_banded(const ProjectionTable& t, const std::vector<double>& start, std::int64_t days,
                    ProjectionScratch& s, double* row) {
    const auto width = static_cast<std::size_t>(days + 1);
    const std::size_t series = banded_series(t);
    std::vector<double> totals(t.stages + 1);
    s.state = start;
    totals_of(t, s.state, totals.data());
    double eaten = 0;
    for (std::size_t day = 0;; ++day) {
        for (std::size_t j = 0; j <= t.stages; ++j) row[j * width + day] = totals[j];
        if (t.consumption) {
            const double today = consumption_of(t, s.state);
            eaten += today;
            row[(t.stages + 1) * width + day] = today;
            row[(t.stages + 2) * width + day] = eaten;
        }
        if (day + 1 == width) return;
        projection_step(t, s.state, s.next);
        totals_of(t, s.next, totals.data());
        if (!(totals[t.stages] <= kProjectionCeiling)) {
            // The remaining days of every series become infinity, even of stages still below the
            // ceiling, so the row keeps its full length. The current day's values stay.
            for (std::size_t j = 0; j < series; ++j)
                std::fill(row + j * width + day + 1, row + (j + 1) * width, kInf);
            return;
        }
        s.state.swap(s.next);
    }
}

// Runs up to kProjectionLanes projections at once, their tables all filled from this plan. Each
// array stores item e of lane l at e * L + l, so the inner loops treat all lanes alike. Stages,
// totals and consumption are added in the same order as in project_banded.
void project_banded_lanes(const ProjectionPlan& plan, const ProjectionTable* const* tables,
                          const std::vector<double>* const* starts, std::size_t lanes,
                          std::int64_t days, LaneScratch& s, double* const* rows,
                          std::size_t stride) {
    constexpr std::size_t L = kProjectionLanes;
    const ProjectionTable& t = plan.cells;
    const std::size_t K = t.size(), S = t.stages;
    const auto width = static_cast<std::size_t>(days + 1);
    // Lane by lane: unused lanes hold an empty population and zero numbers.
    s.p.assign(t.move_to.size() * L, 0.0);
    s.f.assign(t.fertile.size() * L, 0.0);
    s.b.assign(t.newborn.size() * L, 0.0);
    s.state.assign(K * L, 0.0);
    const bool eats = t.consumption;
    const std::size_t series = S + 1 + (eats ? 2 : 0);
    s.c.assign(eats ? K * L : 0, 0.0);
    for (std::size_t l = 0; l < lanes; ++l) {
        // Its arrays can be read with the plan's indices because fill_counts copied the plan's
        // layout into it.
        const ProjectionTable& x = *tables[l];
        if (eats)
            for (std::size_t c = 0; c < K; ++c) s.c[c * L + l] = x.cell_c[c];
        for (std::size_t m = 0; m < x.move_p.size(); ++m) s.p[m * L + l] = x.move_p[m];
        for (std::size_t k = 0; k < x.fertile_f.size(); ++k) s.f[k * L + l] = x.fertile_f[k];
        for (std::size_t k = 0; k < x.newborn_b.size(); ++k) s.b[k * L + l] = x.newborn_b[k];
        for (std::size_t c = 0; c < K; ++c) s.state[c * L + l] = (*starts[l])[c];
    }
    s.totals.resize(series * L);
    std::array<bool, L> going{};
    std::array<double, L> eaten{};
    for (std::size_t l = 0; l < lanes; ++l) going[l] = true;
    // Used for the start state only; on later days the totals are gathered while the cells are
    // computed.
    auto totals = [&](const std::vector<double>& state) {
        double* tot = s.totals.data();
        std::fill(s.totals.begin(), s.totals.end(), 0.0);
        for (std::size_t c = 0; c < K; ++c) {
            double* into = tot + t.cell_stage[c] * L;
            const double* v = state.data() + c * L;
            for (std::size_t l = 0; l < L; ++l) into[l] += v[l];
        }
        double* total = tot + S * L;
        for (std::size_t j = 0; j < S; ++j)
            for (std::size_t l = 0; l < L; ++l) total[l] += tot[j * L + l];
        if (!eats) return;
        double* today = tot + (S + 1) * L;
        for (std::size_t c = 0; c < K; ++c) {
            const double* cc = s.c.data() + c * L;
            const double* v = state.data() + c * L;
            for (std::size_t l = 0; l < L; ++l) today[l] += cc[l] * v[l];
        }
    };
    totals(s.state);
    for (std::size_t day = 0;; ++day) {
        if (eats)
            for (std::size_t l = 0; l < L; ++l) {
                // The running sum lives outside s.totals because those are cleared on each step.
                eaten[l] += s.totals[(S + 1) * L + l];
                s.totals[(S + 2) * L + l] = eaten[l];
            }
        // A stopped lane is still computed along with the others but no longer written, which
        // preserves its infinities. stride separates consecutive values of a lane: with 10 days
        // and stride 8, series 2 on day 3 is at (2 * 11 + 3) * 8 = 200.
        for (std::size_t l = 0; l < lanes; ++l)
            if (going[l])
                for (std::size_t j = 0; j < series; ++j)
                    rows[l][(j * width + day) * stride] = s.totals[j * L + l];
        if (day + 1 == width) return;
        // Eggs must be known before the cells are built, since age 0 cells are filled in the same
        // pass as the others.
        std::array<double, L> eggs{};
        for (std::size_t k = 0; k < t.fertile.size(); ++k) {
            const double* f = s.f.data() + k * L;
            const double* v = s.state.data() + t.fertile[k] * L;
            for (std::size_t l = 0; l < L; ++l) eggs[l] += f[l] * v[l];
        }
        // Every cell is an age 0 cell or the end of a move: each is made whole, its moves in
        // by ascending cell of origin as the step adds them, and counted into its stage.
        s.next.resize(K * L);
        std::fill(s.totals.begin(), s.totals.end(), 0.0);
        std::size_t newborn = 0;
        for (std::size_t c = 0; c < K; ++c) {
            std::array<double, L> v{};
            // Newborn cells are listed in ascending order, so one cursor keeps pace with c.
            if (newborn < t.newborn.size() && t.newborn[newborn] == c) {
                for (std::size_t l = 0; l < L; ++l) v[l] = s.b[newborn * L + l] * eggs[l];
                ++newborn;
            } else {
                for (std::uint32_t i = plan.in_begin[c]; i < plan.in_begin[c + 1]; ++i) {
                    const std::uint32_t m = plan.in_move[i];
                    const double* p = s.p.data() + m * L;
                    const double* from = s.state.data() + plan.move_from[m] * L;
                    for (std::size_t l = 0; l < L; ++l) v[l] += p[l] * from[l];
                }
            }
            double* into = s.totals.data() + t.cell_stage[c] * L;
            for (std::size_t l = 0; l < L; ++l) {
                s.next[c * L + l] = v[l];
                into[l] += v[l];
            }
            if (eats) {
                const double* cc = s.c.data() + c * L;
                double* today = s.totals.data() + (S + 1) * L;
                for (std::size_t l = 0; l < L; ++l) today[l] += cc[l] * v[l];
            }
        }
        double* total = s.totals.data() + S * L;
        for (std::size_t j = 0; j < S; ++j)
            for (std::size_t l = 0; l < L; ++l) total[l] += s.totals[j * L + l];
        for (std::size_t l = 0; l < lanes; ++l) {
            // A NaN total fails the comparison and therefore stops the lane too, as in
            // project_banded.
            if (!going[l] || s.totals[S * L + l] <= kProjectionCeiling) continue;
            going[l] = false;
            for (std::size_t j = 0; j < series; ++j)
                for (std::size_t d = day + 1; d < width; ++d)
                    rows[l][(j * width + d) * stride] = kInf;
        }
        s.state.swap(s.next);
    }
}

// The greatest common divisor of x + 1 over the ages with eggs: eggs only at ages 9 and 14 give
// gcd(10, 15) = 5. Starting from 0 works because gcd(0, n) is n; without eggs the result is 0.
std::int64_t projection_period(const std::vector<double>& lxmx) {
    std::int64_t d = 0;
    for (std::size_t x = 0; x < lxmx.size(); ++x)
        if (lxmx[x] > 0) d = std::gcd(d, static_cast<std::int64_t>(x) + 1);
    return d;
}

double damping_ratio(const std::vector<double>& lxmx, double lambda) {
    if (std::isnan(lambda)) return kNaN;
    std::size_t M = 0;
    // Ages after the last eggs are cut off, so the values 0, 2, 3, 0 give M = 3 and three
    // coefficients.
    for (std::size_t x = 0; x < lxmx.size(); ++x)
        if (lxmx[x] > 0) M = x + 1;
    if (M <= 1) return kNaN;
    // With period d, lambda times every d-th root of unity is a root as well.
    if (projection_period(lxmx) > 1) return 1;
    const std::vector<double> c(lxmx.begin(), lxmx.begin() + static_cast<std::ptrdiff_t>(M));
    const auto roots = polynomial_roots(c);
    // Fewer or more roots than the degree means the comparison below would be unreliable, so no
    // ratio is given.
    if (roots.size() != M) return kNaN;
    // The dominant root is the one nearest the given lambda, as a computed root need not equal it
    // exactly. It is excluded by position, so another root of similar size still counts as second.
    std::size_t dominant = 0;
    for (std::size_t k = 1; k < M; ++k)
        if (std::abs(roots[k] - lambda) < std::abs(roots[dominant] - lambda)) dominant = k;
    double second = 0;
    for (std::size_t k = 0; k < M; ++k)
        if (k != dominant) second = std::max(second, std::abs(roots[k]));
    return second > 0 ? lambda / second : kNaN;
}

}  // namespace lifetable_core
