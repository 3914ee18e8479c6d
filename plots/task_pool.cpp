#include "plots/task_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace plot_utils {
namespace {

std::optional<std::uint64_t> read_number(const char* file) {
    std::ifstream in(file);
    std::uint64_t v = 0;
    if (in >> v) return v;
    return std::nullopt;
}

// MemAvailable of the system, lowered to what the process's control group still allows.
std::optional<std::uint64_t> available_memory() {
    std::optional<std::uint64_t> avail;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;) {
        std::uint64_t kib = 0;
        if (!(meminfo >> kib)) break;
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        if (key == "MemAvailable:") {
            avail = kib * 1024;
            break;
        }
    }
    const auto limit = read_number("/sys/fs/cgroup/memory.max");
    const auto used = read_number("/sys/fs/cgroup/memory.current");
    if (limit && used) {
        const std::uint64_t left = *limit > *used ? *limit - *used : 0;
        avail = avail ? std::min(*avail, left) : left;
    }
    return avail;
}

}  // namespace

unsigned worker_count(unsigned threads, std::size_t tasks, std::uint64_t bytes_per_task) {
    std::uint64_t n = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    n = std::min<std::uint64_t>(n, tasks);
    if (const auto avail = available_memory(); avail && bytes_per_task > 0)
        n = std::min<std::uint64_t>(n, *avail / 2 / bytes_per_task);
    return static_cast<unsigned>(std::max<std::uint64_t>(n, 1));
}

void run_tasks(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& task) {
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        while (!failed.load(std::memory_order_acquire)) {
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
