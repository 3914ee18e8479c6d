// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/task_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "core/system_memory.h"

namespace plot_utils {

// Picks a thread count for a batch of numbered tasks and runs the batch. Workers share one atomic
// counter, each claiming the next index until the count is reached or some task has failed.
// Exceptions are kept by index and the first is rethrown after the threads have ended.
unsigned worker_count(unsigned threads, std::size_t tasks, std::uint64_t bytes_per_task) {
    std::uint64_t n = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    n = std::min<std::uint64_t>(n, tasks);
    // With 8 GiB available and 1 GiB per task this allows at most 4.
    if (const auto avail = lifetable_core::available_memory(); avail && bytes_per_task > 0)
        n = std::min<std::uint64_t>(n, *avail / 2 / bytes_per_task);
    return static_cast<unsigned>(std::max<std::uint64_t>(n, 1));
}

void run_tasks(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& task) {
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        while (!failed.load(std::memory_order_acquire)) {
            // A claimed index runs even if another task has just failed, so every index below a
            // failing one gets tried.
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                task(i);
            } catch (...) {
                failures[i] = std::current_exception();
                failed.store(true, std::memory_order_release);
            }
        }
    };
    if (workers <= 1) {
        work();
    } else {
        // Leaving this block joins the threads, so failures is complete when it is read below.
        std::vector<std::jthread> pool;
        pool.reserve(workers);
        // Fewer threads than asked (the system has no room for more) only make it slower.
        try {
            for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
        } catch (const std::system_error&) {
        }
        if (pool.empty()) work();
    }
    for (const auto& f : failures)
        if (f) std::rethrow_exception(f);
}

}  // namespace plot_utils
