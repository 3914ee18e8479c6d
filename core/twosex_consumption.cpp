// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/twosex_consumption.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/twosex_stable.h"

namespace lifetable_core {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double ratio(double total, double count) {
    return count > 0 ? total / count : kNaN;
}

}  // namespace

void add_consumption_plan(const TwoSexCohort& c, TwoSexSamplePlan& p) {
    p.consumption = c.consumption_analysed;
    p.consumption_data = c.has_consumption();
    if (!p.consumption) return;
    const std::size_t n = c.individuals.size();
    std::vector<std::vector<const ConsumptionRecord*>> rows_of(n);
    // Sums of up to n draws of every amount stay below 2^53 (exact) when these do.
    double magnitude = 0, largest = 0;
    bool whole = true;
    for (const auto& rec : c.consumption) {
        rows_of[rec.individual].push_back(&rec);
        whole = whole && std::trunc(rec.amount) == rec.amount;
        magnitude += rec.amount;
        largest = std::max(largest, rec.amount);
    }
    const auto N = static_cast<double>(n);
    p.small_whole_amounts = whole && magnitude * N < 0x1p53 && largest < 0x1p31;
    p.daily_begin.assign(1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const TwoSexIndividual& ind = c.individuals[i];
        double total = 0;
        std::int64_t first = std::numeric_limits<std::int64_t>::max(), last = -1;
        for (const ConsumptionRecord* rec : rows_of[i]) {
            total += rec->amount;
            first = std::min(first, rec->age);
            last = std::max(last, rec->age);
        }
        p.daily_age.push_back(last < 0 ? 0 : static_cast<std::int32_t>(first));
        const std::size_t base = p.daily_amount.size();
        if (last >= 0)
            p.daily_amount.resize(base + static_cast<std::size_t>(last - first + 1), 0.0);
        for (const ConsumptionRecord* rec : rows_of[i])
            p.daily_amount[base + static_cast<std::size_t>(rec->age - first)] = rec->amount;
        p.daily_begin.push_back(static_cast<std::uint32_t>(p.daily_amount.size()));
        // Sums over a span of ages, ascending.
        const auto eaten = [&](std::int64_t from, std::int64_t to) {
            double sum = 0;
            for (std::int64_t x = std::max(from, first); x < std::min(to, last + 1); ++x)
                sum += p.daily_amount[base + static_cast<std::size_t>(x - first)];
            return sum;
        };
        p.lifespan_max = std::max(p.lifespan_max, static_cast<std::int32_t>(ind.D + ind.A));
        const bool female = ind.adult == AdultStage::female, male = ind.adult == AdultStage::male;
        const double adult = eaten(ind.D, ind.D + ind.A);
        p.eaten_total.push_back(total);
        p.eaten_preadult_of_adult.push_back(ind.adult != AdultStage::none ? eaten(0, ind.D) : 0.0);
        p.eaten_adult_female.push_back(female ? adult : 0.0);
        p.eaten_adult_male.push_back(male ? adult : 0.0);
        p.eaten_total_female.push_back(female ? total : 0.0);
        p.eaten_total_male.push_back(male ? total : 0.0);
        // Completed spells in the order make_sample_plan lists them.
        std::int64_t at = 0;
        const std::size_t completed = p.spell_begin[i + 1] - p.spell_begin[i];
        for (std::size_t k = 0; k < completed; ++k) {
            p.spell_amount.push_back(eaten(at, at + ind.preadult[k].days));
            at += ind.preadult[k].days;
        }
    }
    // Daily amounts in runs of whole vectors from an age that is a multiple of a vector's
    // length, so that an age always falls in the same lane (a day of 0 added changes no sum).
    constexpr std::size_t kLanes = 16;
    p.run_begin.assign(1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        p.lifespan.push_back(p.individuals[i].D + p.individuals[i].A);
        const std::size_t days = p.daily_begin[i + 1] - p.daily_begin[i];
        const std::size_t lead = static_cast<std::size_t>(p.daily_age[i]) % kLanes;
        p.run_first.push_back(p.daily_age[i] - static_cast<std::int32_t>(lead));
        const std::size_t base = p.daily_run.size();
        p.daily_run.resize(base + (lead + days + kLanes - 1) / kLanes * kLanes, 0.0);
        for (std::size_t d = 0; d < days; ++d)
            p.daily_run[base + lead + d] = p.daily_amount[p.daily_begin[i] + d];
        p.run_begin.push_back(static_cast<std::uint32_t>(p.daily_run.size()));
        p.run_width = std::max<std::size_t>(p.run_width, p.daily_run.size() - base);
    }
    if (!p.small_whole_amounts) return;
    // Each individual's sums as one row of whole numbers: the six amounts, then per stage its
    // amount in the spells of that stage it completed and their number; a sample adds every
    // row times its draws, column by column.
    const std::size_t S = p.preadult_stages;
    p.row_width = (6 + 2 * S + 7) / 8 * 8;
    p.eaten_rows.assign(n * p.row_width, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double* row = p.eaten_rows.data() + i * p.row_width;
        const double kinds[6] = {p.eaten_total[i],        p.eaten_preadult_of_adult[i],
                                 p.eaten_adult_female[i], p.eaten_adult_male[i],
                                 p.eaten_total_female[i], p.eaten_total_male[i]};
        std::copy(std::begin(kinds), std::end(kinds), row);
        for (std::uint32_t k = p.spell_begin[i]; k < p.spell_begin[i + 1]; ++k) {
            row[6 + p.spell_stage[k]] += p.spell_amount[k];
            row[6 + S + p.spell_stage[k]] += 1;
        }
    }
}

void add_psi_expansion(double r, TwoSexSamplePlan& p) {
    constexpr std::size_t K = TwoSexSamplePlan::kPsiTerms;
    p.psi_expanded = false;
    if (!p.consumption_data || !std::isfinite(r)) return;
    const std::size_t n = p.size();
    // One centre for the amounts and the days: the middle of the ages 0 ... lifespan_max - 1,
    // which no row of the consumption sheet moves.
    const double center = static_cast<double>(p.lifespan_max - 1) / 2, half = std::max(1.0, center);
    // e^(-r y) over |y| <= half must stay far from overflow.
    if (std::fabs(r) * half > 500) return;
    p.psi_moments.assign(n * 2 * K, 0.0);
    const auto add = [&](double* row, double weight, double y) {
        const double u = y / half;
        double power = 1;
        for (std::size_t k = 0; k < K; ++k) {
            row[k] += weight * power;
            power *= u;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        double* row = p.psi_moments.data() + i * 2 * K;
        // A day of 0 adds nothing, not even a rounding.
        for (std::uint32_t d = p.daily_begin[i]; d < p.daily_begin[i + 1]; ++d) {
            if (p.daily_amount[d] == 0) continue;
            const double y = static_cast<double>(p.daily_age[i] + (d - p.daily_begin[i])) - center;
            add(row, p.daily_amount[d] * std::exp(-r * y), y);
        }
        for (std::int32_t x = 0; x < p.lifespan[i]; ++x) {
            const double y = static_cast<double>(x) - center;
            add(row + K, std::exp(-r * y), y);
        }
    }
    p.psi_rate = r;
    p.psi_center = center;
    p.psi_half = half;
    p.psi_expanded = true;
}

namespace {

// How far from the plan's rate psi's series is used: |r - psi_rate| * psi_half at most
// this. There the first kPsiTerms terms of e^(-z u) (|z u| <= 0.75) leave out less than
// 0.75^16 / 16! * e^1.5, about 2e-15 of each day's weight, and the alternating terms lose
// at most a factor e^1.5 to cancellation; farther, the days are summed one by one.
constexpr double kPsiReach = 0.75;

// 1 / k! for the terms of that series.
constexpr std::array<double, TwoSexSamplePlan::kPsiTerms> kInverseFactorial = [] {
    std::array<double, TwoSexSamplePlan::kPsiTerms> out{};
    double factorial = 1;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (k > 0) factorial *= static_cast<double>(k);
        out[k] = 1 / factorial;
    }
    return out;
}();

// Positions of the values, fixed when compiling.
consteval std::size_t at(std::string_view key) {
    return twosex_index(key);
}
consteval std::size_t eaten_at(std::string_view key) {
    return consumption_index(key);
}

// The sums of a sample, in the order of the six amounts of the plan.
struct Eaten {
    std::array<double, 6> sums{};
};

// Individual i, drawn once more, in draw order. Adding 0 leaves a sum as it is, so an
// individual adds to every sum, 0 to those of another kind: no branch on its kind.
[[gnu::always_inline]] inline void add_drawn(const TwoSexSamplePlan& p, std::uint32_t i, Eaten& e,
                                             TwoSexScratch& s) {
    e.sums[0] += p.eaten_total[i];
    e.sums[1] += p.eaten_preadult_of_adult[i];
    e.sums[2] += p.eaten_adult_female[i];
    e.sums[3] += p.eaten_adult_male[i];
    e.sums[4] += p.eaten_total_female[i];
    e.sums[5] += p.eaten_total_male[i];
    for (std::uint32_t k = p.spell_begin[i]; k < p.spell_begin[i + 1]; ++k) {
        s.stage_amount[p.spell_stage[k]] += p.spell_amount[k];
        ++s.stage_entries[p.spell_stage[k]];
    }
}

template <std::size_t kWidth>
[[gnu::always_inline]] inline void add_rows(const double* __restrict rows,
                                            const double* __restrict t, std::size_t n,
                                            double* __restrict out) {
    // Even and odd individuals in sums of their own, which halves the chain of additions
    // (whole numbers add exactly in any order); written as vectors of eight so that the
    // compiler does not turn the rows into columns.
    using Lanes = double __attribute__((vector_size(64)));
    constexpr std::size_t V = kWidth / 8;
    Lanes even[V] = {}, odd[V] = {}, row[V];
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        __builtin_memcpy(row, rows + i * kWidth, sizeof row);
        for (std::size_t v = 0; v < V; ++v) even[v] += t[i] * row[v];
        __builtin_memcpy(row, rows + (i + 1) * kWidth, sizeof row);
        for (std::size_t v = 0; v < V; ++v) odd[v] += t[i + 1] * row[v];
    }
    if (i < n) {
        __builtin_memcpy(row, rows + i * kWidth, sizeof row);
        for (std::size_t v = 0; v < V; ++v) even[v] += t[i] * row[v];
    }
    for (std::size_t v = 0; v < V; ++v) {
        const Lanes sum = even[v] + odd[v];
        __builtin_memcpy(out + 8 * v, &sum, sizeof sum);
    }
}

// The whole-number sums of a sample from each individual once, times its draws (t), in
// table order.
[[gnu::always_inline]] inline void whole_sums(const TwoSexSamplePlan& p, Eaten& e,
                                              TwoSexScratch& s) {
    const double* __restrict t = s.times_real.data();
    const std::size_t n = p.size();
    // Column by column over the rows, individual by individual in table order; rows of one or
    // two vectors (up to five pre-adult stages) add in registers.
    double* __restrict sums = s.row_sums.data();
    if (p.row_width == 8) {
        add_rows<8>(p.eaten_rows.data(), t, n, sums);
    } else if (p.row_width == 16) {
        add_rows<16>(p.eaten_rows.data(), t, n, sums);
    } else {
        std::fill(sums, sums + p.row_width, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < p.row_width; ++c)
                sums[c] += t[i] * p.eaten_rows[i * p.row_width + c];
    }
    std::copy(sums, sums + 6, e.sums.begin());
    for (std::size_t st = 0; st < p.preadult_stages; ++st) {
        s.stage_amount[st] = sums[6 + st];
        s.stage_entries[st] = static_cast<std::int64_t>(sums[6 + p.preadult_stages + st]);
    }
}

// The individuals drawn, in table order, without a branch on each.
void list_drawn(const TwoSexSamplePlan& p, const std::uint32_t* times, TwoSexScratch& s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        s.drawn[count] = static_cast<std::uint32_t>(i);
        count += times[i] != 0;
    }
    s.drawn_count = count;
}

// The draws of each individual as numbers.
void take_draws(const TwoSexSamplePlan& p, const std::uint32_t* times, TwoSexScratch& s) {
    const std::size_t n = p.size();
    s.times_real.resize(n);
    s.drawn.resize(n);
    for (std::size_t i = 0; i < n; ++i) s.times_real[i] = times[i];
}

// The sample's number of ages: the longest lifespan drawn.
std::int32_t oldest_age(const TwoSexSamplePlan& p, const std::uint32_t* times) {
    std::int32_t oldest = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        oldest = std::max(oldest, p.lifespan[i] & -static_cast<std::int32_t>(times[i] != 0));
    return oldest;
}

// sum_i t_i sum_d w[run_first[i] + d] a_i(d), the weighted amounts of a sample (over the
// individuals drawn, drawn[0 .. drawn_count - 1]), in lanes.
[[gnu::always_inline]] inline double weighted_runs(const TwoSexSamplePlan& p, const double* t,
                                                   const std::uint32_t* drawn,
                                                   std::size_t drawn_count, const double* w) {
    constexpr std::size_t kLanes = 16;
    double lane[kLanes] = {};
    for (std::size_t k = 0; k < drawn_count; ++k) {
        const std::uint32_t i = drawn[k];
        const double* __restrict weight = w + p.run_first[i];
        const double* __restrict amount = p.daily_run.data() + p.run_begin[i];
        double own[kLanes] = {};
        for (std::size_t d = 0; d < p.run_begin[i + 1] - p.run_begin[i]; d += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) own[l] += amount[d + l] * weight[d + l];
        for (std::size_t l = 0; l < kLanes; ++l) lane[l] += t[i] * own[l];
    }
    double eaten = 0;
    for (const double l : lane) eaten += l;
    return eaten;
}

// The columns of psi_moments times the draws, summed over the individuals in table order.
[[gnu::always_inline]] inline void moment_sums(const TwoSexSamplePlan& p, const double* t,
                                               double* out) {
    static_assert(TwoSexSamplePlan::kPsiTerms == 16);
    add_rows<32>(p.psi_moments.data(), t, p.size(), out);
}

// sum_i t_i W[L_i] with W the running sums of the weights, the weighted days lived, in lanes.
[[gnu::always_inline]] inline double weighted_lived(const TwoSexSamplePlan& p, const double* t,
                                                    const double* W) {
    constexpr std::size_t kLivedLanes = 8;
    double lived_lane[kLivedLanes] = {};
    std::size_t i = 0;
    for (; i + kLivedLanes <= p.size(); i += kLivedLanes)
        for (std::size_t l = 0; l < kLivedLanes; ++l)
            lived_lane[l] += t[i + l] * W[p.lifespan[i + l]];
    for (; i < p.size(); ++i) lived_lane[0] += t[i] * W[p.lifespan[i]];
    double lived = 0;
    for (const double l : lived_lane) lived += l;
    return lived;
}

using WholeSums = void (*)(const TwoSexSamplePlan&, Eaten&, TwoSexScratch&);
void whole_sums_plain(const TwoSexSamplePlan& p, Eaten& e, TwoSexScratch& s) {
    whole_sums(p, e, s);
}
using WeightedRuns = double (*)(const TwoSexSamplePlan&, const double*, const std::uint32_t*,
                                std::size_t, const double*);
double weighted_runs_plain(const TwoSexSamplePlan& p, const double* t, const std::uint32_t* drawn,
                           std::size_t count, const double* w) {
    return weighted_runs(p, t, drawn, count, w);
}
using WeightedLived = double (*)(const TwoSexSamplePlan&, const double*, const double*);
double weighted_lived_plain(const TwoSexSamplePlan& p, const double* t, const double* W) {
    return weighted_lived(p, t, W);
}
using MomentSums = void (*)(const TwoSexSamplePlan&, const double*, double*);
void moment_sums_plain(const TwoSexSamplePlan& p, const double* t, double* out) {
    moment_sums(p, t, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loops in wider vectors, for processors that have them. No fused multiply-add, so
// every product and sum is the one the plain loops make.
[[gnu::target("avx512f,avx512vl,avx512dq")]] void whole_sums_avx512(const TwoSexSamplePlan& p,
                                                                    Eaten& e, TwoSexScratch& s) {
    whole_sums(p, e, s);
}
[[gnu::target("avx2")]] void whole_sums_avx2(const TwoSexSamplePlan& p, Eaten& e,
                                             TwoSexScratch& s) {
    whole_sums(p, e, s);
}
[[gnu::target("avx512f,avx512vl,avx512dq")]] double weighted_runs_avx512(const TwoSexSamplePlan& p,
                                                                         const double* t,
                                                                         const std::uint32_t* drawn,
                                                                         std::size_t count,
                                                                         const double* w) {
    return weighted_runs(p, t, drawn, count, w);
}
[[gnu::target("avx2")]] double weighted_runs_avx2(const TwoSexSamplePlan& p, const double* t,
                                                  const std::uint32_t* drawn, std::size_t count,
                                                  const double* w) {
    return weighted_runs(p, t, drawn, count, w);
}
[[gnu::target("avx512f,avx512vl,avx512dq")]] double weighted_lived_avx512(const TwoSexSamplePlan& p,
                                                                          const double* t,
                                                                          const double* W) {
    return weighted_lived(p, t, W);
}
[[gnu::target("avx2")]] double weighted_lived_avx2(const TwoSexSamplePlan& p, const double* t,
                                                   const double* W) {
    return weighted_lived(p, t, W);
}
[[gnu::target("avx512f,avx512vl,avx512dq")]] void moment_sums_avx512(const TwoSexSamplePlan& p,
                                                                     const double* t, double* out) {
    moment_sums(p, t, out);
}
[[gnu::target("avx2")]] void moment_sums_avx2(const TwoSexSamplePlan& p, const double* t,
                                              double* out) {
    moment_sums(p, t, out);
}
#else
const WholeSums whole_sums_avx2 = whole_sums_plain, whole_sums_avx512 = whole_sums_plain;
const WeightedRuns weighted_runs_avx2 = weighted_runs_plain,
                   weighted_runs_avx512 = weighted_runs_plain;
const WeightedLived weighted_lived_avx2 = weighted_lived_plain,
                    weighted_lived_avx512 = weighted_lived_plain;
const MomentSums moment_sums_avx2 = moment_sums_plain, moment_sums_avx512 = moment_sums_plain;
#endif

// 2 for processors with 512-bit vectors, 1 with 256-bit ones, else 0.
int vector_width_level() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq"))
        return 2;
    if (__builtin_cpu_supports("avx2")) return 1;
#endif
    return 0;
}

template <class F>
F pick(F plain, F avx2, F avx512) {
    static const int level = vector_width_level();
    return level == 2 ? avx512 : level == 1 ? avx2 : plain;
}

}  // namespace

void consumption_sample_values(const TwoSexSamplePlan& p, const std::uint32_t* draws,
                               const std::uint32_t* times_drawn, TwoSexScratch& s, double* values) {
    if (!p.consumption) return;
    const std::size_t S = p.preadult_stages;
    double* v = values + kTwoSexScalarCount + S;
    if (!p.consumption_data) {
        std::fill(v, v + kConsumptionScalarCount + S, kNaN);
        return;
    }
    const double r = values[at("r")];
    s.stage_amount.assign(S, 0.0);
    s.stage_entries.assign(S, 0);
    Eaten e;
    take_draws(p, times_drawn, s);
    s.psi_sums.resize(2 * TwoSexSamplePlan::kPsiTerms);
    if (p.small_whole_amounts) {
        static const WholeSums sums =
            pick<WholeSums>(whole_sums_plain, whole_sums_avx2, whole_sums_avx512);
        s.row_sums.resize(p.row_width);
        sums(p, e, s);
    } else {
        for (std::size_t k = 0; k < p.size(); ++k) add_drawn(p, draws[k], e, s);
    }
    const double N = values[at("N")], adults = N - values[at("N_preadult_dead")],
                 females = values[at("N_female")], males = values[at("N_male")];
    const double C0 = e.sums[0] / N, R0 = values[at("R0")];
    v[eaten_at("consumption_preadult")] = ratio(e.sums[1], adults);
    v[eaten_at("consumption_adult_female")] = ratio(e.sums[2], females);
    v[eaten_at("consumption_adult_male")] = ratio(e.sums[3], males);
    v[eaten_at("consumption_total_female")] = ratio(e.sums[4], females);
    v[eaten_at("consumption_total_male")] = ratio(e.sums[5], males);
    v[eaten_at("C0")] = C0;
    v[eaten_at("Qp")] = R0 > 0 ? C0 / R0 : kNaN;
    for (std::size_t st = 0; st < S; ++st)
        v[kConsumptionScalarCount + st] =
            ratio(s.stage_amount[st], static_cast<double>(s.stage_entries[st]));

    double psi = kNaN;
    if (!std::isnan(r)) {
        // psi = sum_x w_x A_x / sum_x w_x n_x over the sample's ages, from each individual
        // drawn times its draws.
        const double z = -(r - p.psi_rate) * p.psi_half;
        constexpr std::size_t K = TwoSexSamplePlan::kPsiTerms;
        if (p.psi_expanded && std::fabs(z) <= kPsiReach) {
            // sum_x e^(-r y) A_x and sum_x e^(-r y) n_x as sum_k z^k / k! * (column k of the
            // moments times the draws); the weights' common factor e^(r s) cancels between
            // them.
            static const MomentSums moments =
                pick<MomentSums>(moment_sums_plain, moment_sums_avx2, moment_sums_avx512);
            moments(p, s.times_real.data(), s.psi_sums.data());
            // The terms z^k / k! by squaring (short chains of products), then both sums
            // of products pairwise.
            double term[K];
            term[0] = 1;
            term[1] = z;
            term[2] = z * z;
            term[3] = term[2] * z;
            const double z4 = term[2] * term[2];
            for (std::size_t k = 0; k < 4; ++k) term[4 + k] = term[k] * z4;
            const double z8 = z4 * z4;
            for (std::size_t k = 0; k < 8; ++k) term[8 + k] = term[k] * z8;
            for (std::size_t k = 0; k < K; ++k) term[k] *= kInverseFactorial[k];
            const double* sums = s.psi_sums.data();
            double eaten_terms[K], lived_terms[K];
            for (std::size_t k = 0; k < K; ++k) {
                eaten_terms[k] = sums[k] * term[k];
                lived_terms[k] = sums[K + k] * term[k];
            }
            for (std::size_t width = K / 2; width > 0; width /= 2)
                for (std::size_t k = 0; k < width; ++k) {
                    eaten_terms[k] += eaten_terms[k + width];
                    lived_terms[k] += lived_terms[k + width];
                }
            const double eaten = eaten_terms[0], lived = lived_terms[0];
            // Nobody drawn lived a day: no days, no rate.
            if (lived > 0) psi = eaten / lived;
        } else if (oldest_age(p, times_drawn) > 0) {
            // Past the sample's ages the weights are 0: runs reach there only with zeros.
            const auto X = static_cast<std::size_t>(oldest_age(p, times_drawn));
            s.age_weights.assign(static_cast<std::size_t>(p.lifespan_max) + p.run_width, 0.0);
            stable_age_weights(r, 0, X - 1, std::span<double>(s.age_weights.data(), X));
            s.weights_before.resize(static_cast<std::size_t>(p.lifespan_max) + 1);
            double running = 0;
            for (std::size_t x = 0; x <= static_cast<std::size_t>(p.lifespan_max); ++x) {
                s.weights_before[x] = running;
                if (x < X) running += s.age_weights[x];
            }
            static const WeightedRuns weighted =
                pick<WeightedRuns>(weighted_runs_plain, weighted_runs_avx2, weighted_runs_avx512);
            static const WeightedLived lived_days = pick<WeightedLived>(
                weighted_lived_plain, weighted_lived_avx2, weighted_lived_avx512);
            list_drawn(p, times_drawn, s);
            const double eaten = weighted(p, s.times_real.data(), s.drawn.data(), s.drawn_count,
                                          s.age_weights.data());
            psi = eaten / lived_days(p, s.times_real.data(), s.weights_before.data());
        }
    }
    v[eaten_at("psi")] = psi;
    v[eaten_at("omega")] = values[at("lambda")] * psi;
}

void fill_consumption_curves(const TwoSexCohort& c, const TwoSexSamplePlan& p, TwoSexCurves& out) {
    if (!c.consumption_analysed) return;
    const std::size_t ages = out.age.size(), S = c.stages.size();
    out.cxj.assign(S, std::vector<double>(ages, kNaN));
    out.kx.assign(ages, kNaN);
    out.qx.assign(ages, kNaN);
    out.qx_cumulative.assign(ages, kNaN);
    if (!c.has_consumption()) return;
    std::vector<std::vector<double>> A(S, std::vector<double>(ages, 0.0));
    std::vector<std::vector<std::int64_t>> n(S, std::vector<std::int64_t>(ages, 0));
    for (std::size_t i = 0; i < c.individuals.size(); ++i) {
        const TwoSexIndividual& ind = c.individuals[i];
        const std::int64_t first = p.daily_age[i];
        const std::uint32_t begin = p.daily_begin[i], end = p.daily_begin[i + 1];
        for (std::int64_t x = 0; x < ind.D + ind.A; ++x) {
            const std::size_t j = stage_at_age(c, i, x);
            if (j >= S) continue;
            ++n[j][static_cast<std::size_t>(x)];
            const std::int64_t d = x - first;
            if (d >= 0 && d < static_cast<std::int64_t>(end - begin))
                A[j][static_cast<std::size_t>(x)] +=
                    p.daily_amount[begin + static_cast<std::size_t>(d)];
        }
    }
    const auto N = static_cast<double>(c.individuals.size());
    double cumulative = 0;
    for (std::size_t x = 0; x < ages; ++x) {
        double A_x = 0;
        std::int64_t n_x = 0;
        for (std::size_t j = 0; j < S; ++j) {
            out.cxj[j][x] = n[j][x] > 0 ? A[j][x] / static_cast<double>(n[j][x]) : 0.0;
            A_x += A[j][x];
            n_x += n[j][x];
        }
        out.kx[x] = n_x > 0 ? A_x / static_cast<double>(n_x) : 0.0;
        out.qx[x] = A_x / N;
        cumulative += out.qx[x];
        out.qx_cumulative[x] = cumulative;
    }
}

}  // namespace lifetable_core
