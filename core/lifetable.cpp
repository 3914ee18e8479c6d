// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lifetable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/error.h"

namespace lifetable_core {
namespace {

// Ages are held in arrays indexed by day; a lifespan beyond this is a typing error in the
// workbook (274 years), not an insect, and would otherwise exhaust memory.
constexpr std::int64_t kMaxAge = 100000;

// The longest lifespan of a cohort (0 for no individuals); negative when every lifespan is.
std::int64_t longest_lifespan(std::span<const IndividualObs> ind) {
    if (ind.empty()) return 0;
    std::int64_t longest = ind[0].lifespan;
    for (const auto& i : ind) longest = std::max(longest, i.lifespan);
    return longest;
}

// The ages of a life table that runs from day 0 to the longest lifespan.
std::size_t age_count(std::int64_t longest) {
    return longest >= 0 ? static_cast<std::size_t>(longest) + 1 : 0;
}

// A day count as the engine uses it: missing as 0, truncated toward zero. Clamped far
// outside any real age so that absurd values stay representable.
std::int64_t whole_days(double v) {
    if (std::isnan(v)) return 0;
    constexpr double limit = 1e15;
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, -limit, limit)));
}

// The mean immature time rounded to whole days, halves to even (nearbyint in the default
// rounding mode). Absurd means (from day counts near the double range) are clamped like day
// counts, and a mean that is not a number puts every egg row out of range.
std::int64_t rounded_days(double mean) {
    constexpr double limit = 1e15;
    if (std::isnan(mean)) return std::numeric_limits<std::int64_t>::min() / 2;
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(mean, -limit, limit)));
}

bool is_female(const CellValue& sex) {
    const std::string text = cell_text(sex);
    if (text.empty()) return false;
    if (text[0] == 'F' || text[0] == 'f') return true;
    // The ligatures U+FB00..U+FB04 (ﬀ ﬁ ﬂ ﬃ ﬄ) upper-case to texts that begin with "F".
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
           static_cast<unsigned char>(text[1]) == 0xAC &&
           static_cast<unsigned char>(text[2]) >= 0x80 &&
           static_cast<unsigned char>(text[2]) <= 0x84;
}

// Euler-Lotka: sum of lx*mx*e^(-r x) over the ages where lx*mx is not 0, minus 1. Leaving
// out the zero terms keeps an overflowing exponential at an empty age from turning the
// sum into NaN.
double euler_lotka(const std::vector<double>& lxmx, const std::vector<double>& age,
                   std::size_t terms, double r) {
    double sum = 0;
    for (std::size_t i = 0; i < terms; ++i) sum += lxmx[i] * std::exp(-r * age[i]);
    return sum - 1;
}

double intrinsic_rate(const std::vector<double>& lxmx, const std::vector<double>& age,
                      std::size_t terms) {
    double lo = -1, hi = 1;
    double fl = euler_lotka(lxmx, age, terms, lo);
    double fh = euler_lotka(lxmx, age, terms, hi);
    for (int widenings = 0; fl * fh > 0 && widenings < 10; ++widenings) {
        lo -= 1;
        hi += 1;
        fl = euler_lotka(lxmx, age, terms, lo);
        fh = euler_lotka(lxmx, age, terms, hi);
    }
    if (!(fl * fh <= 0)) return 0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        const double fm = euler_lotka(lxmx, age, terms, mid);
        if (std::fabs(fm) < 1e-08) break;
        if (fl * fm <= 0) {
            hi = mid;
            fh = fm;
        } else {
            lo = mid;
            fl = fm;
        }
    }
    return (lo + hi) / 2;
}

}  // namespace

IndividualObs make_individual(const CellValue& sex, const CellValue& immature_days,
                              const CellValue& adult_days) {
    double imm = number_or_nan(immature_days);
    if (std::isnan(imm)) imm = 0;
    return {whole_days(imm) + whole_days(number_or_nan(adult_days)), imm, is_female(sex)};
}

EggObs make_egg(const CellValue& adult_day, const CellValue& eggs) {
    return {whole_days(number_or_nan(adult_day)), number_or_nan(eggs)};
}

LifeTableParams lifetable_params(std::span<const IndividualObs> ind, std::span<const EggObs> eggs,
                                 LifeTableScratch& s, Series* series) {
    LifeTableParams p;
    const auto n = static_cast<std::int64_t>(ind.size());
    p.n_individuos = n;
    const std::int64_t max_age = longest_lifespan(ind);
    if (max_age > kMaxAge)
        throw Error("Lifespans above " + std::to_string(kMaxAge) + " days are not supported.");
    const std::size_t ages = age_count(max_age);
    const double nd = static_cast<double>(n);

    s.deaths.assign(ages, 0);
    // Summed as a double: exact for any real cohort, and absurd negative day counts (which
    // have no age limit) cannot overflow it.
    double lifespan_sum = 0;
    std::int64_t fem0 = 0;
    for (const auto& i : ind) {
        if (i.lifespan >= 0) ++s.deaths[static_cast<std::size_t>(i.lifespan)];
        lifespan_sum += static_cast<double>(i.lifespan);
        fem0 += i.female ? 1 : 0;
    }

    s.lx.assign(ages, 0.0);
    std::int64_t alive_beyond = 0;
    for (std::size_t x = ages; x-- > 0;) {
        s.lx[x] = n > 0 ? static_cast<double>(alive_beyond) / nd : 0.0;
        alive_beyond += s.deaths[x];
    }

    s.mx.assign(ages, 0.0);
    if (fem0 > 0 && !eggs.empty()) {
        double imm_sum = 0;
        for (const auto& i : ind) imm_sum += i.immature;
        const std::int64_t avg_imm = rounded_days(imm_sum / nd);
        s.egg_sum.assign(ages, 0.0);
        for (const auto& e : eggs) {
            const std::int64_t abs_age = e.adult_day + avg_imm;
            if (abs_age < 0 || abs_age > max_age || std::isnan(e.eggs)) continue;
            s.egg_sum[static_cast<std::size_t>(abs_age)] += e.eggs;
        }
        const double females = static_cast<double>(fem0);
        for (std::size_t x = 0; x < ages; ++x) s.mx[x] = s.egg_sum[x] / females;
    }

    s.ex.assign(ages, 0.0);
    double tx = 0;
    for (std::size_t x = ages; x-- > 0;) {
        const double next = x + 1 < ages ? s.lx[x + 1] : 0.0;
        tx += (s.lx[x] + next) / 2;
        s.ex[x] = s.lx[x] > 0 ? tx / s.lx[x] : 0.0;
    }

    s.lxmx.resize(std::max(s.lxmx.size(), ages));
    s.lxmx_age.resize(std::max(s.lxmx_age.size(), ages));
    std::size_t terms = 0;
    double R0 = 0, xlxmx = 0;
    for (std::size_t x = 0; x < ages; ++x) {
        const double term = s.lx[x] * s.mx[x];
        const double age = static_cast<double>(x);
        R0 += term;
        xlxmx += age * s.lx[x] * s.mx[x];
        if (term != 0) {
            s.lxmx[terms] = term;
            s.lxmx_age[terms] = age;
            ++terms;
        }
    }
    p.R0 = R0;
    p.T = R0 > 0 ? xlxmx / R0 : 0.0;
    p.rm = intrinsic_rate(s.lxmx, s.lxmx_age, terms);
    p.lambda = std::exp(p.rm);
    p.DT = p.rm > 0 ? std::log(2.0) / p.rm : std::numeric_limits<double>::quiet_NaN();
    p.e0 = ages > 0 ? s.ex[0] : 0.0;
    p.vida_media = n > 0 ? lifespan_sum / nd : 0.0;

    if (series) {
        series->age.resize(ages);
        for (std::size_t x = 0; x < ages; ++x) series->age[x] = static_cast<std::int64_t>(x);
        series->lx.assign(s.lx.begin(), s.lx.end());
        series->mx.assign(s.mx.begin(), s.mx.end());
        series->ex.assign(s.ex.begin(), s.ex.end());
    }
    return p;
}

namespace {

struct Columns {
    std::size_t treatment, sex, immature, adult;
};

std::vector<IndividualObs> individuals_of(const Table& ind) {
    const Columns c{*ind.column_index("Treatment"), *ind.column_index("Sex"),
                    *ind.column_index("ImmatureDays"), *ind.column_index("AdultDays")};
    std::vector<IndividualObs> out;
    out.reserve(ind.rows.size());
    for (const auto& row : ind.rows)
        out.push_back(make_individual(row[c.sex], row[c.immature], row[c.adult]));
    return out;
}

std::vector<EggObs> eggs_of(const Table& eggs) {
    const std::size_t day = *eggs.column_index("AdultDay"), count = *eggs.column_index("Eggs");
    std::vector<EggObs> out;
    out.reserve(eggs.rows.size());
    for (const auto& row : eggs.rows) out.push_back(make_egg(row[day], row[count]));
    return out;
}

// Every treatment keeps a daily series from day 0 to its longest lifespan; refuses, before
// any is built, a table whose series together would exceed the budget. A lifespan above the
// age limit is left to the life table itself, which names that fault instead.
void check_series_budget(const std::vector<TreatmentRows>& groups,
                         const std::vector<IndividualObs>& all_ind) {
    std::int64_t age_days = 0;
    for (const auto& rows : groups) {
        // Every treatment has an individual: treatments are made from the individuals sheet.
        std::int64_t longest = all_ind[rows.individuals.front()].lifespan;
        for (auto r : rows.individuals) longest = std::max(longest, all_ind[r].lifespan);
        if (longest > kMaxAge) return;
        age_days += static_cast<std::int64_t>(age_count(longest));
    }
    if (age_days > kMaxSeriesAgeDays)
        throw Error("Life-table series too long: " + std::to_string(age_days) + " age-days in " +
                    std::to_string(groups.size()) + " treatments; at most " +
                    std::to_string(kMaxSeriesAgeDays) + " age-days in all treatments.");
}

SummaryRow summary_row(std::string label, const LifeTableParams& p) {
    return {p, std::move(label)};
}

}  // namespace

std::pair<SummaryRow, Series> lifetable_for_treatment(const Table& ind, const Table& eggs) {
    LifeTableScratch scratch;
    Series series;
    const auto individuals = individuals_of(ind);
    const auto egg_rows = eggs_of(eggs);
    const auto p = lifetable_params(individuals, egg_rows, scratch, &series);
    std::string label;
    if (!ind.rows.empty()) label = cell_text(ind.rows[0][*ind.column_index("Treatment")]);
    return {summary_row(std::move(label), p), std::move(series)};
}

std::vector<TreatmentRows> rows_by_treatment(const Table& ind, const Table& eggs) {
    const std::size_t ind_trt = *ind.column_index("Treatment");
    const std::size_t egg_trt = *eggs.column_index("Treatment");
    // std::map keeps labels in code-point order.
    std::map<std::string, std::size_t> position;
    for (std::size_t r = 0; r < ind.rows.size(); ++r)
        position.emplace(std::get<std::string>(ind.rows[r][ind_trt]), 0);
    std::vector<TreatmentRows> groups;
    groups.reserve(position.size());
    for (auto& [label, index] : position) {
        index = groups.size();
        groups.push_back({label, {}, {}});
    }
    for (std::size_t r = 0; r < ind.rows.size(); ++r)
        groups[position.at(std::get<std::string>(ind.rows[r][ind_trt]))].individuals.push_back(r);
    for (std::size_t r = 0; r < eggs.rows.size(); ++r) {
        auto it = position.find(std::get<std::string>(eggs.rows[r][egg_trt]));
        if (it != position.end()) groups[it->second].eggs.push_back(r);
    }
    return groups;
}

Analysis analyze_by_treatment(const Table& df_ind, const Table& df_eggs) {
    auto [ind, eggs] = standardize_columns(df_ind, df_eggs);
    if (ind.rows.empty()) throw Error("Individuals sheet has no data rows.");
    const auto groups = rows_by_treatment(ind, eggs);
    const auto all_ind = individuals_of(ind);
    const auto all_eggs = eggs_of(eggs);
    check_series_budget(groups, all_ind);
    Analysis out;
    LifeTableScratch scratch;
    std::vector<IndividualObs> sel_ind;
    std::vector<EggObs> sel_eggs;
    for (const auto& rows : groups) {
        sel_ind.clear();
        sel_eggs.clear();
        for (auto r : rows.individuals) sel_ind.push_back(all_ind[r]);
        for (auto r : rows.eggs) sel_eggs.push_back(all_eggs[r]);
        Series series;
        const auto p = lifetable_params(sel_ind, sel_eggs, scratch, &series);
        out.summary.push_back(summary_row(rows.label, p));
        out.series_map.emplace_back(rows.label, std::move(series));
    }
    return out;
}

}  // namespace lifetable_core
