#include "core/twosex_consumption.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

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
    for (const auto& rec : c.consumption) rows_of[rec.individual].push_back(&rec);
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
        p.eaten_total.push_back(total);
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
        p.eaten_preadult.push_back(eaten(0, ind.D));
        p.eaten_adult.push_back(eaten(ind.D, ind.D + ind.A));
        // Completed spells in the order make_sample_plan lists them.
        std::int64_t at = 0;
        const std::size_t completed = p.spell_begin[i + 1] - p.spell_begin[i];
        for (std::size_t k = 0; k < completed; ++k) {
            p.spell_amount.push_back(eaten(at, at + ind.preadult[k].days));
            at += ind.preadult[k].days;
        }
    }
}

void consumption_sample_values(const TwoSexSamplePlan& p, const std::uint32_t* draws,
                               TwoSexScratch& s, double* values) {
    if (!p.consumption) return;
    const std::size_t S = p.preadult_stages;
    double* v = values + kTwoSexScalarCount + S;
    if (!p.consumption_data) {
        std::fill(v, v + kConsumptionScalarCount + S, kNaN);
        return;
    }
    s.stage_amount.assign(S, 0.0);
    s.stage_entries.assign(S, 0);
    double total = 0, preadult = 0, adult_female = 0, adult_male = 0, total_female = 0,
           total_male = 0;
    std::int64_t adults = 0, females = 0, males = 0;
    std::int32_t ages = 0;
    // Adding 0 leaves a sum as it is, so the flags pick the sums an individual joins without
    // a branch on its kind.
    for (std::size_t k = 0; k < p.size(); ++k) {
        const std::uint32_t i = draws[k];
        const SampleIndividual& q = p.individuals[i];
        const bool adult = q.adult != AdultStage::none;
        const bool female = q.adult == AdultStage::female, male = q.adult == AdultStage::male;
        total += p.eaten_total[i];
        preadult += adult ? p.eaten_preadult[i] : 0.0;
        adult_female += female ? p.eaten_adult[i] : 0.0;
        adult_male += male ? p.eaten_adult[i] : 0.0;
        total_female += female ? p.eaten_total[i] : 0.0;
        total_male += male ? p.eaten_total[i] : 0.0;
        adults += adult;
        females += female;
        males += male;
        ages = std::max(ages, q.D + q.A);
        for (std::uint32_t e = p.spell_begin[i]; e < p.spell_begin[i + 1]; ++e) {
            s.stage_amount[p.spell_stage[e]] += p.spell_amount[e];
            ++s.stage_entries[p.spell_stage[e]];
        }
    }
    const auto N = static_cast<double>(p.size());
    const double C0 = total / N, R0 = values[twosex_index("R0")], r = values[twosex_index("r")];
    v[consumption_index("consumption_preadult")] = ratio(preadult, static_cast<double>(adults));
    v[consumption_index("consumption_adult_female")] =
        ratio(adult_female, static_cast<double>(females));
    v[consumption_index("consumption_adult_male")] = ratio(adult_male, static_cast<double>(males));
    v[consumption_index("consumption_total_female")] =
        ratio(total_female, static_cast<double>(females));
    v[consumption_index("consumption_total_male")] = ratio(total_male, static_cast<double>(males));
    v[consumption_index("C0")] = C0;
    v[consumption_index("Qp")] = R0 > 0 ? C0 / R0 : kNaN;
    for (std::size_t st = 0; st < S; ++st)
        v[kConsumptionScalarCount + st] =
            ratio(s.stage_amount[st], static_cast<double>(s.stage_entries[st]));

    double psi = kNaN;
    if (!std::isnan(r) && ages > 0) {
        // psi = sum_x w_x A_x / sum_x w_x n_x; n_x from the lifespans, A_x day by day.
        const auto X = static_cast<std::size_t>(ages);
        s.amount_at_age.assign(X, 0.0);
        s.life_ends.assign(X + 1, 0);
        for (std::size_t k = 0; k < p.size(); ++k) {
            const std::uint32_t i = draws[k];
            const std::uint32_t begin = p.daily_begin[i], end = p.daily_begin[i + 1];
            double* __restrict A = s.amount_at_age.data() + p.daily_age[i];
            const double* __restrict a = p.daily_amount.data() + begin;
            for (std::uint32_t d = 0; d < end - begin; ++d) A[d] += a[d];
            ++s.life_ends[static_cast<std::size_t>(p.individuals[i].D + p.individuals[i].A)];
        }
        s.age_weights.resize(X);
        stable_age_weights(r, 0, X - 1, std::span<double>(s.age_weights.data(), X));
        double eaten = 0, lived = 0;
        auto alive = static_cast<std::int64_t>(p.size());
        for (std::size_t x = 0; x < X; ++x) {
            alive -= s.life_ends[x];
            eaten += s.age_weights[x] * s.amount_at_age[x];
            lived += s.age_weights[x] * static_cast<double>(alive);
        }
        psi = eaten / lived;
    }
    v[consumption_index("psi")] = psi;
    v[consumption_index("omega")] = values[twosex_index("lambda")] * psi;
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
