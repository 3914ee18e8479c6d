#include "iteration_pool.h"

#include <system_error>

#include "bounded_draw.h"

namespace stats_bootstrap {
namespace {

using lifetable_core::EggObs;

// Tasks take microseconds and a sleeping thread may take far longer to wake, so a thread
// without work keeps looking for a while before it sleeps.
constexpr std::chrono::microseconds kSpinTime{500};

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

template <class Pred>
bool spin_until(Pred ready) {
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

// The life table of one treatment's drawn individuals and drawn female groups, in the order
// drawn: the records the joined resampled tables would hand to the analysis.
std::array<double, 5> resampled_params(const TreatmentPlan& plan, const std::uint32_t* draws,
                                       Scratch& s) {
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

}  // namespace

IterationPool::IterationPool(const std::vector<TreatmentPlan>& plan, unsigned workers,
                             std::size_t window, bool whole_iterations)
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

IterationPool::~IterationPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        stop_requested_.store(true);
    }
    work_cv_.notify_all();
    for (auto& w : workers_) w.join();
}

void IterationPool::draw(Engine& engine, std::int64_t b) {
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

void IterationPool::wait(std::int64_t b) {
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

void IterationPool::publish() {
    published_.fetch_add(1);
    // A worker counts itself asleep before its last look for work, so either it sees these
    // tasks or this sees it asleep and wakes it; a woken worker wakes the next one while work
    // is left over, so the drawing thread makes one call at most.
    if (sleepers_.load() == 0) return;
    std::lock_guard lock(mutex_);
    work_cv_.notify_one();
}

void IterationPool::work() {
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

bool IterationPool::run_one(Scratch& scratch) {
    std::uint64_t task = next_.load(std::memory_order_relaxed);
    while (task < published_.load(std::memory_order_acquire)) {
        if (next_.compare_exchange_weak(task, task + 1, std::memory_order_acq_rel)) {
            analyse(task, scratch);
            return true;
        }
    }
    return false;
}

void IterationPool::analyse(std::uint64_t task, Scratch& s) {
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

}  // namespace stats_bootstrap
