// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stats unit resamples an experiment and summarises the replicates: bootstrap,
// pairwise comparisons, letter groups, means ± SE. It uses core and the standard library.
// This header: the bootstrap run and its replicates.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/lifetable.h"
#include "core/table.h"

namespace stats_bootstrap {

using lifetable_core::Table;
template <class V>
using TreatmentMap = lifetable_core::TreatmentMap<V>;

// The five bootstrap parameters, always in this order: the names of lifetable_core::boot_params(),
// which the tables and views walk; the replicates below keep one column per entry.
inline constexpr std::array<const char*, 5> kParams{"R0", "T", "rm", "lambda", "DT"};

// One row per completed iteration; rows of equal index in every treatment come from the
// same iteration.
struct BootReplicates {
    std::vector<double> R0, T, rm, lambda, DT;

    std::size_t rows() const { return R0.size(); }
    // The column of a parameter name, or nullptr for a name that is not one of the five.
    const std::vector<double>* column(const std::string& param) const;
    bool operator==(const BootReplicates&) const = default;
};

// Treatment label to replicates, in treatment order.
using BootMap = TreatmentMap<BootReplicates>;

using ProgressFn = std::function<void(std::int64_t done, std::int64_t total)>;
using CancelFn = std::function<bool()>;

// Largest iteration count accepted: the replicates of a larger run may not fit in memory.
inline constexpr std::int64_t kMaxIterations = 10'000'000;

struct BootstrapOptions {
    std::int64_t n_boot = 1000;
    // Seeds are whole numbers 0 .. 2^64-1; absent means fresh entropy.
    std::optional<std::uint64_t> random_state;
    ProgressFn progress;
    CancelFn cancel;
    // Threads that analyse iterations; 0 means all cores. The result never depends on it.
    unsigned threads = 0;
};

// Resamples individuals and females (with all their egg records) within every treatment,
// analyses every iteration and returns the five parameters per treatment and iteration.
// Progress and cancel are called on the calling thread, in the order of a sequential run:
// cancel once at the start of every iteration, progress (b + 1, n_boot) once iteration b is
// analysed when b is a multiple of max(1, n_boot / 100), and (n_boot, n_boot) at the end.
// A cancel returns the completed iterations as a normal result. A FemaleID that is an
// empty cell, empty text or a missing number names no female.
// Throws lifetable_core::Error with the user's message on bad input.
BootMap bootstrap_params(const Table& df_ind, const Table& df_eggs,
                         const BootstrapOptions& options);

// Reads a seed typed by a user or given on the command line: a whole decimal number,
// optional sign, blanks around allowed. Returns nullopt when the text is not such a number;
// throws Error("Seed must be a non-negative whole number.") for a negative number or one
// above 2^64-1.
std::optional<std::uint64_t> parse_seed(const std::string& text);

// Reads an iteration count typed the same way; a count beyond the range of the type saturates,
// so that the run refuses it with its own message. Returns nullopt for any other text.
std::optional<std::int64_t> parse_iterations(const std::string& text);

}  // namespace stats_bootstrap
