// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The threads of a resampling run: draws made in order, iterations analysed anywhere,
// results collected in order.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "draw_stream.h"
#include "stats/bootstrap.h"

namespace stats_bootstrap {

// How a run is spread over threads without changing a single bit of its result.
//
// Iterations go out in batches of consecutive iterations. A thread that needs work takes the
// next batch and, holding the one lock on the generator, makes that batch's draws; so the
// draws come out of the generator in iteration order whoever takes them, and the only part of
// a run that is done in turn is the drawing itself, a small fraction of an iteration's cost.
// Building the drawn samples and computing their values happens after the lock is released,
// into the batch's own slot of a ring. The calling thread collects the slots strictly in
// iteration order into the replicates; a failure found in a slot ends the run there.
//
// The calling thread alone polls the cancel function and reports progress, in the sequence a
// sequential run would: it admits iterations (cancel is asked once for each, before anything of
// it is drawn), never past the next iteration whose completion is to be reported, and reports
// it once every iteration up to it is collected. A cancel seen at iteration b admits nothing
// from b on; the iterations below b are all collected, so the result holds exactly b rows.
// It admits at most a ring's worth of iterations ahead of the collected ones, which bounds
// the memory in flight and keeps a cancel prompt. The ring holds sixteen batches per thread:
// when the system takes a thread's processor away in the middle of a batch, the others go on
// for several milliseconds before they wait for it.
//
// A thread with nothing to do sleeps on a condition variable; whoever makes work available
// (new iterations admitted, slots freed) wakes as many sleepers as there are batches to take.
// Batches shrink when few iterations are left before a report or the end, so that the last
// ones are shared out too. While it waits, the calling thread analyses batches itself.
//
// Kernel: `typename Kernel::Scratch` (one thread's working arrays), `std::size_t values()
// const` (values per iteration) and `void analyse(const std::uint32_t* draws, Scratch&,
// double* values) const` (one iteration's values from its draws). Sink: called in iteration
// order as sink(columns, count, stride) for `count` consecutive iterations, value v of the
// k-th being columns[v * stride + k].
template <class Kernel>
class IterationPipeline {
  public:
    IterationPipeline(DrawStream& draws, const Kernel& kernel, unsigned threads,
                      std::int64_t n_boot)
        : draws_(draws),
          kernel_(kernel),
          per_iteration_(draws.per_iteration()),
          values_(kernel.values()),
          threads_(std::max(1u, threads)),
          batch_(batch_size(per_iteration_, values_)),
          slot_count_(16 * std::size_t{threads_}),
          window_(static_cast<std::int64_t>(slot_count_ * batch_)),
          slots_(std::make_unique<Slot[]>(slot_count_)),
          caller_(make_state()) {
        for (std::size_t s = 0; s < slot_count_; ++s) slots_[s].values.resize(values_ * batch_);
        const auto workers =
            static_cast<unsigned>(std::clamp<std::int64_t>(n_boot - 1, 0, threads_ - 1));
        workers_.reserve(workers);
        // Fewer threads than asked only make the run slower, never different.
        try {
            for (unsigned w = 0; w < workers; ++w) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }

    ~IterationPipeline() {
        {
            std::lock_guard lock(mutex_);
            stop_.store(true);
        }
        work_cv_.notify_all();
        for (auto& w : workers_) w.join();
    }

    IterationPipeline(const IterationPipeline&) = delete;
    IterationPipeline& operator=(const IterationPipeline&) = delete;

    // Runs o.n_boot iterations (fewer after a cancel) and returns how many were completed.
    template <class Sink>
    std::int64_t run(const BootstrapOptions& o, Sink& sink) {
        const std::int64_t n = o.n_boot;
        const std::int64_t step = std::max<std::int64_t>(1, n / 100);
        std::int64_t next_report = o.progress ? 0 : n;  // the next iteration to report
        std::int64_t admitted = 0, harvested = 0, harvested_batches = 0;
        bool stopped = false;
        for (;;) {
            const std::int64_t limit = std::min({n, harvested + window_, next_report + 1});
            if (!stopped && admitted < limit) {
                const std::int64_t before = admitted;
                while (admitted < limit) {
                    if (o.cancel && o.cancel()) {
                        stopped = true;
                        break;
                    }
                    ++admitted;
                }
                if (admitted > before) {
                    admitted_.store(admitted);
                    wake_workers();
                }
            }
            bool freed = false;
            for (Slot* s; (s = &slot(harvested_batches))->done.load() == harvested_batches;) {
                if (s->error) std::rethrow_exception(s->error);
                sink(static_cast<const double*>(s->values.data()), s->count, batch_);
                harvested += static_cast<std::int64_t>(s->count);
                harvested_batches_.store(++harvested_batches);
                freed = true;
            }
            if (freed) wake_workers();
            if (harvested > next_report) {
                o.progress(next_report + 1, n);
                next_report += step;
                continue;
            }
            if (harvested == admitted) {
                if (stopped || admitted == n) return harvested;
                continue;
            }
            if (const std::int64_t b = try_claim(caller_); b >= 0) {
                run_batch(b, caller_);
                continue;
            }
            std::unique_lock lock(mutex_);
            waiting_for_.store(harvested_batches);
            done_cv_.wait(lock,
                          [&] { return slot(harvested_batches).done.load() == harvested_batches; });
            waiting_for_.store(-1);
        }
    }

  private:
    struct Slot {
        std::vector<double> values;  // value v of the batch's k-th iteration at [v * batch + k]
        std::size_t count = 0;
        std::exception_ptr error;
        std::atomic<std::int64_t> done{-1};  // the batch whose values are in
    };

    struct ThreadState {
        typename Kernel::Scratch scratch;
        std::vector<std::uint32_t> draws;
        std::vector<double> row;
    };

    // About a hundred kilobytes of draws or values per batch: large enough that handing a
    // batch over costs little beside its work, small enough to stay in a core's cache.
    static std::size_t batch_size(std::size_t draws, std::size_t values) {
        const std::size_t by_draws = (std::size_t{1} << 15) / std::max<std::size_t>(1, draws);
        const std::size_t by_values = (std::size_t{1} << 14) / std::max<std::size_t>(1, values);
        return std::clamp<std::size_t>(std::min(by_draws, by_values), 1, 1024);
    }

    ThreadState make_state() const {
        ThreadState s;
        s.draws.resize(per_iteration_ * batch_);
        s.row.resize(values_);
        return s;
    }

    Slot& slot(std::int64_t batch) { return slots_[static_cast<std::size_t>(batch) % slot_count_]; }

    bool claimable() const {
        return next_iter_.load() < admitted_.load() &&
               next_batch_.load() <
                   harvested_batches_.load() + static_cast<std::int64_t>(slot_count_);
    }

    // Takes the next batch and makes its draws into `state`; the batch, or -1 when none can
    // be taken now.
    std::int64_t try_claim(ThreadState& state) {
        if (stop_.load()) return -1;
        std::lock_guard lock(draw_mutex_);
        const std::int64_t first = next_iter_.load(), left = admitted_.load() - first;
        const std::int64_t b = next_batch_.load();
        if (left <= 0 || b >= harvested_batches_.load() + static_cast<std::int64_t>(slot_count_))
            return -1;
        const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(
            (left + threads_ - 1) / threads_, 1, static_cast<std::int64_t>(batch_)));
        slot(b).count = count;
        slot(b).error = nullptr;
        draws_.next(count, state.draws.data());
        next_iter_.store(first + static_cast<std::int64_t>(count));
        next_batch_.store(b + 1);
        return b;
    }

    void run_batch(std::int64_t b, ThreadState& state) {
        Slot& s = slot(b);
        try {
            for (std::size_t k = 0; k < s.count; ++k) {
                kernel_.analyse(state.draws.data() + k * per_iteration_, state.scratch,
                                state.row.data());
                for (std::size_t v = 0; v < values_; ++v) s.values[v * batch_ + k] = state.row[v];
            }
        } catch (...) {
            s.error = std::current_exception();
        }
        s.done.store(b);
        if (waiting_for_.load() == b) {
            std::lock_guard lock(mutex_);
            done_cv_.notify_one();
        }
    }

    // Wakes as many sleeping workers as there are batches they could take.
    void wake_workers() {
        const int sleeping = sleepers_.load();
        if (sleeping == 0) return;
        const std::int64_t free_slots =
            harvested_batches_.load() + static_cast<std::int64_t>(slot_count_) - next_batch_.load();
        const std::int64_t wanted =
            std::min({admitted_.load() - next_iter_.load(), free_slots, std::int64_t{sleeping}});
        if (wanted <= 0) return;
        std::lock_guard lock(mutex_);
        if (wanted >= sleeping) {
            work_cv_.notify_all();
            return;
        }
        for (std::int64_t w = 0; w < wanted; ++w) work_cv_.notify_one();
    }

    void work() {
        ThreadState state;
        try {
            state = make_state();
        } catch (const std::bad_alloc&) {
            return;  // one thread fewer
        }
        for (;;) {
            if (const std::int64_t b = try_claim(state); b >= 0) {
                run_batch(b, state);
                continue;
            }
            std::unique_lock lock(mutex_);
            sleepers_.fetch_add(1);
            work_cv_.wait(lock, [&] { return stop_.load() || claimable(); });
            sleepers_.fetch_sub(1);
            if (stop_.load()) return;
        }
    }

    DrawStream& draws_;
    const Kernel& kernel_;
    const std::size_t per_iteration_;
    const std::size_t values_;
    const unsigned threads_;
    const std::size_t batch_;
    const std::size_t slot_count_;
    const std::int64_t window_;
    std::unique_ptr<Slot[]> slots_;
    ThreadState caller_;

    std::mutex draw_mutex_;  // the generator, and the taking of batches in order
    std::atomic<std::int64_t> admitted_{0};
    std::atomic<std::int64_t> next_iter_{0};
    std::atomic<std::int64_t> next_batch_{0};
    std::atomic<std::int64_t> harvested_batches_{0};
    std::atomic<std::int64_t> waiting_for_{-1};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable work_cv_;
    std::condition_variable done_cv_;
    std::vector<std::thread> workers_;
};

// Threads a run uses when asked for `asked` (0: every core).
inline unsigned thread_count(unsigned asked) {
    return asked > 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
}

// Runs o.n_boot iterations of `kernel` on the draws of `draws`, on o.threads threads (0: every
// core), handing the values to `sink` in iteration order; returns how many iterations were
// completed (fewer after a cancel).
template <class Kernel, class Sink>
std::int64_t run_iterations(DrawStream& draws, const Kernel& kernel, const BootstrapOptions& o,
                            Sink&& sink) {
    if (o.n_boot <= 0) return 0;
    IterationPipeline<Kernel> pipeline(draws, kernel, thread_count(o.threads), o.n_boot);
    return pipeline.run(o, sink);
}

}  // namespace stats_bootstrap
