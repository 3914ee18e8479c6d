// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/twosex_bootstrap.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <tuple>

#include "core/error.h"
#include "core/system_memory.h"
#include "iteration_pool.h"
#include "parallel_for.h"
#include "reused_array.h"
#include "run_memory.h"

namespace stats_bootstrap {

using lifetable_core::TwoSexCohort;
using lifetable_core::TwoSexSamplePlan;
using lifetable_core::TwoSexScratch;

// Resamples the individuals of each cohort, computes the parameters of each sample, and condenses
// the replicates into summaries, pairwise comparisons and letters. twosex_bootstrap lays out
// plans, keys and empty columns in cohort order; TwoSexKernel writes one iteration as a flat run
// of values in that order, and collect splits the blocks back into columns by the same walk.
// compare_twosex then matches cohorts, estimates and replicates by position, so all three must
// list the treatments alike. The lookup functions at the end read its result by key and label, and
// turn absent entries into null, empty text or a dash.
const std::vector<double>* TwoSexReplicates::column(std::string_view key) const {
    for (std::size_t p = 0; p < keys.size(); ++p)
        if (keys[p] == key) return &values[p];
    return nullptr;
}

namespace {

// One iteration of every cohort: the samples drawn, cohort after cohort, and their values.
struct TwoSexKernel {
    using Scratch = TwoSexScratch;

    // Keeps a reference to the plans and sums their sizes once, so the vector must be complete
    // before this runs and must outlive the kernel.
    explicit TwoSexKernel(const std::vector<TwoSexSamplePlan>& cohort_plans) : plans(cohort_plans) {
        for (const auto& p : plans) total += p.values();
    }

    std::size_t values() const { return total; }

    // Both pointers advance by one cohort per step. With cohorts of 3 and 5 individuals, the first
    // reads draws[0] to draws[2] and the second draws[3] to draws[7]. The kernel itself is not
    // modified; working state lives in the caller's scratch.
    void analyse(const std::uint32_t* draws, Scratch& scratch, double* out) const {
        for (const auto& p : plans) {
            lifetable_core::twosex_sample_values(p, draws, scratch, out);
            draws += p.size();
            out += p.values();
        }
    }

    const std::vector<TwoSexSamplePlan>& plans;
    std::size_t total = 0;
};

// The sizes must follow the order of the plans, because analyse splits the flat draws by position
// alone.
std::vector<std::size_t> draw_sizes(const std::vector<TwoSexCohort>& cohorts) {
    std::vector<std::size_t> sizes;
    for (const auto& c : cohorts) sizes.push_back(c.individuals.size());
    return sizes;
}

}  // namespace

DrawStream twosex_draw_stream(const std::vector<TwoSexCohort>& cohorts,
                              const std::optional<std::uint64_t>& seed) {
    return DrawStream(seed, draw_sizes(cohorts));
}

TwoSexBootstrap twosex_bootstrap(const std::vector<TwoSexCohort>& cohorts,
                                 const BootstrapOptions& options) {
    if (options.n_boot > kMaxIterations)
        throw lifetable_core::Error("Iteration count must be at most 10000000.");
    // An empty cohort list is an error only when iterations are asked for; with none it yields an
    // empty result.
    if (options.n_boot > 0 && cohorts.empty())
        throw lifetable_core::Error("Individuals sheet has no data rows.");
    std::vector<TwoSexSamplePlan> plans;
    TwoSexBootstrap out;
    // A negative request is recorded as 0, so the memory check below also works with a count that
    // is not negative.
    out.n_boot = std::max<std::int64_t>(0, options.n_boot);
    for (const auto& c : cohorts) {
        // Draws are 32-bit positions within a cohort, so its size has to fit that type.
        if (c.individuals.size() > std::numeric_limits<std::uint32_t>::max())
            throw lifetable_core::Error("Too many records to resample.");
        plans.push_back(lifetable_core::make_sample_plan(c));
        TwoSexReplicates rep;
        rep.keys = lifetable_core::twosex_param_keys(c);
        // One empty column per key; collect relies on these existing, in this order, before the
        // first block arrives.
        rep.values.resize(rep.keys.size());
        out.replicates.emplace_back(c.label, std::move(rep));
    }
    const TwoSexKernel kernel(plans);
    // Checked before any iteration starts, so that a run too large for the memory available is
    // refused up front.
    check_run_memory(out.n_boot,
                     run_memory(out.n_boot, kernel.values(), thread_count(options.threads)),
                     lifetable_core::available_memory());
    DrawStream draws = twosex_draw_stream(cohorts, options.random_state);
    // The replicates grow as iterations are collected: a cancelled or failing run never
    // holds memory for iterations it did not make.
    auto collect = [&](const double* columns, std::size_t count, std::size_t stride) {
        // Each parameter's values lie together, and consecutive columns start stride apart even
        // when fewer are filled. With count 10 and stride 64, the first column takes positions 0
        // to 9 and the second starts at 64. The nesting, treatment then key, has to match the
        // order in which the kernel writes.
        for (auto& [label, rep] : out.replicates)
            for (auto& column : rep.values) {
                column.insert(column.end(), columns, columns + count);
                columns += stride;
            }
    };
    try {
        out.n_completed = run_iterations(draws, kernel, options, collect);
    } catch (const std::exception& e) {
        // Only memory exhaustion is reworded; any other exception goes on with its original type.
        if (!lifetable_core::is_out_of_memory(e)) throw;
        throw lifetable_core::Error(lifetable_core::out_of_memory_message(
            "resampling (" + std::to_string(out.n_boot) + " iterations)"));
    }
    if (options.progress) options.progress(options.n_boot, options.n_boot);
    return out;
}

namespace {

TwoSexParamSummary summarize(const std::string& key, double estimate,
                             const std::vector<double>* replicates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The statistics start as NaN, so each early return below leaves the ones it did not reach
    // undefined, while the estimate is kept.
    TwoSexParamSummary s{key, estimate, nan, nan, nan, nan, 0};
    if (!replicates) return s;
    ReusedArray<> array;
    std::vector<double>& valid = *array;
    valid.reserve(replicates->size());
    for (const double x : *replicates)
        if (!std::isnan(x)) valid.push_back(x);
    s.n_valid = static_cast<std::int64_t>(valid.size());
    if (valid.empty()) return s;
    double sum = 0;
    for (const double x : valid) sum += x;
    s.mean = sum / static_cast<double>(valid.size());
    // One replicate gives a mean and percentiles but no SE. For 1, 2 and 3 the mean is 2, the
    // squares add up to 2, and the SE is sqrt(2 / 2) = 1.
    if (valid.size() > 1) {
        double squares = 0;
        for (const double x : valid) squares += (x - s.mean) * (x - s.mean);
        s.se = std::sqrt(squares / static_cast<double>(valid.size() - 1));
    }
    // Comes after both sums, so that they run over the replicates in iteration order whatever this
    // step does with the array.
    std::tie(s.ci_low, s.ci_high) = percentiles_unsorted(valid, 2.5, 97.5);
    return s;
}

// Every key of any treatment, grouped as the tables list them.
std::vector<std::string> all_keys(const std::vector<TwoSexCohort>& cohorts) {
    return lifetable_core::twosex_key_union(cohorts);
}

// Cohorts can have different keys, so the position is looked up in this cohort's own list. A
// missing key gives NaN, which estimate_order places last.
double estimate_of(const TwoSexCohort& c, const lifetable_core::TwoSexEstimate& e,
                   const std::string& key) {
    const auto keys = lifetable_core::twosex_param_keys(c);
    const auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? std::numeric_limits<double>::quiet_NaN()
                            : e.values[static_cast<std::size_t>(it - keys.begin())];
}

// Treatments by estimate, largest first; those without a numeric estimate last, ties in
// treatment order.
std::vector<std::string> estimate_order(const std::vector<TwoSexCohort>& cohorts,
                                        const std::vector<double>& estimate) {
    std::vector<std::size_t> order(cohorts.size());
    for (std::size_t t = 0; t < order.size(); ++t) order[t] = t;
    // NaN needs its own branch: a plain > would treat it as equal to every number and break the
    // consistent ordering the sort requires. Estimates 1, NaN, 3, 3 give the positions 2, 3, 0, 1.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (std::isnan(estimate[a]) || std::isnan(estimate[b]))
            return !std::isnan(estimate[a]) && std::isnan(estimate[b]);
        return estimate[a] > estimate[b];
    });
    std::vector<std::string> labels;
    for (const std::size_t t : order) labels.push_back(cohorts[t].label);
    return labels;
}

}  // namespace

TwoSexComparison compare_twosex(const std::vector<TwoSexCohort>& cohorts,
                                const std::vector<lifetable_core::TwoSexEstimate>& estimates,
                                const TwoSexBootstrap& boot, double alpha, unsigned threads) {
    TwoSexComparison out;
    // The size test guards the later indexing of replicates by cohort position.
    const bool resampled = boot.n_completed > 0 && boot.replicates.size() == cohorts.size();
    // Every summary and every pair of every parameter stands alone: each is made on any
    // thread into its own place, so the result is the same for any thread count. The pairs,
    // the longest tasks, go first, so that the summaries fill in the end.
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    // Rows and parameters get their final size here, before the parallel pass, which then writes
    // through references without any vector growing.
    for (std::size_t t = 0; t < cohorts.size(); ++t) {
        TwoSexTreatmentSummary& row = out.treatments.emplace_back();
        row.label = cohorts[t].label;
        const auto keys = lifetable_core::twosex_param_keys(cohorts[t]);
        row.params.resize(keys.size());
        for (std::size_t p = 0; p < keys.size(); ++p) {
            row.params[p].key = keys[p];
            cells.emplace_back(t, p);
        }
    }
    // Holds indices and a result slot. compared stays false for a pair that was skipped, so the
    // gathering step can leave it out.
    struct PairCell {
        std::size_t key, i, j;
        bool compared = false;
        PairwiseRow row;
    };
    std::vector<PairCell> pair_cells;
    const auto keys = resampled ? all_keys(cohorts) : std::vector<std::string>{};
    for (std::size_t k = 0; k < keys.size(); ++k)
        for (std::size_t i = 0; i < cohorts.size(); ++i)
            for (std::size_t j = i + 1; j < cohorts.size(); ++j)
                pair_cells.push_back({k, i, j, false, {}});
    // Task numbers cover the pairs first, then the summaries: with 3 pair cells, task 3 is
    // cells[0].
    parallel_for(pair_cells.size() + cells.size(), threads, [&](std::size_t c) {
        if (c < pair_cells.size()) {
            PairCell& cell = pair_cells[c];
            const std::string& key = keys[cell.key];
            const auto* a = boot.replicates[cell.i].second.column(key);
            const auto* b = boot.replicates[cell.j].second.column(key);
            // A treatment may lack the parameter, such as a stage only the other one has.
            if (!a || !b) return;
            // This replaces the whole row, so it has to precede the call that is handed the row.
            cell.row = {key, cohorts[cell.i].label, cohorts[cell.j].label};
            cell.compared = compare_replicates(*a, *b, cell.row);
            return;
        }
        const auto [t, p] = cells[c - pair_cells.size()];
        auto& param = out.treatments[t].params[p];
        // summarize copies the key into a new object before the assignment overwrites param, so
        // passing param.key by reference is fine.
        param = summarize(param.key, estimates[t].values[p],
                          resampled ? boot.replicates[t].second.column(param.key) : nullptr);
    });
    // pairwise and letters stay empty here, which makes find_pairs return null and letters_of
    // return empty text.
    if (!resampled) return out;
    out.pairwise.resize(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) out.pairwise[k].first = keys[k];
    // Done on one thread in cell order, so the pairs of a key come out as (0,1), (0,2), (1,2)
    // whichever task finished first.
    for (auto& cell : pair_cells)
        if (cell.compared) out.pairwise[cell.key].second.push_back(std::move(cell.row));
    out.letters.resize(keys.size());
    // Needs the gathered pairs, hence a second parallel pass. Each task writes only its own
    // letters[k].
    parallel_for(keys.size(), threads, [&](std::size_t k) {
        // Letters say which treatments differ; with no pair compared (one treatment, or a
        // parameter only one treatment has a value of) there is nothing to say, and an "a"
        // beside every estimate would read as a tested result.
        out.letters[k].first = keys[k];
        if (out.pairwise[k].second.empty()) return;
        std::vector<double> estimate;
        for (std::size_t i = 0; i < cohorts.size(); ++i)
            estimate.push_back(estimate_of(cohorts[i], estimates[i], keys[k]));
        out.letters[k] = {keys[k], cld_from_pmatrix(estimate_order(cohorts, estimate),
                                                    out.pairwise[k].second, alpha)};
    });
    return out;
}

// The pointer refers into the treatment passed in and lasts only as long as its params are left
// unchanged.
const TwoSexParamSummary* find_summary(const TwoSexTreatmentSummary& treatment,
                                       const std::string& key) {
    for (const auto& p : treatment.params)
        if (p.key == key) return &p;
    return nullptr;
}

const PairwiseTable* find_pairs(const TwoSexComparison& comparison, const std::string& key) {
    for (const auto& [k, pairs] : comparison.pairwise)
        if (k == key) return &pairs;
    return nullptr;
}

std::string letters_of(const TwoSexComparison& comparison, const std::string& key,
                       const std::string& label) {
    for (const auto& [k, letters] : comparison.letters) {
        if (k != key) continue;
        for (const auto& l : letters)
            if (l.Tratamento == label) return l.Letras;
    }
    return {};
}

std::string paper_table_cell(const TwoSexComparison& comparison, std::size_t t,
                             const lifetable_core::PaperRow& row) {
    // t is not range-checked here; it must be below treatments.size().
    const auto& treatment = comparison.treatments[t];
    const auto* p = find_summary(treatment, row.key);
    if (!p) return "\u2014";
    // Without replicates the SE is NaN and there are no letters: the estimate stands alone.
    return lifetable_core::paper_cell(
        p->estimate, p->se, letters_of(comparison, row.key, treatment.label), row.decimals);
}

}  // namespace stats_bootstrap
