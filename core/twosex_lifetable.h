// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/twosex_cohort.h"

namespace lifetable_core {

// What a two-sex parameter measures, for its number format and unit.
// `amount`: what was eaten, in the workbook's own unit.
enum class TwoSexQuantity : std::uint8_t { count, proportion, days, eggs, rate, amount };

struct TwoSexParam {
    const char* key;    // internal and JSON name
    const char* label;  // name on screen and in workbooks
    TwoSexQuantity quantity;
};

// The scalar parameters of a cohort in table order; the mean days of every pre-adult stage
// ("stage_days[<stage>]") follow them.
inline constexpr std::array<TwoSexParam, 25> kTwoSexParams{{
    {"N", "N", TwoSexQuantity::count},
    {"N_female", "Females", TwoSexQuantity::count},
    {"N_male", "Males", TwoSexQuantity::count},
    {"N_unsexed", "Unsexed adults", TwoSexQuantity::count},
    {"N_preadult_dead", "Pre-adult deaths", TwoSexQuantity::count},
    {"preadult_survival", "Pre-adult survival", TwoSexQuantity::proportion},
    {"sex_ratio", "Sex ratio (females / adults of known sex)", TwoSexQuantity::proportion},
    {"preadult_days", "Pre-adult duration", TwoSexQuantity::days},
    {"preadult_days_female", "Pre-adult duration, females", TwoSexQuantity::days},
    {"preadult_days_male", "Pre-adult duration, males", TwoSexQuantity::days},
    {"adult_longevity_female", "Adult longevity, females", TwoSexQuantity::days},
    {"adult_longevity_male", "Adult longevity, males", TwoSexQuantity::days},
    {"total_longevity", "Total longevity", TwoSexQuantity::days},
    {"total_longevity_female", "Total longevity, females", TwoSexQuantity::days},
    {"total_longevity_male", "Total longevity, males", TwoSexQuantity::days},
    {"F", "Fecundity (F)", TwoSexQuantity::eggs},
    {"APOP", "APOP", TwoSexQuantity::days},
    {"TPOP", "TPOP", TwoSexQuantity::days},
    {"oviposition_days", "Oviposition days", TwoSexQuantity::days},
    {"R0", "R0", TwoSexQuantity::eggs},
    {"GRR", "GRR", TwoSexQuantity::eggs},
    {"r", "r", TwoSexQuantity::rate},
    {"lambda", "lambda", TwoSexQuantity::rate},
    {"T", "T", TwoSexQuantity::days},
    {"DT", "DT", TwoSexQuantity::days},
}};
inline constexpr std::size_t kTwoSexScalarCount = kTwoSexParams.size();

// Position of a scalar parameter in kTwoSexParams (the key must be one of them).
constexpr std::size_t twosex_index(std::string_view key) {
    for (std::size_t i = 0; i < kTwoSexParams.size(); ++i)
        if (key == kTwoSexParams[i].key) return i;
    throw std::invalid_argument("unknown two-sex parameter");
}

// The consumption values of a cohort analysed for them, in table order; the mean amount
// eaten in every pre-adult stage ("consumption_stage[<stage>]") follows them. Labels are
// those of the paper table.
inline constexpr std::array<TwoSexParam, 9> kConsumptionParams{{
    {"consumption_preadult", "Pre-adult consumption", TwoSexQuantity::amount},
    {"consumption_adult_female", "Adult consumption ♀", TwoSexQuantity::amount},
    {"consumption_adult_male", "Adult consumption ♂", TwoSexQuantity::amount},
    {"consumption_total_female", "Total consumption ♀", TwoSexQuantity::amount},
    {"consumption_total_male", "Total consumption ♂", TwoSexQuantity::amount},
    {"C0", "C0 (per individual)", TwoSexQuantity::amount},
    {"Qp", "Qp (per offspring)", TwoSexQuantity::amount},
    {"psi", "ψ (per day)", TwoSexQuantity::amount},
    {"omega", "ω (per day)", TwoSexQuantity::amount},
}};
inline constexpr std::size_t kConsumptionScalarCount = kConsumptionParams.size();

constexpr std::size_t consumption_index(std::string_view key) {
    for (std::size_t i = 0; i < kConsumptionParams.size(); ++i)
        if (key == kConsumptionParams[i].key) return i;
    throw std::invalid_argument("unknown consumption parameter");
}

// "stage_days[<stage>]", the key of a pre-adult stage's mean days.
std::string stage_days_key(const std::string& stage);
// "consumption_stage[<stage>]", the key of the mean amount eaten in a pre-adult stage.
std::string consumption_stage_key(const std::string& stage);
// "<stage> consumption", its label.
std::string consumption_stage_label(const std::string& stage);

// The pre-adult stages of a cohort, in order (the first stages of its list).
std::vector<std::string> preadult_stage_names(const TwoSexCohort& cohort);

// The pre-adult stages of all cohorts, in order of first appearance: the stage rows of a table
// that sets the treatments side by side.
std::vector<std::string> preadult_stage_union(const std::vector<TwoSexCohort>& cohorts);

// Every parameter key of a cohort: the scalars, then its stage days; for a cohort analysed
// for consumption then the consumption values and the amount of every pre-adult stage.
std::vector<std::string> twosex_param_keys(const TwoSexCohort& cohort);

// The keys of all cohorts as a table setting them side by side lists them: the scalars, the
// stage days in order of first appearance, the consumption values, the stages' amounts in
// order of first appearance.
std::vector<std::string> twosex_key_union(const std::vector<TwoSexCohort>& cohorts);

// A cohort's parameter values in the order of twosex_param_keys; NaN where undefined.
struct TwoSexEstimate {
    std::vector<double> values;
    std::size_t preadult_stages = 0;

    double operator[](std::string_view key) const { return values[twosex_index(key)]; }
    // Mean days of pre-adult stage s (in stage order).
    double stage_days(std::size_t s) const { return values[kTwoSexScalarCount + s]; }
    bool has_consumption_values() const {
        return values.size() > kTwoSexScalarCount + preadult_stages;
    }
    // A consumption value (the cohort must have been analysed for them).
    double consumption(std::string_view key) const {
        return values[kTwoSexScalarCount + preadult_stages + consumption_index(key)];
    }
    // Mean amount eaten in pre-adult stage s.
    double consumption_stage(std::size_t s) const {
        return values[kTwoSexScalarCount + preadult_stages + kConsumptionScalarCount + s];
    }
};

// The curves of a cohort by age (0 ... oldest age); per-stage curves follow cohort.stages.
// The consumption curves are filled for a cohort analysed for consumption (NaN throughout
// when it has no counted row) and empty otherwise.
struct TwoSexCurves {
    std::vector<std::int64_t> age;
    std::vector<double> lx, mx, lxmx, fx;
    std::vector<std::vector<double>> sxj, exj, vxj;
    std::vector<std::vector<double>> cxj;
    std::vector<double> kx, qx, qx_cumulative;
};

// The parameters (and, when asked, the curves) of a cohort. Sums over eggs run in the order
// of cohort.eggs, sums over individuals in the order of cohort.individuals.
TwoSexEstimate twosex_estimate(const TwoSexCohort& cohort, TwoSexCurves* curves = nullptr);

// The root r of sum_k w[k] e^(-r t[k]) = 1 for positive weights at ascending ages t[k]
// (x + 1), found to 1e-12 or better by Newton steps from the left, held in a bracket; R0 is
// the weights' sum as the cohort states it. NaN when R0 = 0 and exactly 0 when
// |ln R0| < 1e-9.
double twosex_intrinsic_rate(std::span<const double> t, std::span<const double> w, double R0);

// One individual as a sample needs it.
struct SampleIndividual {
    std::int32_t D = 0, A = 0;
    std::int32_t first_egg_day = 0;  // 0 for one that laid no egg
    std::int32_t oviposition_days = 0;
    AdultStage adult = AdultStage::none;
};

// A cohort laid out for computing its parameters on many samples of its individuals: flat
// arrays per individual, built once, so that a sample costs no allocation.
struct TwoSexSamplePlan {
    std::size_t preadult_stages = 0;
    std::vector<SampleIndividual> individuals;
    // Counted eggs of individual i in row order, [egg_begin[i], egg_begin[i + 1]).
    std::vector<std::uint32_t> egg_begin;
    std::vector<std::int32_t> egg_age;
    std::vector<double> egg_count;
    // When every count is a whole number and no sum of them can leave the exact range of a
    // double, the order of the sums does not matter: eggs are then also held per individual
    // by consecutive age from dense_age[i], [dense_begin[i], dense_begin[i + 1]), with totals.
    bool whole_eggs = false;
    std::vector<std::uint32_t> dense_begin;
    std::vector<std::int32_t> dense_age;
    std::vector<double> dense_eggs;
    std::vector<double> egg_total;
    // Pre-adult spells individual i completed: [spell_begin[i], spell_begin[i + 1]).
    std::vector<std::uint32_t> spell_begin;
    std::vector<std::uint32_t> spell_stage;
    std::vector<std::int32_t> spell_days;
    std::int32_t egg_age_max = -1;
    // Consumption, when the cohort is analysed for it (with data: consumption_data). Per
    // individual: its lifetime amount (rows in row order) and, where it is of the kind (else
    // 0), its amount before emergence as an adult, its adult and lifetime amounts as a female
    // and as a male (sums in ascending age); its daily amounts from its first counted age
    // daily_age[i], [daily_begin[i], daily_begin[i + 1]); per completed spell (as spell_stage)
    // its amount.
    bool consumption = false;
    bool consumption_data = false;
    std::vector<double> eaten_total, eaten_preadult_of_adult, eaten_adult_female, eaten_adult_male,
        eaten_total_female, eaten_total_male;
    std::vector<std::uint32_t> daily_begin;
    std::vector<std::int32_t> daily_age;
    std::vector<double> daily_amount;
    std::vector<double> spell_amount;
    // When every amount is a whole number and no sum over a sample can leave the exact range
    // of a double, every sum is exact in any order: a sample then takes each individual once,
    // times its draws. Per individual: a row of row_width sums, [i * row_width, ...): the six
    // amounts above, then per stage its amount in the spells of that stage it completed and
    // their number (zeros after); its lifespan D + A; its daily amounts from age run_first[i],
    // a multiple of 16, [run_begin[i], run_begin[i + 1]), padded with zeros to a multiple of 16
    // days (the longest run_width).
    bool small_whole_amounts = false;
    std::size_t row_width = 0;
    std::vector<double> eaten_rows;
    std::vector<std::int32_t> lifespan, run_first;
    std::vector<std::uint32_t> run_begin;
    std::vector<double> daily_run;
    std::size_t run_width = 0;
    std::int32_t lifespan_max = 0;  // the largest D + A
    // psi's weighted amounts and days of a sample whose rate r lies near the cohort's own
    // rate psi_rate: e^(-r y) = e^(-psi_rate y) e^(-(r - psi_rate) y) with y = x - psi_center,
    // the middle of the ages 0 ... lifespan_max - 1, the second factor as its Taylor series
    // in u = y / psi_half (|u| <= 1 over those ages). Row i of psi_moments holds
    // sum_x a_i(x) e^(-psi_rate y) u^k for k = 0 ... kPsiTerms - 1, then the same sums over
    // the days it lived with 1 for a_i(x), so that a sample adds one short row per
    // individual in place of its days. Set only when psi_rate is a number.
    static constexpr std::size_t kPsiTerms = 16;
    bool psi_expanded = false;
    double psi_rate = 0, psi_center = 0, psi_half = 1;
    std::vector<double> psi_moments;

    std::size_t size() const { return individuals.size(); }
    std::size_t values() const {
        return kTwoSexScalarCount + preadult_stages +
               (consumption ? kConsumptionScalarCount + preadult_stages : 0);
    }
};

TwoSexSamplePlan make_sample_plan(const TwoSexCohort& cohort);

// Working arrays of one thread; sized on first use, then reused.
struct TwoSexScratch {
    std::vector<std::uint32_t> times_drawn;
    std::vector<double> eggs_at_age;
    std::vector<std::int64_t> lifespans_ending;
    std::vector<std::int64_t> stage_total, stage_count;
    std::vector<double> terms_t, terms_w;
    std::vector<double> age_weights, stage_amount;
    std::vector<std::int64_t> stage_entries;
    std::vector<double> times_real, weights_before, row_sums, psi_sums;
    std::vector<std::uint32_t> drawn;
    std::size_t drawn_count = 0;
};

// The parameter values (plan.values() of them) of the sample made of the individuals at
// draws[0 .. plan.size() - 1], in that order: the same numbers twosex_estimate gives for that
// sample as a cohort.
void twosex_sample_values(const TwoSexSamplePlan& plan, const std::uint32_t* draws,
                          TwoSexScratch& scratch, double* values);

}  // namespace lifetable_core
