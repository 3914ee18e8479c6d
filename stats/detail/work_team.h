// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace stats_bootstrap {

// Threads kept for a whole run that share one batch of tasks after another; the caller's thread
// works too. Each task knows its worker (0 ... size() - 1), so that it can use that worker's
// scratch. The first exception of a batch is rethrown once the batch has ended.
class WorkTeam {
  public:
    explicit WorkTeam(unsigned threads) {
        // Fewer threads than asked only make the run slower, never different.
        try {
            for (unsigned w = 1; w < threads; ++w) threads_.emplace_back([this, w] { work(w); });
        } catch (const std::system_error&) {
        }
    }

    ~WorkTeam() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    WorkTeam(const WorkTeam&) = delete;
    WorkTeam& operator=(const WorkTeam&) = delete;

    std::size_t size() const { return threads_.size() + 1; }

    void run(std::size_t count,
             const std::function<void(std::size_t task, std::size_t worker)>& task) {
        {
            std::lock_guard lock(mutex_);
            task_ = &task;
            count_ = count;
            next_ = 0;
            busy_ = threads_.size();
            failure_ = nullptr;
            ++batch_;
        }
        wake_.notify_all();
        take(0);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        task_ = nullptr;
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    void take(std::size_t worker) {
        for (std::size_t i; (i = next_.fetch_add(1)) < count_;) {
            try {
                (*task_)(i, worker);
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
                next_ = count_;
            }
        }
    }

    void work(std::size_t worker) {
        std::size_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || batch_ != seen; });
                if (stop_) return;
                seen = batch_;
            }
            take(worker);
            std::lock_guard lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t, std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
    std::size_t batch_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
};

}  // namespace stats_bootstrap
