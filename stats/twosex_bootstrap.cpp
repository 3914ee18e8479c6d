#include "stats/twosex_bootstrap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "bounded_draw.h"
#include "core/error.h"
#include "engine.h"
#include "spin_wait.h"

namespace stats_bootstrap {

using lifetable_core::TwoSexCohort;
using lifetable_core::TwoSexSamplePlan;
using lifetable_core::TwoSexScratch;

const std::vector<double>* TwoSexReplicates::column(std::string_view key) const {
    for (std::size_t p = 0; p < keys.size(); ++p)
        if (keys[p] == key) return &values[p];
    return nullptr;
}

namespace {

// One iteration in flight: its draws, then its values, every cohort's after the other.
struct Slot {
    std::vector<std::uint32_t> draws;
    std::vector<double> values;
    std::atomic<std::int64_t> done{-1};  // the iteration whose values are in
};

// The caller's thread takes every draw, iteration after iteration, into a ring of slots and
// publishes each iteration; workers (and the caller while it waits) analyse published
// iterations in any order, each into its own slot. The caller collects the slots strictly
// in iteration order, so neither the draws nor the replicates depend on the thread count.
class SamplePool {
  public:
    SamplePool(const std::vector<TwoSexSamplePlan>& plans, unsigned workers, std::size_t window)
        : plans_(plans), slots_(window) {
        std::size_t draws = 0, values = 0;
        for (const auto& p : plans_) {
            draw_offset_.push_back(draws);
            value_offset_.push_back(values);
            draws += p.size();
            values += p.values();
        }
        for (auto& s : slots_) {
            s.draws.resize(draws);
            s.values.resize(values);
        }
        // Fewer threads than asked only make the run slower, never different.
        try {
            for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }

    ~SamplePool() {
        {
            std::lock_guard lock(mutex_);
            stop_.store(true);
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    SamplePool(const SamplePool&) = delete;
    SamplePool& operator=(const SamplePool&) = delete;

    std::size_t window() const { return slots_.size(); }
    Slot& slot(std::int64_t b) { return slots_[static_cast<std::size_t>(b) % slots_.size()]; }

    void draw(Engine& engine, std::int64_t b) {
        std::uint32_t* out = slot(b).draws.data();
        for (const auto& p : plans_) {
            draw_many_below(engine, p.size(), p.size(), out);
            out += p.size();
        }
        published_.fetch_add(1);
        if (sleepers_.load() > 0) {
            std::lock_guard lock(mutex_);
            wake_.notify_one();
        }
    }

    // Returns once iteration b is analysed; the caller analyses iterations meanwhile.
    void wait(std::int64_t b) {
        const Slot& s = slot(b);
        while (s.done.load(std::memory_order_acquire) != b)
            if (!run_one(caller_scratch_)) cpu_relax();
    }

  private:
    void work() {
        TwoSexScratch scratch;
        while (!stop_.load()) {
            if (run_one(scratch)) continue;
            if (spin_until(kSpinTime, [&] { return has_work() || stop_.load(); })) continue;
            std::unique_lock lock(mutex_);
            sleepers_.fetch_add(1);
            wake_.wait(lock, [&] { return stop_.load() || has_work(); });
            sleepers_.fetch_sub(1);
            // One wake-up per published iteration may find several: pass them on.
            if (sleepers_.load() > 0 && published_.load() - next_.load() > 1) wake_.notify_one();
        }
    }

    bool has_work() const { return next_.load() < published_.load(); }

    bool run_one(TwoSexScratch& scratch) {
        std::int64_t b = next_.load(std::memory_order_relaxed);
        while (b < published_.load(std::memory_order_acquire)) {
            if (next_.compare_exchange_weak(b, b + 1, std::memory_order_acq_rel)) {
                analyse(b, scratch);
                return true;
            }
        }
        return false;
    }

    void analyse(std::int64_t b, TwoSexScratch& scratch) {
        Slot& s = slot(b);
        for (std::size_t t = 0; t < plans_.size(); ++t)
            lifetable_core::twosex_sample_values(plans_[t], s.draws.data() + draw_offset_[t],
                                                 scratch, s.values.data() + value_offset_[t]);
        s.done.store(b, std::memory_order_release);
    }

    const std::vector<TwoSexSamplePlan>& plans_;
    std::vector<std::size_t> draw_offset_, value_offset_;
    std::vector<Slot> slots_;
    TwoSexScratch caller_scratch_;
    std::atomic<std::int64_t> published_{0};
    std::atomic<std::int64_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> sleepers_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
    // An iteration takes microseconds and waking a sleeping thread far longer, so a thread
    // without work keeps looking for a while first.
    static constexpr std::chrono::microseconds kSpinTime{500};
};

Engine seeded_engine(const std::optional<std::uint64_t>& seed) {
    if (seed) return Engine(*seed);
    std::random_device entropy;
    return Engine((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
}

// Iterations in flight. Results are collected in order, so one worker held up (the system
// gave its core to another program) stalls the others once the ring is full: the ring holds
// about a megabyte of draws and values per thread, and at least four iterations per thread.
std::size_t window_size(const std::vector<TwoSexSamplePlan>& plans, unsigned threads,
                        unsigned workers, std::int64_t n_boot) {
    if (workers == 0) return 1;
    std::size_t slot_bytes = 64;
    for (const auto& p : plans)
        slot_bytes += p.size() * sizeof(std::uint32_t) + p.values() * sizeof(double);
    const std::size_t by_memory = (std::size_t{threads} << 20) / slot_bytes;
    return std::min(std::max(4 * std::size_t{threads}, by_memory),
                    static_cast<std::size_t>(n_boot));
}

void run(const std::vector<TwoSexSamplePlan>& plans, Engine& engine, const BootstrapOptions& o,
         TwoSexBootstrap& out) {
    const std::int64_t n_boot = o.n_boot;
    const std::int64_t step = std::max<std::int64_t>(1, n_boot / 100);
    const unsigned threads =
        o.threads > 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    const auto workers = static_cast<unsigned>(std::min<std::int64_t>(threads - 1, n_boot - 1));
    SamplePool pool(plans, workers, window_size(plans, threads, workers, n_boot));
    const auto window = static_cast<std::int64_t>(pool.window());

    std::int64_t harvested = 0;
    auto harvest_through = [&](std::int64_t last) {
        for (; harvested <= last; ++harvested) {
            pool.wait(harvested);
            const Slot& s = pool.slot(harvested);
            std::size_t v = 0;
            for (auto& [label, rep] : out.replicates)
                for (auto& column : rep.values) column.push_back(s.values[v++]);
        }
    };
    std::int64_t b = 0;
    for (; b < n_boot; ++b) {
        if (o.cancel && o.cancel()) break;
        harvest_through(b - window);
        pool.draw(engine, b);
        if (!o.progress || b % step != 0) continue;
        harvest_through(b);
        o.progress(b + 1, n_boot);
    }
    harvest_through(b - 1);
    out.n_completed = b;
}

}  // namespace

TwoSexBootstrap twosex_bootstrap(const std::vector<TwoSexCohort>& cohorts,
                                 const BootstrapOptions& options) {
    if (options.n_boot > kMaxIterations)
        throw lifetable_core::Error("Iteration count must be at most 10000000.");
    if (options.n_boot > 0 && cohorts.empty())
        throw lifetable_core::Error("Individuals sheet has no data rows.");
    Engine engine = seeded_engine(options.random_state);
    std::vector<TwoSexSamplePlan> plans;
    TwoSexBootstrap out;
    out.n_boot = std::max<std::int64_t>(0, options.n_boot);
    for (const auto& c : cohorts) {
        if (c.individuals.size() > std::numeric_limits<std::uint32_t>::max())
            throw lifetable_core::Error("Too many records to resample.");
        plans.push_back(lifetable_core::make_sample_plan(c));
        TwoSexReplicates rep;
        rep.keys = lifetable_core::twosex_param_keys(c);
        rep.values.resize(rep.keys.size());
        for (auto& column : rep.values) column.reserve(static_cast<std::size_t>(out.n_boot));
        out.replicates.emplace_back(c.label, std::move(rep));
    }
    if (out.n_boot > 0) run(plans, engine, options, out);
    if (out.n_completed < out.n_boot)
        for (auto& [label, rep] : out.replicates)
            for (auto& column : rep.values) column.shrink_to_fit();
    if (options.progress) options.progress(options.n_boot, options.n_boot);
    return out;
}

namespace {

TwoSexParamSummary summarize(const std::string& key, double estimate,
                             const std::vector<double>* replicates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TwoSexParamSummary s{key, estimate, nan, nan, nan, nan, 0};
    if (!replicates) return s;
    std::vector<double> valid;
    for (const double x : *replicates)
        if (!std::isnan(x)) valid.push_back(x);
    s.n_valid = static_cast<std::int64_t>(valid.size());
    if (valid.empty()) return s;
    double sum = 0;
    for (const double x : valid) sum += x;
    s.mean = sum / static_cast<double>(valid.size());
    if (valid.size() > 1) {
        double squares = 0;
        for (const double x : valid) squares += (x - s.mean) * (x - s.mean);
        s.se = std::sqrt(squares / static_cast<double>(valid.size() - 1));
    }
    s.ci_low = percentile_unsorted(valid, 2.5);
    s.ci_high = percentile_unsorted(valid, 97.5);
    return s;
}

// Every key of any treatment, grouped as the tables list them.
std::vector<std::string> all_keys(const std::vector<TwoSexCohort>& cohorts) {
    return lifetable_core::twosex_key_union(cohorts);
}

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
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (std::isnan(estimate[a]) || std::isnan(estimate[b]))
            return !std::isnan(estimate[a]) && std::isnan(estimate[b]);
        return estimate[a] > estimate[b];
    });
    std::vector<std::string> labels;
    for (const std::size_t t : order) labels.push_back(cohorts[t].label);
    return labels;
}

// Runs task(0 .. count - 1) on up to `threads` threads (0: every core); the first exception
// thrown by a task is rethrown once all have stopped.
template <class Task>
void parallel_for(std::size_t count, unsigned threads, const Task& task) {
    unsigned workers = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, count));
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                next = count;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

TwoSexComparison compare_twosex(const std::vector<TwoSexCohort>& cohorts,
                                const std::vector<lifetable_core::TwoSexEstimate>& estimates,
                                const TwoSexBootstrap& boot, double alpha, unsigned threads) {
    TwoSexComparison out;
    const bool resampled = boot.n_completed > 0 && boot.replicates.size() == cohorts.size();
    // Every summary and every parameter's pairs and letters stand alone: they are made in
    // parallel, each into its own place, so the result is the same for any thread count.
    std::vector<std::pair<std::size_t, std::size_t>> cells;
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
    parallel_for(cells.size(), threads, [&](std::size_t c) {
        const auto [t, p] = cells[c];
        auto& param = out.treatments[t].params[p];
        param = summarize(param.key, estimates[t].values[p],
                          resampled ? boot.replicates[t].second.column(param.key) : nullptr);
    });
    if (!resampled) return out;
    const auto keys = all_keys(cohorts);
    out.pairwise.resize(keys.size());
    out.letters.resize(keys.size());
    parallel_for(keys.size(), threads, [&](std::size_t k) {
        const std::string& key = keys[k];
        PairwiseTable pairs;
        std::vector<double> estimate;
        for (std::size_t i = 0; i < cohorts.size(); ++i) {
            estimate.push_back(estimate_of(cohorts[i], estimates[i], key));
            const auto* a = boot.replicates[i].second.column(key);
            for (std::size_t j = i + 1; j < cohorts.size() && a; ++j) {
                const auto* b = boot.replicates[j].second.column(key);
                PairwiseRow row{key, cohorts[i].label, cohorts[j].label};
                if (b && compare_replicates(*a, *b, row)) pairs.push_back(std::move(row));
            }
        }
        out.letters[k] = {key, cld_from_pmatrix(estimate_order(cohorts, estimate), pairs, alpha)};
        out.pairwise[k] = {key, std::move(pairs)};
    });
    return out;
}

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
    const auto& treatment = comparison.treatments[t];
    const auto* p = find_summary(treatment, row.key);
    if (!p) return "\u2014";
    // Without replicates the SE is NaN and there are no letters: the estimate stands alone.
    return lifetable_core::paper_cell(
        p->estimate, p->se, letters_of(comparison, row.key, treatment.label), row.decimals);
}

}  // namespace stats_bootstrap
