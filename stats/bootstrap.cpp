// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/bootstrap.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "core/error.h"
#include "core/system_memory.h"
#include "iteration_pool.h"
#include "resample_plan.h"
#include "run_memory.h"

using lifetable_core::EggObs;

namespace stats_bootstrap {

// The match is exact, including case. The pointer refers to this object's own vector, so it is
// valid only as long as the object.
const std::vector<double>* BootReplicates::column(const std::string& param) const {
    if (param == "R0") return &R0;
    if (param == "T") return &T;
    if (param == "rm") return &rm;
    if (param == "lambda") return &lambda;
    if (param == "DT") return &DT;
    return nullptr;
}

namespace {

// Draws are handed to the kernel as 32-bit indexes, so a treatment whose draw count exceeds that
// range is refused before any drawing starts.
void check_sizes(const std::vector<TreatmentPlan>& plan) {
    for (const auto& t : plan)
        if (t.draws() > std::numeric_limits<std::uint32_t>::max())
            throw lifetable_core::Error("Too many records to resample.");
}

// One iteration of every treatment: its drawn individuals and drawn female groups, in the
// order drawn (the records the joined resampled tables would hand to the analysis), and the
// five parameters of their life table.
struct ClassicKernel {
    // Buffers kept from one iteration to the next to save allocations. `analyse` changes nothing
    // but this and `out`, so calls running at the same time need a scratch each.
    struct Scratch {
        std::vector<lifetable_core::IndividualObs> individuals;
        std::vector<EggObs> eggs;
        lifetable_core::LifeTableScratch table;
    };

    // Results per iteration, five for each treatment: 3 treatments give 15.
    std::size_t values() const { return kParams.size() * plan.size(); }

    // `draws` holds, treatment after treatment, the individual indexes and then the group indexes.
    // With 4 individuals and 2 groups, draws[0..3] pick individuals, draws[4..5] pick groups, and
    // the next treatment starts 6 further on.
    void analyse(const std::uint32_t* draws, Scratch& s, double* out) const {
        for (const auto& t : plan) {
            const std::size_t n = t.individuals.size();
            s.individuals.resize(n);
            for (std::size_t i = 0; i < n; ++i) s.individuals[i] = t.individuals[draws[i]];
            // Without groups to draw from, the same egg records serve every iteration.
            std::span<const EggObs> eggs = t.fixed_eggs;
            if (t.groups() > 0) {
                s.eggs.clear();
                for (std::size_t g = 0; g < t.groups(); ++g) {
                    const auto group = t.group(draws[n + g]);
                    // A group is copied whole, so a female drawn twice contributes all her records
                    // twice.
                    s.eggs.insert(s.eggs.end(), group.begin(), group.end());
                }
                eggs = s.eggs;
            }
            const auto p = lifetable_core::lifetable_params(s.individuals, eggs, s.table);
            // This order has to match kParams and the column order in `collect`; a change in one
            // alone would file values under the wrong parameter.
            for (const double v : {p.R0, p.T, p.rm, p.lambda, p.DT}) *out++ = v;
            draws += t.draws();
        }
    }

    const std::vector<TreatmentPlan>& plan;
};

// Two sizes per treatment, in the order `analyse` reads its draws. A treatment without groups
// still adds a 0, which keeps the pairs aligned.
std::vector<std::size_t> draw_sizes(const std::vector<TreatmentPlan>& plan) {
    std::vector<std::size_t> sizes;
    for (const auto& t : plan) {
        sizes.push_back(t.individuals.size());
        sizes.push_back(t.groups());
    }
    return sizes;
}

}  // namespace

BootMap bootstrap_params(const Table& df_ind, const Table& df_eggs,
                         const BootstrapOptions& options) {
    if (options.n_boot > kMaxIterations)
        throw lifetable_core::Error("Iteration count must be at most 10000000.");
    const auto [ind, eggs] = lifetable_core::standardize_columns(df_ind, df_eggs);
    const std::vector<TreatmentPlan> plan = make_resample_plan(ind, eggs);
    check_sizes(plan);
    DrawStream draws(options.random_state, draw_sizes(plan));

    BootMap out;
    out.reserve(plan.size());
    // Entries are made in plan order because `collect` matches columns to treatments by position,
    // not by label.
    for (const auto& t : plan) out.emplace_back(t.label, BootReplicates{});
    if (options.n_boot > 0 && plan.empty()) {
        // Nothing to resample: the first iteration fails, unless cancelled before it.
        if (!(options.cancel && options.cancel()))
            throw lifetable_core::Error("Individuals sheet has no data rows.");
    } else {
        const ClassicKernel kernel{plan};
        // Checked before the first iteration, so a run too large for memory is refused at once.
        // The estimate depends on the thread count as well as on the iterations.
        check_run_memory(options.n_boot,
                         run_memory(options.n_boot, kernel.values(), thread_count(options.threads)),
                         lifetable_core::available_memory());
        // The replicates grow as iterations are collected, never reserved for the whole run.
        auto collect = [&](const double* columns, std::size_t count, std::size_t stride) {
            // Each column holds `count` new values and starts `stride` after the previous one, so
            // a block may be partly filled. With two treatments, rm of the second is column 5 + 2
            // = 7, at columns + 7 * stride.
            for (auto& [label, rep] : out)
                for (auto* column : {&rep.R0, &rep.T, &rep.rm, &rep.lambda, &rep.DT}) {
                    column->insert(column->end(), columns, columns + count);
                    columns += stride;
                }
        };
        // Covers the growth of the replicates in `collect` too. Only memory failures are reworded;
        // every other exception passes on unchanged.
        try {
            run_iterations(draws, kernel, options, collect);
        } catch (const std::exception& e) {
            if (!lifetable_core::is_out_of_memory(e)) throw;
            throw lifetable_core::Error(lifetable_core::out_of_memory_message(
                "resampling (" + std::to_string(options.n_boot) + " iterations)"));
        }
    }
    // Also reported after a cancelled run, so the number of completed iterations has to be read
    // from rows(), not from the last progress call.
    if (options.progress) options.progress(options.n_boot, options.n_boot);
    return out;
}

}  // namespace stats_bootstrap
