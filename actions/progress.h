// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

namespace actions {

// What a long action (the bootstrap, the full export) reports and obeys. `report` receives the
// work done of the total (either may be absent); `cancel`, when given, is polled by the action,
// which then stops as that action documents. Both may be reached from worker threads.
struct Progress {
    std::function<void(std::int64_t done, std::int64_t total)> report;
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(); }
    void operator()(std::int64_t done, std::int64_t total) const {
        if (report) report(done, total);
    }
};

}  // namespace actions
