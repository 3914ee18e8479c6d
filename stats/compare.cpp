// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/compare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "parallel_for.h"
#include "reused_array.h"

namespace stats_bootstrap {
namespace {

const std::vector<double>& values_of(const BootReplicates& rep, const std::string& param) {
    // Static, so that the reference returned for a missing column stays valid; callers then see
    // zero replicates.
    static const std::vector<double> none;
    const auto* col = rep.column(param);
    return col ? *col : none;
}

// Entries of the map in treatment order, whatever order the map was built in.
std::vector<const BootMap::value_type*> by_label(const BootMap& boot_map) {
    std::vector<const BootMap::value_type*> entries;
    for (const auto& e : boot_map) entries.push_back(&e);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

// Two-sided: twice the smaller tail share at zero, at most 1 (ties at zero count in both).
double p_value(const std::vector<double>& diffs) {
    // For differences -1, 1, 2, 3 the counts are 1 and 3, the smaller share is 0.25 and p is 0.5.
    std::size_t at_most = 0, at_least = 0;
    for (double d : diffs) {
        at_most += d <= 0;
        at_least += d >= 0;
    }
    const double n = static_cast<double>(diffs.size());
    const double tail =
        std::min(static_cast<double>(at_most) / n, static_cast<double>(at_least) / n);
    // When every difference is zero both shares are 1, and the cap brings 2 down to 1.
    return std::min(1.0, 2 * tail);
}

// Where the q-th percentile of n ascending values lies: between the values at index and
// index + 1, or at the last value.
struct Rank {
    std::size_t index;
    double fraction;
    bool last;
};

// Needs n >= 1, because n - 1 would wrap at zero. For n = 5 and q = 2.5, h is 0.1, giving index 0
// and fraction 0.1.
Rank rank_of(std::size_t n, double q) {
    const double h = static_cast<double>(n - 1) * q / 100;
    const auto l = static_cast<std::size_t>(std::floor(h));
    return {l, h - static_cast<double>(l), l + 1 >= n};
}

double interpolate(double low, double high, double fraction) {
    return low + fraction * (high - low);
}

}  // namespace

double percentile_sorted(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return std::nan("");
    const Rank r = rank_of(sorted.size(), q);
    if (r.last) return sorted.back();
    return interpolate(sorted[r.index], sorted[r.index + 1], r.fraction);
}

double percentile_unsorted(std::vector<double>& values, double q) {
    if (values.empty()) return std::nan("");
    const Rank r = rank_of(values.size(), q);
    if (r.last) return *std::max_element(values.begin(), values.end());
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(r.index);
    std::nth_element(values.begin(), at, values.end());
    // nth_element leaves nothing smaller than *at behind it, so the least value there is the next
    // order statistic.
    return interpolate(*at, *std::min_element(at + 1, values.end()), r.fraction);
}

namespace {

// Below this many values a plain selection is as fast.
constexpr std::size_t kSampledSelection = 4096;

// The q-th percentile found among the values between two bounds taken from a sorted sample,
// with one pass over all the values; nullopt when the bounds miss the order statistics it
// lies between (then a plain selection must be made).
struct Bracket {
    explicit Bracket(std::vector<double>& values) : inside(values) {}
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    std::size_t below = 0;        // values under `low`
    std::vector<double>& inside;  // values from `low` to `high`
};

void set_bounds(Bracket& b, const std::vector<double>& sample, std::size_t n, std::size_t index) {
    // A sample's rank of an order statistic varies by about the square root of its sample
    // share; the bounds lie several times that away on either side.
    constexpr std::size_t margin = 48;
    const std::size_t s = sample.size();
    const std::size_t at = static_cast<std::size_t>(
        (static_cast<double>(index) + 0.5) * static_cast<double>(s) / static_cast<double>(n));
    if (at > margin) b.low = sample[at - margin];
    if (at + margin + 1 < s) b.high = sample[at + margin + 1];
}

std::optional<double> bracketed_percentile(Bracket& b, const Rank& r) {
    if (b.below > r.index || r.index + 1 >= b.below + b.inside.size()) return std::nullopt;
    const auto at = b.inside.begin() + static_cast<std::ptrdiff_t>(r.index - b.below);
    std::nth_element(b.inside.begin(), at, b.inside.end());
    return interpolate(*at, *std::min_element(at + 1, b.inside.end()), r.fraction);
}

}  // namespace

std::pair<double, double> percentiles_unsorted(std::vector<double>& values, double q_low,
                                               double q_high) {
    const std::size_t n = values.size();
    const Rank low = rank_of(std::max<std::size_t>(n, 1), q_low);
    const Rank high = rank_of(std::max<std::size_t>(n, 1), q_high);
    if (n < kSampledSelection || low.last || high.last)
        return {percentile_unsorted(values, q_low), percentile_unsorted(values, q_high)};
    // The order statistics are values of the set, whatever way they are found, and every
    // percentile is the same sum of them; so this gives exactly percentile_unsorted's results.
    ReusedArray<1> sampled;
    std::vector<double>& sample = *sampled;
    sample.resize(1024);
    for (std::size_t i = 0; i < sample.size(); ++i) sample[i] = values[i * n / sample.size()];
    std::sort(sample.begin(), sample.end());
    ReusedArray<2> low_inside;
    ReusedArray<3> high_inside;
    Bracket a(*low_inside), b(*high_inside);
    set_bounds(a, sample, n, low.index);
    set_bounds(b, sample, n, high.index);
    a.inside.reserve(n / 8);
    b.inside.reserve(n / 8);
    for (const double x : values) {
        if (x < a.low)
            ++a.below;
        else if (x <= a.high)
            a.inside.push_back(x);
        if (x < b.low)
            ++b.below;
        else if (x <= b.high)
            b.inside.push_back(x);
    }
    const auto p_low = bracketed_percentile(a, low);
    const auto p_high = bracketed_percentile(b, high);
    return {p_low ? *p_low : percentile_unsorted(values, q_low),
            p_high ? *p_high : percentile_unsorted(values, q_high)};
}

bool compare_replicates(std::span<const double> a, std::span<const double> b, PairwiseRow& row) {
    const std::size_t n = std::min(a.size(), b.size());
    // Reserved at once: growing a long array step by step costs more than the whole comparison.
    ReusedArray<> array;
    std::vector<double>& diffs = *array;
    diffs.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        if (std::isfinite(a[k]) && std::isfinite(b[k])) diffs.push_back(b[k] - a[k]);
    if (diffs.empty()) return false;
    row.diff = mean(diffs);
    row.p_bootstrap = p_value(diffs);
    std::tie(row.ci_low, row.ci_high) = percentiles_unsorted(diffs, 2.5, 97.5);
    row.n_boot = static_cast<std::int64_t>(n);
    return true;
}

PairwiseTable pairwise_compare(const BootMap& boot_map, const std::string& param) {
    return std::move(pairwise_compare_all(boot_map, {param}, 1).front());
}

std::vector<PairwiseTable> pairwise_compare_all(const BootMap& boot_map,
                                                const std::vector<std::string>& params,
                                                unsigned threads) {
    const auto entries = by_label(boot_map);
    struct Cell {
        std::size_t param, i, j;
        bool compared = false;
        PairwiseRow row;
    };
    std::vector<Cell> cells;
    for (std::size_t p = 0; p < params.size(); ++p)
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (std::size_t j = i + 1; j < entries.size(); ++j)
                cells.push_back({p, i, j, false, {}});
    parallel_for(cells.size(), threads, [&](std::size_t c) {
        Cell& cell = cells[c];
        const std::string& param = params[cell.param];
        cell.row = {param, entries[cell.i]->first, entries[cell.j]->first};
        cell.compared = compare_replicates(values_of(entries[cell.i]->second, param),
                                           values_of(entries[cell.j]->second, param), cell.row);
    });
    std::vector<PairwiseTable> out(params.size());
    for (auto& cell : cells)
        if (cell.compared) out[cell.param].push_back(std::move(cell.row));
    return out;
}

std::vector<std::string> mean_order(const BootMap& boot_map, const std::string& param) {
    struct Entry {
        const std::string* label;
        double mean;
    };
    std::vector<Entry> entries;
    for (const auto& [label, rep] : boot_map) {
        double sum = 0;
        std::size_t count = 0;
        for (double x : values_of(rep, param)) {
            // Only NaN is skipped; an infinite replicate still enters the mean, unlike in
            // compare_replicates.
            if (std::isnan(x)) continue;
            sum += x;
            ++count;
        }
        entries.push_back({&label, count > 0 ? sum / static_cast<double>(count) : std::nan("")});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // NaN compares false with every number, which would break the strict weak ordering the
        // sort requires, so NaN means form one group of equals at the end.
        if (std::isnan(a.mean) || std::isnan(b.mean))
            return !std::isnan(a.mean) && std::isnan(b.mean);
        return a.mean < b.mean;
    });
    std::vector<std::string> order;
    for (const auto& e : entries) order.push_back(*e.label);
    return order;
}

}  // namespace stats_bootstrap
