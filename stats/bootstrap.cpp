/*
 * Resamples every treatment n_boot times and gathers five parameters per iteration. The input
 * tables become a plan with one entry per treatment; the calling thread then draws the iterations
 * in order from a single engine, a pool analyses them, and the results are harvested in the same
 * order. Row i is therefore iteration i in every treatment, and the output map must keep the
 * plan's order because results are matched to it by index.
 */
#include "stats/bootstrap.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <random>
#include <thread>

#include "core/error.h"
#include "engine.h"
#include "iteration_pool.h"
#include "resample_plan.h"

namespace stats_bootstrap {

const std::vector<double>* BootReplicates::column(const std::string& param) const {
    if (param == "R0") return &R0;
    if (param == "T") return &T;
    if (param == "rm") return &rm;
    if (param == "lambda") return &lambda;
    if (param == "DT") return &DT;
    return nullptr;
}

namespace {

// Without a seed, two 32-bit entropy draws fill the high and low halves of a 64-bit one.
Engine make_engine(const std::optional<std::uint64_t>& seed) {
    if (seed) return Engine(*seed);
    std::random_device entropy;
    const std::uint64_t fresh = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    return Engine(fresh);
}

// hardware_concurrency may return 0 when the count is unknown; the result is at least 1, so that
// threads - 1 cannot wrap around.
unsigned thread_count(unsigned asked) {
    if (asked > 0) return asked;
    return std::max(1u, std::thread::hardware_concurrency());
}

// The limit of 2^32 - 1 draws holds for each treatment by itself, not for their sum.
void check_sizes(const std::vector<TreatmentPlan>& plan) {
    for (const auto& t : plan)
        if (t.draws() > std::numeric_limits<std::uint32_t>::max())
            throw lifetable_core::Error("Too many records to resample.");
}

// The array follows the order of kParams. All five columns grow together, since rows() looks at R0
// alone.
void append(BootReplicates& rep, const std::array<double, 5>& v) {
    rep.R0.push_back(v[0]);
    rep.T.push_back(v[1]);
    rep.rm.push_back(v[2]);
    rep.lambda.push_back(v[3]);
    rep.DT.push_back(v[4]);
}

void reserve(BootReplicates& rep, std::size_t rows) {
    for (auto* col : {&rep.R0, &rep.T, &rep.rm, &rep.lambda, &rep.DT}) col->reserve(rows);
}

void shrink(BootReplicates& rep) {
    for (auto* col : {&rep.R0, &rep.T, &rep.rm, &rep.lambda, &rep.DT}) col->shrink_to_fit();
}

void run_iterations(const std::vector<TreatmentPlan>& plan, Engine& engine,
                    const BootstrapOptions& o, BootMap& out) {
    const std::int64_t n_boot = o.n_boot;
    const std::int64_t step = std::max<std::int64_t>(1, n_boot / 100);
    const unsigned threads = thread_count(o.threads);
    // One thread is left for the caller, and there are never more workers than tasks less one: 8
    // threads with 2 iterations of 3 treatments give min(7, 5) = 5 workers.
    const auto tasks = static_cast<std::uint64_t>(n_boot) * plan.size();
    const auto workers =
        static_cast<unsigned>(std::min<std::uint64_t>(threads - 1, tasks > 0 ? tasks - 1 : 0));
    // The drawing thread may lose its processor for a whole time slice on a busy machine;
    // a window of many iterations per thread keeps the workers fed meanwhile.
    const std::size_t window_size = workers == 0 ? 1 : 32 * std::size_t{threads};
    // Whole iterations as tasks cost the least hand-over; single treatments balance better
    // when few iterations lie between two progress reports.
    const auto in_flight = static_cast<std::size_t>(
        o.progress ? std::min<std::int64_t>(step, window_size) : window_size);
    // With 8 threads the window is 256. A run of 1000 with progress has step 10, so 10 < 256
    // selects single treatments as tasks; without progress whole iterations are chosen.
    IterationPool pool(plan, workers, window_size, in_flight >= window_size);
    const auto window = static_cast<std::int64_t>(pool.window());

    // The next iteration to append. Errors are looked at before any result is appended, and in
    // iteration order, so the earliest failing iteration decides the message whichever thread
    // failed first. A negative `last` does nothing.
    std::int64_t harvested = 0;
    auto harvest_through = [&](std::int64_t last) {
        for (; harvested <= last; ++harvested) {
            pool.wait(harvested);
            Slot& s = pool.slot(harvested);
            for (const auto& error : s.errors)
                if (error) std::rethrow_exception(error);
            for (std::size_t t = 0; t < plan.size(); ++t) append(out[t].second, s.results[t]);
        }
    };

    std::int64_t b = 0;
    for (; b < n_boot; ++b) {
        // Cancel is asked before the empty-plan check, so a run cancelled at once returns normally
        // instead of throwing.
        if (o.cancel && o.cancel()) break;
        if (plan.empty()) throw lifetable_core::Error("Individuals sheet has no data rows.");
        // Keeps at most `window` iterations drawn but not harvested: with a window of 256,
        // iteration 0 is collected before iteration 256 is drawn.
        harvest_through(b - window);
        pool.draw(engine, b);
        // Progress reports only finished work; without them the pipeline never drains.
        if (!o.progress || b % step != 0) continue;
        harvest_through(b);
        if (o.progress) o.progress(b + 1, n_boot);
    }
    // Collects what is still in flight. After a cancel at b = 7 this completes iterations 0 to 6.
    harvest_through(b - 1);
}

}  // namespace

BootMap bootstrap_params(const Table& df_ind, const Table& df_eggs,
                         const BootstrapOptions& options) {
    if (options.n_boot > kMaxIterations)
        throw lifetable_core::Error("Iteration count must be at most 10000000.");
    Engine engine = make_engine(options.random_state);
    const auto [ind, eggs] = lifetable_core::standardize_columns(df_ind, df_eggs);
    const std::vector<TreatmentPlan> plan = make_resample_plan(ind, eggs);
    check_sizes(plan);

    BootMap out;
    out.reserve(plan.size());
    for (const auto& t : plan) {
        out.emplace_back(t.label, BootReplicates{});
        reserve(out.back().second,
                static_cast<std::size_t>(std::max<std::int64_t>(0, options.n_boot)));
    }
    if (options.n_boot > 0) run_iterations(plan, engine, options, out);
    // A cancelled run holds fewer rows than were reserved; at the largest count that reserve is
    // about 400 MB per treatment (5 columns of 10,000,000 doubles), so the excess is given back.
    for (auto& [label, rep] : out)
        if (rep.rows() < static_cast<std::size_t>(std::max<std::int64_t>(0, options.n_boot)))
            shrink(rep);
    if (options.progress) options.progress(options.n_boot, options.n_boot);
    return out;
}

}  // namespace stats_bootstrap
