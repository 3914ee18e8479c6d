#pragma once
// The threads of a bootstrap run and the ring of iterations they share.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/lifetable.h"
#include "engine.h"
#include "resample_plan.h"

namespace stats_bootstrap {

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

// One iteration in flight: its draws, then its results (or failures) per treatment.
struct Slot {
    std::vector<std::uint32_t> draws;
    std::vector<std::array<double, 5>> results;
    std::vector<std::exception_ptr> errors;
    std::atomic<std::size_t> remaining{0};
};

// The buffers of one thread, reused from task to task.
struct Scratch {
    std::vector<lifetable_core::IndividualObs> individuals;
    std::vector<lifetable_core::EggObs> eggs;
    lifetable_core::LifeTableScratch table;
};

class IterationPool {
  public:
    // With whole_iterations a task is one iteration, otherwise one treatment of one.
    IterationPool(const std::vector<TreatmentPlan>& plan, unsigned workers, std::size_t window,
                  bool whole_iterations);
    ~IterationPool();

    IterationPool(const IterationPool&) = delete;
    IterationPool& operator=(const IterationPool&) = delete;

    std::size_t window() const { return slots_.size(); }
    Slot& slot(std::int64_t b) { return slots_[static_cast<std::size_t>(b) % slots_.size()]; }

    // Takes the draws of iteration b into its slot, treatment by treatment, individuals
    // before female groups, and hands each task to the workers once its draws are in.
    void draw(Engine& engine, std::int64_t b);

    // Returns when iteration b is analysed; the calling thread analyses tasks meanwhile.
    void wait(std::int64_t b);

  private:
    void publish();
    void work();
    bool has_work() const { return next_.load() < published_.load(); }
    bool run_one(Scratch& scratch);
    void analyse(std::uint64_t task, Scratch& s);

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
    std::vector<std::thread> workers_;
};

}  // namespace stats_bootstrap
