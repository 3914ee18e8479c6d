// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small bounded pool for the full export: independent tasks numbered 0..count-1, taken in
// that order, each writing only its own results.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace plot_utils {

// Runs task(i) for i = 0, 1, ... on up to `workers` threads (1: on the calling thread, in
// order). After a failure no further task starts, running tasks finish, and the failure of
// the lowest index is rethrown, so the caller sees the failure a sequential run would meet
// first.
void run_tasks(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& task);

// Workers for `tasks` tasks that each hold up to `bytes_per_task` at a time: `threads`
// (0: every core), never more than the tasks, and as many as half the memory available to the
// process allows, but at least one.
unsigned worker_count(unsigned threads, std::size_t tasks, std::uint64_t bytes_per_task);

}  // namespace plot_utils
