// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/twosex_lifetable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/error.h"
#include "core/system_memory.h"
#include "core/twosex_consumption.h"

namespace lifetable_core {
namespace {

// Turns a cohort's individual records into life table values, for the cohort as observed and for
// bootstrap samples of it, and into curves by age and stage. A sample plan flattens the records
// into arrays once. Each evaluation then clears a reusable scratch, adds the drawn individuals to
// whole-number tallies and egg totals by age, and derives the rates from those sums. The intrinsic
// rate comes from a bracketed Newton solver, and consumption values are added last because they
// build on the two-sex values. The curves are worked out from the cohort's records, with a
// backward pass over ages for expectancy and reproductive value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An empty group gives NaN instead of a division by zero, so a mean over no females reads as
// undefined and not as 0.
double ratio(double total, double count) {
    return count > 0 ? total / count : kNaN;
}

// Positions of the values, fixed when compiling.
consteval std::size_t at(std::string_view key) {
    return twosex_index(key);
}

// The whole-number sums of a sample, by adult stage (AdultStage order): exact, so their
// order does not matter, and an individual drawn k times adds k times at once.
struct Tally {
    // The slot for none is filled too: its D holds the days lived by individuals that died before
    // adulthood, which total longevity needs.
    std::array<std::int64_t, 4> count{}, D{}, A{};
    // The last three are sums over laying individuals, so they are divided by laying and not by
    // the number of females.
    std::int64_t laying = 0, apop = 0, tpop = 0, oviposition = 0;

    double of(const std::array<std::int64_t, 4>& by_stage, AdultStage a) const {
        return static_cast<double>(by_stage[static_cast<std::size_t>(a)]);
    }
};

// Without a branch on the individual's kind: draws come in random order.
[[gnu::always_inline]] inline void add_individual(const TwoSexSamplePlan& p, std::size_t i,
                                                  std::int64_t times, Tally& t, TwoSexScratch& s) {
    const SampleIndividual& q = p.individuals[i];
    const auto k = static_cast<std::size_t>(q.adult);
    t.count[k] += times;
    t.D[k] += times * q.D;
    t.A[k] += times * q.A;
    // A first_egg_day of 0 means no eggs were laid. The product then makes laying 0, which also
    // cancels the -1 in the next sums. With D = 10, first_egg_day = 3 and times = 2, laying grows
    // by 2, apop by 4 and tpop by 24.
    const std::int64_t laying = times * (q.first_egg_day > 0);
    t.laying += laying;
    t.apop += laying * (q.first_egg_day - 1);
    t.tpop += laying * (q.D + q.first_egg_day - 1);
    t.oviposition += times * q.oviposition_days;
    const std::int32_t L = q.D + q.A;
    // An individual is alive at ages 0 to L - 1, so L is the first age without it. Lives that
    // outlast the last egg age are left out, since the sum over ages stops there and the array has
    // no slot for them.
    if (L <= p.egg_age_max) s.lifespans_ending[static_cast<std::size_t>(L)] += times;
    for (std::uint32_t e = p.spell_begin[i]; e < p.spell_begin[i + 1]; ++e) {
        s.stage_total[p.spell_stage[e]] += times * p.spell_days[e];
        s.stage_count[p.spell_stage[e]] += times;
    }
}

// Must run before each tally, because the scratch is reused between samples and the sums only ever
// add. The two term arrays just grow: finish writes each entry before reading it, so old contents
// do no harm.
void reset(const TwoSexSamplePlan& p, TwoSexScratch& s) {
    const auto ages = static_cast<std::size_t>(std::max(0, p.egg_age_max + 1));
    s.eggs_at_age.assign(ages, 0.0);
    s.lifespans_ending.assign(ages, 0);
    s.stage_total.assign(p.preadult_stages, 0);
    s.stage_count.assign(p.preadult_stages, 0);
    s.terms_t.resize(std::max(s.terms_t.size(), ages));
    s.terms_w.resize(std::max(s.terms_w.size(), ages));
}

// Everything that follows from the tallies, the eggs by age and their total.
void finish(const TwoSexSamplePlan& p, const Tally& t, double eggs_total, TwoSexScratch& s,
            double* v) {
    using enum AdultStage;
    const auto N = static_cast<double>(p.size());
    const double females = t.of(t.count, female), males = t.of(t.count, male);
    const double laying = static_cast<double>(t.laying);
    // Everyone not in the none group reached adulthood, unsexed adults included.
    const double adults = N - t.of(t.count, none);
    const double D_adults = t.of(t.D, female) + t.of(t.D, male) + t.of(t.D, unsexed);
    const double A_all = t.of(t.A, female) + t.of(t.A, male) + t.of(t.A, unsexed);
    v[at("N")] = N;
    v[at("N_female")] = females;
    v[at("N_male")] = males;
    v[at("N_unsexed")] = t.of(t.count, unsexed);
    v[at("N_preadult_dead")] = t.of(t.count, none);
    v[at("preadult_survival")] = ratio(adults, N);
    // Unsexed adults are left out of the denominator, so 6 females, 4 males and 5 unsexed give
    // 0.6.
    v[at("sex_ratio")] = ratio(females, females + males);
    v[at("preadult_days")] = ratio(D_adults, adults);
    v[at("preadult_days_female")] = ratio(t.of(t.D, female), females);
    v[at("preadult_days_male")] = ratio(t.of(t.D, male), males);
    v[at("adult_longevity_female")] = ratio(t.of(t.A, female), females);
    v[at("adult_longevity_male")] = ratio(t.of(t.A, male), males);
    v[at("total_longevity")] = ratio(D_adults + t.of(t.D, none) + A_all, N);
    v[at("total_longevity_female")] = ratio(t.of(t.D, female) + t.of(t.A, female), females);
    v[at("total_longevity_male")] = ratio(t.of(t.D, male) + t.of(t.A, male), males);
    // All females count here, also those that never laid, unlike the three means below, which
    // cover laying individuals only.
    v[at("F")] = ratio(eggs_total, females);
    v[at("APOP")] = ratio(static_cast<double>(t.apop), laying);
    v[at("TPOP")] = ratio(static_cast<double>(t.tpop), laying);
    v[at("oviposition_days")] = ratio(static_cast<double>(t.oviposition), laying);

    // m_x = E_x / (N l_x) is E_x over the individuals alive at x; ages without eggs add
    // nothing to GRR and are no terms of the Euler-Lotka sum.
    const double R0 = eggs_total / N;
    double GRR = 0;
    std::size_t terms = 0;
    auto alive = static_cast<std::int64_t>(p.size());
    for (std::int32_t x = 0; x <= p.egg_age_max; ++x) {
        const auto ux = static_cast<std::size_t>(x);
        // Subtract before using the count: a life of length x is already over at age x. Of 10
        // individuals, two with D + A = 3 leave 8 alive at age 3.
        alive -= s.lifespans_ending[ux];
        const double E = s.eggs_at_age[ux];
        if (!(E > 0)) continue;
        GRR += E / static_cast<double>(alive);
        // Ages are counted from 0 but discounted from 1, so eggs laid at age 0 carry the factor
        // e^-r.
        s.terms_t[terms] = static_cast<double>(x + 1);
        s.terms_w[terms] = E / N;
        ++terms;
    }
    // The arrays may be longer than this sample needs, so the spans stop at the terms just
    // written.
    const std::span<const double> tt(s.terms_t.data(), terms), tw(s.terms_w.data(), terms);
    const double r = twosex_intrinsic_rate(tt, tw, R0);
    double T = kNaN;
    // At r = 0 the formula ln(R0) / r would be 0 / 0, so the mean egg age, its limit, is used.
    // Weights of 0.5 at ages 10 and 20 give T = 15.
    if (r == 0) {
        double age_weighted = 0;
        for (std::size_t k = 0; k < terms; ++k) age_weighted += tt[k] * tw[k];
        T = age_weighted / R0;
    } else if (!std::isnan(r)) {
        T = std::log(R0) / r;
    }
    v[at("R0")] = R0;
    v[at("GRR")] = GRR;
    v[at("r")] = r;
    v[at("lambda")] = std::exp(r);
    v[at("T")] = T;
    // A doubling time exists only for a growing population. The comparison is also false for a NaN
    // rate.
    v[at("DT")] = r > 0 ? std::log(2.0) / r : kNaN;
    // Stage means follow the scalar values in preadult stage order. A stage that no drawn
    // individual completed gets NaN.
    for (std::size_t st = 0; st < p.preadult_stages; ++st)
        v[kTwoSexScalarCount + st] =
            ratio(static_cast<double>(s.stage_total[st]), static_cast<double>(s.stage_count[st]));
}

void add_egg(std::int32_t age, double eggs, double& total, TwoSexScratch& s) {
    // The age must not exceed egg_age_max, since reset sized the array to end there.
    s.eggs_at_age[static_cast<std::size_t>(age)] += eggs;
    total += eggs;
}

// With whole-number counts every partial sum is exact: an individual drawn k times adds k
// times its eggs at once, age by age over a dense run the compiler vectorizes.
double add_whole_eggs(const TwoSexSamplePlan& p, std::size_t i, double times, TwoSexScratch& s) {
    const std::uint32_t begin = p.dense_begin[i], end = p.dense_begin[i + 1];
    // Shifts the target so that index 0 is this individual's first egg age. With dense_age 12,
    // eggs 5, 0, 7 and times 2, ages 12 to 14 gain 10, 0 and 14, and the precomputed total of 12
    // returns 24.
    double* __restrict E = s.eggs_at_age.data() + p.dense_age[i];
    const double* __restrict eggs = p.dense_eggs.data() + begin;
    for (std::uint32_t k = 0; k < end - begin; ++k) E[k] += times * eggs[k];
    return times * p.egg_total[i];
}

// Stage j at age x -> stage k at age x + 1 (k = the stage count for a death).
struct Transition {
    // Here x is the last day spent in stage j. Only changes are recorded; staying in a stage is
    // inferred later from the counts.
    std::size_t x, j, k;
};

// The curves hold a value for every stage at every age: a design of thousands of stages over
// a long life needs more memory than the machine has, which is said before any is taken.
void refuse_curves_past_memory(const TwoSexCohort& c, std::size_t stages, std::size_t ages) {
    // The counts and the four families of curves, eight bytes a cell each.
    constexpr double bytes_per_cell = 5 * 8;
    // Multiplied as doubles, so a huge design cannot wrap round to a small number and slip past
    // the check.
    const double needed = static_cast<double>(stages) * static_cast<double>(ages) * bytes_per_cell;
    const auto available = available_memory();
    // When the available memory is unknown the calculation goes ahead.
    if (!available || needed <= static_cast<double>(*available)) return;
    throw Error("Not enough memory: the age-stage curves of " +
                (c.label.empty() ? std::string("the treatment with an empty label")
                                 : "treatment " + c.label) +
                " (" + std::to_string(stages) + " stages over " + std::to_string(ages) +
                " days) need about " + memory_text(static_cast<std::uint64_t>(needed)) + " and " +
                memory_text(*available) + " are available.");
}

void fill_curves(const TwoSexCohort& c, const TwoSexSamplePlan& p, double r, TwoSexCurves& out) {
    const std::size_t S = c.stages.size();
    std::size_t ages = 0;
    for (const auto& q : p.individuals) ages = std::max(ages, static_cast<std::size_t>(q.D + q.A));
    refuse_curves_past_memory(c, S, ages);
    // One extra column, because the longest life writes its closing mark at index ages.
    std::vector<std::vector<std::int64_t>> n(S, std::vector<std::int64_t>(ages + 1, 0));
    std::vector<Transition> moves;
    for (const auto& i : c.individuals) {
        // A stage of S means that none has been entered yet, so the first spell records no move.
        std::size_t at = 0, stage = S;
        auto enter = [&](std::size_t j, std::int64_t days) {
            // Spells without days leave no trace: the next stage is then joined directly to the
            // last one that had days.
            if (days <= 0) return;
            if (stage < S) moves.push_back({at - 1, stage, j});
            // Marks +1 on entering and -1 on leaving; running sums later turn the marks into
            // counts. With 3 days in stage 0 and 4 in stage 1, stage 0 gets +1 at 0 and -1 at 3,
            // stage 1 gets +1 at 3 and -1 at 7, and the moves are {2, 0, 1} and {6, 1, S}.
            ++n[j][at];
            at += static_cast<std::size_t>(days);
            --n[j][at];
            stage = j;
        };
        for (const auto& spell : i.preadult) enter(spell.stage, spell.days);
        if (i.adult != AdultStage::none) enter(adult_stage_index(c, i.adult), i.A);
        if (stage < S) moves.push_back({at - 1, stage, S});
    }
    // After this n[j][x] is the number of individuals in stage j at age x.
    for (auto& row : n) std::partial_sum(row.begin(), row.end(), row.begin());

    std::vector<double> E(ages, 0.0);
    for (const auto& e : c.eggs)
        E[static_cast<std::size_t>(c.individuals[e.individual].D + e.adult_day - 1)] += e.eggs;
    const std::size_t female = adult_stage_index(c, AdultStage::female);
    const auto N = static_cast<double>(c.individuals.size());

    // Clears everything in the result, so any other curves must be filled in after this function.
    out = TwoSexCurves{};
    out.sxj.assign(S, std::vector<double>(ages, 0.0));
    for (std::size_t x = 0; x < ages; ++x) {
        std::int64_t alive = 0;
        for (std::size_t j = 0; j < S; ++j) {
            alive += n[j][x];
            out.sxj[j][x] = static_cast<double>(n[j][x]) / N;
        }
        // The index is tested against S first, so a cohort without a female stage counts 0 females
        // and gets an fx of 0.
        const std::int64_t females = female < S ? n[female][x] : 0;
        out.age.push_back(static_cast<std::int64_t>(x));
        out.lx.push_back(static_cast<double>(alive) / N);
        out.mx.push_back(alive > 0 ? E[x] / static_cast<double>(alive) : 0.0);
        out.lxmx.push_back(E[x] / N);
        out.fx.push_back(females > 0 ? E[x] / static_cast<double>(females) : 0.0);
    }

    // From the oldest age down, each stage's expectation and value over the observed moves.
    std::sort(moves.begin(), moves.end(),
              [](const Transition& a, const Transition& b) { return a.x > b.x; });
    out.exj.assign(S, std::vector<double>(ages, 0.0));
    out.vxj.assign(S, std::vector<double>(ages, std::isnan(r) ? kNaN : 0.0));
    const double discount = std::exp(-r);
    // One row per stage left, with S + 1 columns; the last column counts deaths.
    std::vector<std::int64_t> moved(S * (S + 1));
    auto next = moves.begin();
    // Age x needs the values at x + 1, so the pass must run backwards. The test comes before the
    // decrement, which keeps the unsigned index from wrapping below 0.
    for (std::size_t x = ages; x-- > 0;) {
        std::fill(moved.begin(), moved.end(), 0);
        for (; next != moves.end() && next->x == x; ++next) ++moved[next->j * (S + 1) + next->k];
        for (std::size_t j = 0; j < S; ++j) {
            if (n[j][x] == 0) continue;
            std::int64_t leaving = 0;
            for (std::size_t k = 0; k <= S; ++k) leaving += moved[j * (S + 1) + k];
            const auto here = static_cast<double>(n[j][x]);
            double e_sum = 0, v_sum = 0;
            // Deaths are left out because they add no future days or eggs. The oldest age has no
            // next column to read.
            for (std::size_t k = 0; k < S && x + 1 < ages; ++k) {
                // Those who did not leave are counted as moving from j to j. Of 10 in a stage,
                // with 3 moving on and 1 dying, 6 stay, so expectancy is 1 + 0.6 times that of
                // staying + 0.3 times that of the next stage.
                const std::int64_t count =
                    moved[j * (S + 1) + k] + (k == j ? n[j][x] - leaving : 0);
                if (count == 0) continue;
                const double P = static_cast<double>(count) / here;
                e_sum += P * out.exj[k][x + 1];
                v_sum += P * out.vxj[k][x + 1];
            }
            out.exj[j][x] = 1 + e_sum;
            // Eggs of the current age count in full and only for the female stage; later value is
            // discounted by one day per step.
            if (!std::isnan(r)) out.vxj[j][x] = (j == female ? out.fx[x] : 0.0) + discount * v_sum;
        }
    }
}

}  // namespace

// The key depends on the stage name alone, so cohorts that share a stage share its key even where
// its position differs.
std::string stage_days_key(const std::string& stage) {
    return "stage_days[" + stage + "]";
}

std::string consumption_stage_key(const std::string& stage) {
    return "consumption_stage[" + stage + "]";
}

std::string consumption_stage_label(const std::string& stage) {
    return stage + " consumption";
}

std::vector<std::string> preadult_stage_names(const TwoSexCohort& cohort) {
    std::vector<std::string> names;
    for (const auto& s : cohort.stages)
        if (s.kind == StageKind::preadult) names.push_back(s.name);
    return names;
}

// Keeps the order of first appearance: cohorts with egg, larva and egg, pupa give egg, larva,
// pupa.
std::vector<std::string> preadult_stage_union(const std::vector<TwoSexCohort>& cohorts) {
    std::vector<std::string> stages;
    for (const auto& c : cohorts)
        for (const auto& name : preadult_stage_names(c))
            if (std::find(stages.begin(), stages.end(), name) == stages.end())
                stages.push_back(name);
    return stages;
}

// Stage keys follow the scalar keys in the same order in which finish stores the stage means after
// the scalars, so a change to one needs the other.
std::vector<std::string> twosex_param_keys(const TwoSexCohort& cohort) {
    std::vector<std::string> keys;
    for (const auto& p : kTwoSexParams) keys.emplace_back(p.key);
    const auto stages = preadult_stage_names(cohort);
    for (const auto& s : stages) keys.push_back(stage_days_key(s));
    if (!cohort.consumption_analysed) return keys;
    for (const auto& p : kConsumptionParams) keys.emplace_back(p.key);
    for (const auto& s : stages) keys.push_back(consumption_stage_key(s));
    return keys;
}

// Stages from other cohorts shift positions, so a cohort's values must be matched to this list by
// key and not by index. One analysed cohort is enough to bring in the consumption keys.
std::vector<std::string> twosex_key_union(const std::vector<TwoSexCohort>& cohorts) {
    std::vector<std::string> keys;
    for (const auto& p : kTwoSexParams) keys.emplace_back(p.key);
    const auto stages = preadult_stage_union(cohorts);
    for (const auto& s : stages) keys.push_back(stage_days_key(s));
    if (std::none_of(cohorts.begin(), cohorts.end(),
                     [](const TwoSexCohort& c) { return c.consumption_analysed; }))
        return keys;
    for (const auto& p : kConsumptionParams) keys.emplace_back(p.key);
    for (const auto& s : stages) keys.push_back(consumption_stage_key(s));
    return keys;
}

double twosex_intrinsic_rate(std::span<const double> t, std::span<const double> w, double R0) {
    // Written as a negation so that a NaN R0 is turned away together with zero.
    if (!(R0 > 0)) return kNaN;
    // Returns an exact 0 close to replacement, which finish relies on when it compares r with 0.
    if (std::fabs(std::log(R0)) < 1e-9) return 0;
    // Weights of 2 at ages 10 and 20 sum to 4 with mean age 15, so the search starts at ln(4) /
    // 15, about 0.092, where the discounted sum is about 1.11.
    double weight = 0, age_weighted = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        weight += w[k];
        age_weighted += t[k] * w[k];
    }
    // The sum is convex and falls with r, so by Jensen's inequality it is at least 1 at
    // ln(sum of weights) / (their mean age): Newton steps from there climb to the root from
    // the left. The bracket only catches what rounding or an overflowing exponential spoils.
    double r = std::log(weight) / (age_weighted / weight);
    // Infinite ends mean that no rate has yet been found on that side of the root.
    double lo = -kInf, hi = kInf;
    for (int step = 0; step < 200; ++step) {
        // Over a run of consecutive ages each discount is the previous one times e^-r:
        // one exponential per run, with a relative error far below what r needs.
        const double step_discount = std::exp(-r);
        double sum = 0, slope = 0, discount = 0;
        for (std::size_t k = 0; k < t.size(); ++k) {
            // For ages 8, 9, 12 the exponential is taken at 8 and 12, while 9 reuses the value at
            // 8.
            discount =
                k > 0 && t[k] == t[k - 1] + 1 ? discount * step_discount : std::exp(-r * t[k]);
            const double term = w[k] * discount;
            sum += term;
            slope -= t[k] * term;
        }
        const double g = sum - 1;
        if (g == 0) return r;
        (g > 0 ? lo : hi) = r;
        double next = r - g / slope;
        // The negated test also catches NaN, which arises when the sum and slope both overflow.
        if (!(next > lo && next < hi)) {
            const double widen = std::max(1.0, std::fabs(r));
            // With one side still open the search moves outwards by at least 1; with both ends
            // known it halves the bracket.
            next = std::isinf(hi) ? r + widen : std::isinf(lo) ? r - widen : lo + (hi - lo) / 2;
        }
        if (std::fabs(next - r) < 1e-13) return next;
        r = next;
    }
    return r;
}

TwoSexSamplePlan make_sample_plan(const TwoSexCohort& c) {
    TwoSexSamplePlan p;
    p.preadult_stages = preadult_stage_names(c).size();
    const std::size_t n = c.individuals.size();
    std::vector<std::vector<const TwoSexEgg*>> eggs_of(n);
    for (const auto& e : c.eggs) eggs_of[e.individual].push_back(&e);
    // Sums of up to n draws of every count stay below 2^53 (exact) when these do.
    double magnitude = 0;
    bool whole = true;
    for (const auto& e : c.eggs) {
        whole = whole && std::trunc(e.eggs) == e.eggs;
        magnitude += e.eggs;
    }
    // A sample could draw the same individual n times, hence the factor n. With 1000 individuals
    // and 500000 eggs the bound is 5e8, far below 2^53. Fractional or larger counts switch to
    // adding record by record.
    p.whole_eggs = whole && magnitude * static_cast<double>(n) < 0x1p53;
    // Each offset array starts with 0 and gains one entry per individual, so the items of i run
    // from begin[i] up to begin[i + 1], and an individual without any gets an empty range.
    p.egg_begin.push_back(0);
    p.dense_begin.push_back(0);
    p.spell_begin.push_back(0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& ind = c.individuals[i];
        std::vector<std::int64_t> laying_days;
        std::int32_t first_age = std::numeric_limits<std::int32_t>::max(), last_age = -1;
        for (const TwoSexEgg* e : eggs_of[i]) {
            // Adult day 1 falls on age D: with D = 10, adult day 3 is age 12.
            const auto age = static_cast<std::int32_t>(ind.D + e->adult_day - 1);
            p.egg_age.push_back(age);
            p.egg_count.push_back(e->eggs);
            first_age = std::min(first_age, age);
            last_age = std::max(last_age, age);
            // A record of 0 eggs still widens the age range but is no laying day.
            if (e->eggs > 0) laying_days.push_back(e->adult_day);
        }
        p.egg_age_max = std::max(p.egg_age_max, last_age);
        p.egg_begin.push_back(static_cast<std::uint32_t>(p.egg_age.size()));
        p.dense_age.push_back(last_age < 0 ? 0 : first_age);
        double total = 0;
        if (p.whole_eggs && last_age >= 0) {
            const std::size_t base = p.dense_eggs.size();
            // Days without a record between the first and last egg age stay 0, which gives one
            // unbroken run.
            p.dense_eggs.resize(base + static_cast<std::size_t>(last_age - first_age + 1), 0.0);
            for (const TwoSexEgg* e : eggs_of[i]) {
                p.dense_eggs[base + static_cast<std::size_t>(ind.D + e->adult_day - 1 -
                                                             first_age)] += e->eggs;
                total += e->eggs;
            }
        }
        p.dense_begin.push_back(static_cast<std::uint32_t>(p.dense_eggs.size()));
        p.egg_total.push_back(total);
        std::sort(laying_days.begin(), laying_days.end());
        // Several records on one day count as one laying day: days 3, 3, 5 give a first day of 3
        // and 2 oviposition days.
        laying_days.erase(std::unique(laying_days.begin(), laying_days.end()), laying_days.end());
        p.individuals.push_back(
            {static_cast<std::int32_t>(ind.D), static_cast<std::int32_t>(ind.A),
             laying_days.empty() ? 0 : static_cast<std::int32_t>(laying_days.front()),
             static_cast<std::int32_t>(laying_days.size()), ind.adult});
        // The stage it died in is not completed; an adult completed them all.
        std::size_t completed = ind.preadult.size();
        if (ind.adult == AdultStage::none && completed > 0) --completed;
        for (std::size_t k = 0; k < completed; ++k) {
            // This index addresses arrays sized by the number of preadult stages, while the curves
            // use it on the full stage list, so the preadult stages must come first in that list.
            p.spell_stage.push_back(static_cast<std::uint32_t>(ind.preadult[k].stage));
            p.spell_days.push_back(static_cast<std::int32_t>(ind.preadult[k].days));
        }
        p.spell_begin.push_back(static_cast<std::uint32_t>(p.spell_stage.size()));
    }
    add_consumption_plan(c, p);
    if (p.consumption_data) {
        // The cohort's own rate, as a sample of every individual once, centres psi's series.
        std::vector<std::uint32_t> everyone(p.size());
        std::iota(everyone.begin(), everyone.end(), 0u);
        std::vector<double> values(p.values());
        TwoSexScratch s;
        // Run here for r alone; the other values are dropped. The expansion is not yet in the plan
        // at this point because it needs this rate as its centre.
        twosex_sample_values(p, everyone.data(), s, values.data());
        add_psi_expansion(values[twosex_index("r")], p);
    }
    return p;
}

void twosex_sample_values(const TwoSexSamplePlan& p, const std::uint32_t* draws, TwoSexScratch& s,
                          double* values) {
    reset(p, s);
    s.times_drawn.assign(p.size(), 0);
    // Every draw must be below p.size(), as it is used as an index unchecked.
    for (std::size_t k = 0; k < p.size(); ++k) ++s.times_drawn[draws[k]];
    // Individual by individual in table order: the arrays are read front to back.
    Tally t;
    double eggs_total = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const std::uint32_t times = s.times_drawn[i];
        // Called for individuals that were not drawn too: with times 0 each sum gains nothing.
        add_individual(p, i, times, t, s);
        if (p.whole_eggs && times > 0 && p.dense_begin[i] < p.dense_begin[i + 1])
            eggs_total += add_whole_eggs(p, i, times, s);
    }
    // Fractional counts round differently in a different order, so they are added one at a time in
    // draw order.
    if (!p.whole_eggs) {
        for (std::size_t k = 0; k < p.size(); ++k)
            for (std::uint32_t e = p.egg_begin[draws[k]]; e < p.egg_begin[draws[k] + 1]; ++e)
                add_egg(p.egg_age[e], p.egg_count[e], eggs_total, s);
    }
    // Must come before the consumption step, which reads the rates stored here.
    finish(p, t, eggs_total, s, values);
    consumption_sample_values(p, draws, s.times_drawn.data(), s, values);
}

TwoSexEstimate twosex_estimate(const TwoSexCohort& c, TwoSexCurves* curves) {
    const TwoSexSamplePlan p = make_sample_plan(c);
    TwoSexScratch s;
    reset(p, s);
    Tally t;
    // The observed cohort is tallied as a sample in which everyone is drawn once.
    for (std::size_t i = 0; i < p.size(); ++i) add_individual(p, i, 1, t, s);
    double eggs_total = 0;
    // Eggs are added in the order of the records, whether or not the counts are whole.
    for (const auto& e : c.eggs)
        add_egg(static_cast<std::int32_t>(c.individuals[e.individual].D + e.adult_day - 1), e.eggs,
                eggs_total, s);
    TwoSexEstimate out;
    out.values.resize(p.values());
    out.preadult_stages = p.preadult_stages;
    finish(p, t, eggs_total, s, out.values.data());
    if (p.consumption) {
        std::vector<std::uint32_t> in_order(p.size()), once(p.size(), 1);
        std::iota(in_order.begin(), in_order.end(), 0u);
        consumption_sample_values(p, in_order.data(), once.data(), s, out.values.data());
    }
    if (curves) {
        // The order matters: fill_curves resets the whole result, so consumption curves filled
        // earlier would be lost.
        fill_curves(c, p, out["r"], *curves);
        fill_consumption_curves(c, p, *curves);
    }
    return out;
}

}  // namespace lifetable_core
