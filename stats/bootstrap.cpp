#include "stats/bootstrap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "core/error.h"
#include "stats/bounded_draw.h"
#include "stats/engine.h"
#include "stats/resample_plan.h"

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

using lifetable_core::EggObs;
using lifetable_core::IndividualObs;

// How the run is spread over threads without changing a single bit of its result.
//
// The caller's thread walks the iterations b = 0, 1, ... in order, exactly as a sequential
// run would: it polls the cancel function, takes every draw of iteration b from the one
// generator (treatment by treatment, individuals before female groups) into a slot of a
// small ring, and publishes the iteration as tasks: the whole iteration, or each treatment
// as soon as its draws are in when few iterations lie between two progress reports (the
// drawing thread then keeps up with fewer workers). Workers, and the caller
// itself whenever it has to wait, analyse tasks with their own scratch buffers and write
// each result into the task's slot. The caller then harvests the slots strictly in iteration
// order into the replicates; a failure found in a slot ends the run there, with no result.
//
// The caller waits for iteration b - window before reusing its slot, and for every
// iteration up to b before reporting progress (b + 1), so progress is only reported for
// finished work, and the calls to the progress and cancel functions come in the same
// sequence as in a sequential run. A cancel seen at iteration b stops before anything of b
// is drawn; iterations below b are all harvested, so the result holds exactly b rows.
// Between two progress reports (and always when nobody asks for progress) the caller draws
// up to `window` iterations ahead, which is what keeps the workers busy.

struct Slot {
    std::vector<std::uint32_t> draws;
    std::vector<std::array<double, 5>> results;
    std::vector<std::exception_ptr> errors;
    std::atomic<std::size_t> remaining{0};
};

struct Scratch {
    std::vector<IndividualObs> individuals;
    std::vector<EggObs> eggs;
    lifetable_core::LifeTableScratch table;
};

class IterationPool {
  public:
    // With whole_iterations a task is one iteration, otherwise one treatment of one.
    IterationPool(const std::vector<TreatmentPlan>& plan, unsigned workers, std::size_t window,
                  bool whole_iterations)
        : plan_(plan), tasks_per_iteration_(whole_iterations ? 1 : plan.size()), slots_(window) {
        std::size_t draws = 0;
        for (const auto& t : plan_) {
            offsets_.push_back(draws);
            draws += t.draws();
        }
        for (auto& s : slots_) {
            s.draws.resize(draws);
            s.results.resize(plan_.size());
            s.errors.resize(plan_.size());
        }
        workers_.reserve(workers);
        // Fewer threads than asked only make the run slower, never different.
        try {
            for (unsigned w = 0; w < workers; ++w) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }

    ~IterationPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            stop_requested_.store(true);
        }
        work_cv_.notify_all();
        for (auto& w : workers_) w.join();
    }

    IterationPool(const IterationPool&) = delete;
    IterationPool& operator=(const IterationPool&) = delete;

    std::size_t window() const { return slots_.size(); }
    Slot& slot(std::int64_t b) { return slots_[static_cast<std::size_t>(b) % slots_.size()]; }

    // Takes the draws of iteration b into its slot, treatment by treatment, individuals
    // before female groups, and hands each task to the workers once its draws are in.
    void draw(Engine& engine, std::int64_t b) {
        Slot& s = slot(b);
        s.remaining.store(tasks_per_iteration_, std::memory_order_relaxed);
        std::uint32_t* out = s.draws.data();
        for (const auto& t : plan_) {
            draw_many_below(engine, t.individuals.size(), t.individuals.size(), out);
            out += t.individuals.size();
            draw_many_below(engine, t.groups(), t.groups(), out);
            out += t.groups();
            if (tasks_per_iteration_ > 1) publish();
        }
        if (tasks_per_iteration_ == 1) publish();
    }

    // Returns when iteration b is analysed; the calling thread analyses tasks meanwhile.
    void wait(std::int64_t b) {
        Slot& s = slot(b);
        auto done = [&] { return s.remaining.load() == 0; };
        while (!done()) {
            if (run_one(caller_scratch_)) continue;
            if (spin_until([&] { return done() || has_work(); })) continue;
            std::unique_lock lock(mutex_);
            caller_waiting_.store(true);
            done_cv_.wait(lock, done);
            caller_waiting_.store(false);
        }
    }

  private:
    void publish() {
        published_.fetch_add(1);
        // A worker counts itself asleep before its last look for work, so either it sees
        // these tasks or this sees it asleep and wakes it; a woken worker wakes the next
        // one while work is left over, so the drawing thread makes one call at most.
        if (sleepers_.load() == 0) return;
        std::lock_guard lock(mutex_);
        work_cv_.notify_one();
    }

    void work() {
        Scratch scratch;
        while (!stop_requested_.load()) {
            if (run_one(scratch)) continue;
            if (spin_until([&] { return has_work() || stop_requested_.load(); })) continue;
            std::unique_lock lock(mutex_);
            sleepers_.fetch_add(1);
            work_cv_.wait(lock, [&] { return stop_ || has_work(); });
            sleepers_.fetch_sub(1);
            if (stop_) return;
            if (sleepers_.load() > 0 && published_.load() - next_.load() > 1) work_cv_.notify_one();
        }
    }

    bool has_work() const { return next_.load() < published_.load(); }

    // Tasks take microseconds and a sleeping thread may take far longer to wake, so a
    // thread without work keeps looking for a while before it sleeps.
    template <class Pred>
    static bool spin_until(Pred ready) {
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (ready()) return true;
                cpu_relax();
            }
            if (std::chrono::steady_clock::now() >= until) return false;
        }
    }

    static void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    bool run_one(Scratch& scratch) {
        std::uint64_t task = next_.load(std::memory_order_relaxed);
        while (task < published_.load(std::memory_order_acquire)) {
            if (next_.compare_exchange_weak(task, task + 1, std::memory_order_acq_rel)) {
                analyse(task, scratch);
                return true;
            }
        }
        return false;
    }

    void analyse(std::uint64_t task, Scratch& s) {
        Slot& slot = slots_[(task / tasks_per_iteration_) % slots_.size()];
        const bool whole = tasks_per_iteration_ == 1;
        const std::size_t first = whole ? 0 : task % tasks_per_iteration_;
        const std::size_t last = whole ? plan_.size() : first + 1;
        for (std::size_t t = first; t < last; ++t) {
            try {
                slot.results[t] = resampled_params(plan_[t], slot.draws.data() + offsets_[t], s);
            } catch (...) {
                slot.errors[t] = std::current_exception();
            }
        }
        if (slot.remaining.fetch_sub(1) == 1 && caller_waiting_.load()) {
            std::lock_guard lock(mutex_);
            done_cv_.notify_one();
        }
    }

    // The life table of one treatment's drawn individuals and drawn female groups, in the
    // order drawn: the records the joined resampled tables would hand to the analysis.
    static std::array<double, 5> resampled_params(const TreatmentPlan& plan,
                                                  const std::uint32_t* draws, Scratch& s) {
        const std::size_t n = plan.individuals.size();
        s.individuals.resize(n);
        for (std::size_t i = 0; i < n; ++i) s.individuals[i] = plan.individuals[draws[i]];
        std::span<const EggObs> eggs = plan.fixed_eggs;
        if (plan.groups() > 0) {
            s.eggs.clear();
            for (std::size_t g = 0; g < plan.groups(); ++g) {
                const auto group = plan.group(draws[n + g]);
                s.eggs.insert(s.eggs.end(), group.begin(), group.end());
            }
            eggs = s.eggs;
        }
        const auto p = lifetable_core::lifetable_params(s.individuals, eggs, s.table);
        return {p.R0, p.T, p.rm, p.lambda, p.DT};
    }

    const std::vector<TreatmentPlan>& plan_;
    const std::size_t tasks_per_iteration_;
    std::vector<std::size_t> offsets_;
    std::vector<Slot> slots_;
    Scratch caller_scratch_;

    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::uint64_t> next_{0};
    std::mutex mutex_;
    std::condition_variable work_cv_;
    std::condition_variable done_cv_;
    bool stop_ = false;
    std::atomic<bool> stop_requested_{false};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> caller_waiting_{false};
    static constexpr std::chrono::microseconds kSpinTime{500};
    std::vector<std::thread> workers_;
};

Engine make_engine(const std::optional<std::uint64_t>& seed) {
    if (seed) return Engine(*seed);
    std::random_device entropy;
    const std::uint64_t fresh = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    return Engine(fresh);
}

unsigned thread_count(unsigned asked) {
    if (asked > 0) return asked;
    return std::max(1u, std::thread::hardware_concurrency());
}

void check_sizes(const std::vector<TreatmentPlan>& plan) {
    for (const auto& t : plan)
        if (t.draws() > std::numeric_limits<std::uint32_t>::max())
            throw lifetable_core::Error("Too many records to resample.");
}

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
    IterationPool pool(plan, workers, window_size, in_flight >= window_size);
    const auto window = static_cast<std::int64_t>(pool.window());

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
        if (o.cancel && o.cancel()) break;
        if (plan.empty()) throw lifetable_core::Error("Individuals sheet has no data rows.");
        harvest_through(b - window);
        pool.draw(engine, b);
        // Progress reports only finished work; without them the pipeline never drains.
        if (!o.progress || b % step != 0) continue;
        harvest_through(b);
        if (o.progress) o.progress(b + 1, n_boot);
    }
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
    for (auto& [label, rep] : out)
        if (rep.rows() < static_cast<std::size_t>(std::max<std::int64_t>(0, options.n_boot)))
            shrink(rep);
    if (options.progress) options.progress(options.n_boot, options.n_boot);
    return out;
}

}  // namespace stats_bootstrap
