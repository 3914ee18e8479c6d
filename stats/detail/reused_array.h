// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <vector>

namespace stats_bootstrap {

// A thread's working array for a long run of replicates, kept from one use to the next: a
// report makes hundreds of arrays of the run's length, and fresh ones cost page faults and, as
// they are given back, interruptions of every core the process runs on. Past a few megabytes
// the array is given back after each use, so that no thread keeps a long run's memory. Each
// `Which` is an array of its own, for uses that overlap.
template <int Which = 0>
class ReusedArray {
  public:
    ReusedArray() : values_(array()) { values_.clear(); }
    ~ReusedArray() {
        if (values_.capacity() > kKept) std::vector<double>().swap(values_);
    }
    ReusedArray(const ReusedArray&) = delete;
    ReusedArray& operator=(const ReusedArray&) = delete;

    std::vector<double>& operator*() { return values_; }
    std::vector<double>* operator->() { return &values_; }

  private:
    static constexpr std::size_t kKept = std::size_t{1} << 20;  // values
    static std::vector<double>& array() {
        thread_local std::vector<double> values;
        return values;
    }
    std::vector<double>& values_;
};

}  // namespace stats_bootstrap
