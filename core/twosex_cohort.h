// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/table.h"

namespace lifetable_core {

// What an individual is from the day it emerges: nothing when it died before, or the adult
// stage it lives in.
enum class AdultStage : std::uint8_t { none, female, male, unsexed };

enum class StageKind : std::uint8_t { preadult, female, male, unsexed };

struct TwoSexStage {
    std::string name;
    StageKind kind = StageKind::preadult;
};

// Days an individual spent in one pre-adult stage (an index into its cohort's stages).
struct StageSpell {
    std::size_t stage = 0;
    std::int64_t days = 0;
};

struct TwoSexIndividual {
    std::size_t row = 0;  // row of the individuals table
    std::string id;       // text form, trimmed
    // Pre-adult stages in the order lived; their days add up to D.
    std::vector<StageSpell> preadult;
    std::int64_t D = 0;
    std::int64_t A = 0;
    AdultStage adult = AdultStage::none;
};

// An egg row that counts: laid by `individual` (an index into the cohort's individuals) on
// adult day `adult_day` (1 ... A), that is at age D + adult_day - 1.
struct TwoSexEgg {
    std::size_t individual = 0;
    std::int64_t adult_day = 0;
    double eggs = 0;
    std::size_t row = 0;  // row of the eggs table
};

// A consumption row that counts: what `individual` (an index into the cohort's individuals)
// ate at `age` (0 ... D + A - 1).
struct ConsumptionRecord {
    std::size_t individual = 0;
    std::int64_t age = 0;
    double amount = 0;
    std::size_t row = 0;  // row of the consumption table
};

// A treatment, or one bootstrap sample of it.
struct TwoSexCohort {
    std::string label;
    // The stages someone spends a day in: pre-adult ones in their order, then the adult ones.
    std::vector<TwoSexStage> stages;
    std::vector<TwoSexIndividual> individuals;
    // Counted egg rows in row order (in a sample: individual by individual in draw order).
    std::vector<TwoSexEgg> eggs;
    std::int64_t egg_rows_left_out = 0;
    // Set when the workbook has a consumption sheet with all its columns: the cohort then has
    // the consumption values, undefined when it has no counted row.
    bool consumption_analysed = false;
    // Counted consumption rows in row order (in a sample: individual by individual in draw
    // order).
    std::vector<ConsumptionRecord> consumption;
    std::int64_t consumption_rows_left_out = 0;
    // The treatment has counted rows; a sample of it keeps this even when it drew only
    // individuals without rows (it then ate 0).
    bool consumption_recorded = false;

    bool has_consumption() const { return consumption_analysed && consumption_recorded; }
};

// Why a row does not enter the cohorts as it stands; egg kinds in the order they are tried.
enum class CohortIssue : std::uint8_t {
    egg_treatment_without_individuals,
    egg_female_id_empty,
    egg_female_unknown,
    egg_of_male,
    egg_of_unsexed,
    egg_of_preadult_death,
    egg_day_outside,
    egg_count_negative,
    id_duplicate,
    sex_unrecognised,
    adult_sex_empty,
    stages_sum_differs,
    stages_unknown_id,
    stages_missing_individual,
    stages_repeated,
    stages_name_clash,
    lifespan_too_long,
    eggs_too_many,
    consumption_treatment_without_individuals,
    consumption_id_empty,
    consumption_id_unknown,
    consumption_age_missing,
    consumption_age_outside,
    consumption_duplicate,
    consumption_amount_negative,
    consumption_days_missing,
    consumption_treatment_missing,
};

// The stable key of an issue ("egg_female_unknown").
const char* cohort_issue_key(CohortIssue issue);

enum class CohortSheet : std::uint8_t { individuals, eggs, stages, consumption };

// One row that was left out or taken otherwise than it reads; `row` indexes the rows of the
// table as handed in (0 = the first record).
struct CohortNotice {
    CohortSheet sheet = CohortSheet::individuals;
    std::size_t row = 0;
    CohortIssue issue = CohortIssue::egg_female_unknown;
};

struct TwoSexCohorts {
    std::vector<TwoSexCohort> cohorts;  // the classic treatments, in treatment order
    std::vector<CohortNotice> notices;  // sheet by sheet, row order within each
    bool stages_sheet_used = false;     // false when absent or lacking a column
    bool consumption_sheet_used = false;
    std::size_t consumption_rows = 0;  // rows of the consumption table read
    // Why no life table can be made of these cohorts (a life too long, eggs past what a
    // number holds), or empty; each reason is also a notice.
    std::string refused;
};

// The longest life, in days, a life table is made for: a longer one is a typing error, and
// its table would exhaust memory.
inline constexpr std::int64_t kMaxLifespan = 100000;

inline const std::vector<std::string>& stages_columns() {
    static const std::vector<std::string> cols{"Treatment", "ID", "Stage", "Days"};
    return cols;
}

inline const std::vector<std::string>& consumption_columns() {
    static const std::vector<std::string> cols{"Treatment", "ID", "Age", "Amount"};
    return cols;
}

inline constexpr const char* kPooledStage = "Pre-adult";

// The cohort of every treatment from the loaded individuals and eggs tables and, when given,
// a stages table with the columns of stages_columns() and a consumption table with those of
// consumption_columns() (a table lacking one is ignored). In the consumption table Age and
// Amount are numbers, NaN where the cell holds none: such an amount counts as 0.
// Throws Error for tables that do not standardize, an empty individuals table or, unless
// `keep_refused`, cohorts no life table can be made of (see TwoSexCohorts::refused).
TwoSexCohorts build_twosex_cohorts(const Table& df_ind, const Table& df_eggs,
                                   const Table* df_stages = nullptr,
                                   const Table* df_consumption = nullptr,
                                   bool keep_refused = false);

// The index into cohort.stages of individual i's stage at `age` (0 ... D + A - 1).
std::size_t stage_at_age(const TwoSexCohort& cohort, std::size_t i, std::int64_t age);

// The stages, by name, on which at least one counted consumption row of any cohort falls:
// the stages whose feeding days were recorded.
std::vector<std::string> recorded_stages(const std::vector<TwoSexCohort>& cohorts);

// For every individual of the cohort, the ages it lives in one of the `recorded` stages
// without a counted consumption row, ascending; none for a cohort without counted rows.
std::vector<std::vector<std::int64_t>> unrecorded_feeding_ages(
    const TwoSexCohort& cohort, const std::vector<std::string>& recorded);

// Where an adult stage stands in the cohort's stage list; the stage count when nobody of the
// cohort lives in it.
std::size_t adult_stage_index(const TwoSexCohort& cohort, AdultStage adult);

// The sample of `cohort` made of the individuals at `draws`, in that order, each with its
// stages, counted eggs and counted consumption rows; the stage list stays the cohort's.
TwoSexCohort resample_cohort(const TwoSexCohort& cohort, const std::vector<std::uint32_t>& draws);

}  // namespace lifetable_core
