// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/twosex_cohort.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/error.h"
#include "core/lifetable.h"
#include "core/utf8.h"

namespace lifetable_core {
namespace {

// A sum of day counts that has passed the longest life stays just past it: the sum can never
// overflow, and the lifespan check still sees it.
std::int64_t add_days(std::int64_t sum, std::int64_t days) {
    // The added days are clamped before the addition, so a sum already at the cap grows to at most
    // twice the cap before the outer clamp brings it back. A sum of 10 plus days beyond the limit
    // gives exactly kMaxLifespan + 1.
    return std::min(sum + std::min(days, kMaxLifespan + 1), kMaxLifespan + 1);
}

// Pre-adult stage names that would be taken for the adult stages of the same cohort.
bool names_an_adult_stage(const std::string& stage) {
    // The comparison is on folded text, so "Female" and "female" both clash with the adult names
    // that assign_stages adds itself.
    const std::string folded = fold_text(stage);
    return folded == "female" || folded == "male" || folded == "unsexed adult";
}

// Rows may be shorter than the header; a cell past the end reads as a default CellValue. That
// value is static so the returned reference outlives the call, while a reference into the row
// lasts only as long as the row.
const CellValue& cell_at(const std::vector<CellValue>& row, std::size_t col) {
    static const CellValue empty;
    return col < row.size() ? row[col] : empty;
}

// IDs, labels and stage names go through this on every sheet, so blanks around a name do not keep
// matching rows apart.
std::string trimmed_text(const CellValue& v) {
    return std::string(trim_blanks(cell_text(v)));
}

// A day count: truncated toward zero, missing or negative as 0, absurd ones clamped so that
// the lifespan check sees them.
std::int64_t day_count(const CellValue& v) {
    const double d = number_or_nan(v);
    // Written as a negation so that NaN, which fails every comparison, also ends here as 0.
    if (!(d > 0)) return 0;
    // The upper bound comes before the cast because converting a double that does not fit a 64-bit
    // integer is undefined. A cell of 2.9 gives 2, and infinity gives 1e15.
    return static_cast<std::int64_t>(std::trunc(std::min(d, 1e15)));
}

// The sex words, trimmed and in any case.
AdultStage sex_of(const CellValue& sex) {
    const std::string word = fold_text(trim_blanks(cell_text(sex)));
    // The escaped bytes are the UTF-8 form of the accented e in the Portuguese word.
    if (word == "f" || word == "female" || word == "f\xC3\xAAmea" || word == "femea")
        return AdultStage::female;
    if (word == "m" || word == "male" || word == "macho") return AdultStage::male;
    // An empty cell and an unknown word both end here; add_individuals tells them apart in its
    // notice.
    return AdultStage::unsexed;
}

// One stages row reduced to what a cohort needs. `row` is the index in the whole stages table, so
// it serves both for notices and for looking up the ID in the result of stage_ids.
struct StageRow {
    std::size_t row;
    std::string stage;
    std::int64_t days;
};

// A null table counts as lacking the columns, which lets callers pass an optional sheet straight
// in.
bool has_columns(const Table* table, const std::vector<std::string>& columns) {
    return table && std::all_of(columns.begin(), columns.end(), [&](const std::string& c) {
               return table->column_index(c).has_value();
           });
}

bool has_stage_columns(const Table* df_stages) {
    return has_columns(df_stages, stages_columns());
}

// The rows of a stages table by treatment label, or nothing when it lacks a column.
std::map<std::string, std::vector<StageRow>> stage_rows_by_label(const Table* df_stages) {
    std::map<std::string, std::vector<StageRow>> out;
    if (!has_stage_columns(df_stages)) return out;
    std::array<std::size_t, 4> col{};
    for (std::size_t c = 0; c < 4; ++c) col[c] = *df_stages->column_index(stages_columns()[c]);
    for (std::size_t r = 0; r < df_stages->rows.size(); ++r) {
        const auto& row = df_stages->rows[r];
        // Rows keep their sheet order within a label. collect_stage_rows depends on it, because
        // the order of an individual's rows becomes the order of its stages in life.
        out[trimmed_text(cell_at(row, col[0]))].push_back(
            {r, trimmed_text(cell_at(row, col[2])), day_count(cell_at(row, col[3]))});
    }
    return out;
}

// The trimmed ID of each stages row, indexed by table row rather than by treatment, so one vector
// serves all cohorts.
std::vector<std::string> stage_ids(const Table* df_stages,
                                   const std::map<std::string, std::vector<StageRow>>& rows) {
    std::vector<std::string> ids;
    // No grouped rows also covers a null table and missing columns, so the pointer and the column
    // lookup below are used only when both exist.
    if (rows.empty()) return ids;
    const std::size_t id_col = *df_stages->column_index("ID");
    ids.resize(df_stages->rows.size());
    for (std::size_t r = 0; r < ids.size(); ++r)
        ids[r] = trimmed_text(cell_at(df_stages->rows[r], id_col));
    return ids;
}

// Builds one cohort per call of build and is reused for all treatments. It holds references to the
// tables, the notices and the refusal text, so these must outlive it. Only the ID index is
// specific to one cohort; notices and the refusal text gather over all of them.
class CohortBuilder {
  public:
    CohortBuilder(const Table& ind, const Table& eggs, std::vector<CohortNotice>& notices,
                  std::string& refused)
        : ind_(ind), eggs_(eggs), notices_(notices), refused_(refused) {}

    // The order of the steps matters. add_individuals fills the ID index that the stage and egg
    // rows are matched against; assign_stages needs the collected spells and may replace D;
    // add_eggs takes positions in the individuals vector, which must no longer grow.
    TwoSexCohort build(const TreatmentRows& rows, const std::vector<StageRow>* stage_rows,
                       const std::vector<std::string>& stage_id) {
        TwoSexCohort c;
        c.label = rows.label;
        add_individuals(c, rows.individuals);
        // One list of spells per individual, in the same order; a list left empty means the
        // individual has no usable stage rows.
        std::vector<std::vector<StageSpell>> named(c.individuals.size());
        std::vector<std::string> order;
        if (stage_rows) collect_stage_rows(*stage_rows, stage_id, named, order);
        assign_stages(c, named, order);
        add_eggs(c, rows.eggs);
        return c;
    }

  private:
    void note(CohortSheet sheet, std::size_t row, CohortIssue issue) {
        notices_.push_back({sheet, row, issue});
    }

    // Keeps the first reason only and does not stop the work, so the notices of the remaining rows
    // and treatments are still gathered before build_twosex_cohorts decides whether to throw.
    void refuse(const std::string& reason) {
        if (refused_.empty()) refused_ = reason;
    }

    void add_individuals(TwoSexCohort& c, const std::vector<std::size_t>& rows) {
        const std::size_t id = *ind_.column_index("ID"), sex = *ind_.column_index("Sex"),
                          imm = *ind_.column_index("ImmatureDays"),
                          adult = *ind_.column_index("AdultDays");
        // IDs need to be unique only within a treatment. Without this reset, an ID of an earlier
        // treatment would resolve to a position in the wrong cohort.
        by_id_.clear();
        for (const std::size_t r : rows) {
            const auto& row = ind_.rows[r];
            TwoSexIndividual& i = c.individuals.emplace_back();
            i.row = r;
            i.id = trimmed_text(cell_at(row, id));
            i.D = day_count(cell_at(row, imm));
            i.A = day_count(cell_at(row, adult));
            // Sex matters only for those that reached adulthood. With no adult days the cell is
            // not read, no notice is given, and `adult` keeps its initial value.
            if (i.A > 0) {
                i.adult = sex_of(cell_at(row, sex));
                if (i.adult == AdultStage::unsexed)
                    note(CohortSheet::individuals, r,
                         trimmed_text(cell_at(row, sex)).empty() ? CohortIssue::adult_sex_empty
                                                                 : CohortIssue::sex_unrecognised);
            }
            // An individual without an ID still belongs to the cohort; it just cannot be matched
            // by stage, egg or consumption rows.
            if (i.id.empty()) continue;
            // emplace keeps the first holder of an ID. A later duplicate stays in the cohort as an
            // individual of its own, but rows naming that ID go to the first one.
            if (!by_id_.emplace(i.id, c.individuals.size() - 1).second)
                note(CohortSheet::individuals, r, CohortIssue::id_duplicate);
        }
    }

    // The pointer leads into c.individuals and is valid only while that vector does not grow;
    // add_eggs also turns it back into an index.
    const TwoSexIndividual* find(const TwoSexCohort& c, const std::string& id) const {
        const auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : &c.individuals[it->second];
    }

    // The stage rows of each individual as spells of the stages in `order` (first mention
    // first). A stage an individual has already gone through is left out: a copied row or a
    // way back would count as a second completion of that stage.
    void collect_stage_rows(const std::vector<StageRow>& rows,
                            const std::vector<std::string>& stage_id,
                            std::vector<std::vector<StageSpell>>& named,
                            std::vector<std::string>& order) {
        std::unordered_map<std::string, std::size_t> index_of;
        std::unordered_set<std::uint64_t> lived;  // individual << 32 | stage
        for (const StageRow& s : rows) {
            const auto it = stage_id[s.row].empty() ? by_id_.end() : by_id_.find(stage_id[s.row]);
            if (it == by_id_.end()) {
                note(CohortSheet::stages, s.row, CohortIssue::stages_unknown_id);
                continue;
            }
            // order.size() is read before the push below, so the stored index is the position the
            // new name takes in `order`. The key keeps the sheet's spelling even when the listed
            // name is changed, so later rows with that spelling find the same stage and the clash
            // is noted once.
            auto [at, added] = index_of.emplace(s.stage, order.size());
            if (added) {
                std::string name = s.stage;
                if (names_an_adult_stage(name)) {
                    note(CohortSheet::stages, s.row, CohortIssue::stages_name_clash);
                    // "Female" is listed as "Female (pre-adult)"; the suffix is added again while
                    // an earlier row already used the resulting name.
                    do name += " (pre-adult)";
                    while (index_of.count(name) > 0);
                }
                order.push_back(name);
            }
            const std::size_t k = it->second;
            // The individual fills the upper 32 bits and the stage the lower ones, so two
            // different pairs do not share a key: individual 1 with stage 2 gives 4294967298. A
            // repeat is caught even when other stages lie between the two rows.
            if (!lived.insert((static_cast<std::uint64_t>(k) << 32) | at->second).second) {
                note(CohortSheet::stages, s.row, CohortIssue::stages_repeated);
                continue;
            }
            named[k].push_back({at->second, s.days});
        }
    }

    // Every individual's pre-adult spells and the cohort's stage list: the pooled stage,
    // the named ones in order of first mention, the adult ones; only stages someone spends
    // a day in are listed, and spells of no day in an unlisted stage are dropped.
    void assign_stages(TwoSexCohort& c, const std::vector<std::vector<StageSpell>>& named,
                       const std::vector<std::string>& order) {
        // False both without stage rows and when none of them matched an individual; a missing
        // stage history is then not worth a notice.
        const bool mentioned = !order.empty();
        // The pooled stage first; a named stage of the same name is that stage.
        std::vector<std::string> names{kPooledStage};
        // Translates a position in `order` to one in `names`, where 0 is the pooled stage. If
        // `order` holds Egg, the pooled name and Larva, this becomes 1, 0, 2.
        std::vector<std::size_t> name_of(order.size(), 0);
        for (std::size_t s = 0; s < order.size(); ++s) {
            if (order[s] == kPooledStage) continue;
            name_of[s] = names.size();
            names.push_back(order[s]);
        }
        std::vector<bool> spent_in(names.size(), false);
        std::vector<std::vector<StageSpell>> spells(c.individuals.size());
        for (std::size_t k = 0; k < c.individuals.size(); ++k) {
            TwoSexIndividual& i = c.individuals[k];
            // Without stage rows, the whole pre-adult life is one spell in the pooled stage.
            if (named[k].empty()) {
                if (mentioned)
                    note(CohortSheet::individuals, i.row, CohortIssue::stages_missing_individual);
                spells[k].push_back({0, i.D});
            } else {
                std::int64_t total = 0;
                for (const StageSpell& spell : named[k]) {
                    spells[k].push_back({name_of[spell.stage], spell.days});
                    total = add_days(total, spell.days);
                }
                // On disagreement the stage rows win over ImmatureDays. Spells of 3 and 5 days
                // against a D of 9 give a notice and a D of 8, so that the spells add up to D, as
                // stage_at_age needs.
                if (total != i.D)
                    note(CohortSheet::individuals, i.row, CohortIssue::stages_sum_differs);
                i.D = total;
            }
            for (const auto& s : spells[k]) spent_in[s.stage] = spent_in[s.stage] || s.days > 0;
            // Checked after D may have been replaced, so it covers lives from either sheet. The
            // sum is clamped, so even the largest day counts cannot overflow here.
            if (add_days(i.D, i.A) > kMaxLifespan) {
                note(CohortSheet::individuals, i.row, CohortIssue::lifespan_too_long);
                refuse("Lifespans above " + std::to_string(kMaxLifespan) +
                       " days are not supported.");
            }
        }
        // Maps a position in `names` to one in c.stages, with SIZE_MAX for a stage that is not
        // listed. If nobody spends a day in the pooled stage but two named ones are lived in, the
        // map is SIZE_MAX, 0, 1.
        std::vector<std::size_t> listed(names.size(), SIZE_MAX);
        for (std::size_t s = 0; s < names.size(); ++s) {
            if (!spent_in[s]) continue;
            listed[s] = c.stages.size();
            c.stages.push_back({names[s], StageKind::preadult});
        }
        // A second pass is needed because a stage's final index is known only once all individuals
        // have been seen. A spell of 0 days is kept if someone else spends time in that stage.
        for (std::size_t k = 0; k < c.individuals.size(); ++k)
            for (const auto& s : spells[k])
                if (listed[s.stage] != SIZE_MAX)
                    c.individuals[k].preadult.push_back({listed[s.stage], s.days});
        const std::array<std::pair<AdultStage, TwoSexStage>, 3> adults{{
            {AdultStage::female, {"Female", StageKind::female}},
            {AdultStage::male, {"Male", StageKind::male}},
            {AdultStage::unsexed, {"Unsexed adult", StageKind::unsexed}},
        }};
        // Adult stages follow the pre-adult ones in a fixed order, female, male, unsexed, and only
        // those that occur are added. Code looking for one must therefore handle its absence.
        for (const auto& [adult, stage] : adults)
            if (std::any_of(c.individuals.begin(), c.individuals.end(),
                            [&](const auto& i) { return i.adult == adult; }))
                c.stages.push_back(stage);
    }

    // The first rule that applies decides, so a row gets one notice at most. The null test has to
    // come before the rules that read the female.
    std::optional<CohortIssue> egg_issue(const TwoSexIndividual* female, std::int64_t day,
                                         double eggs, bool id_empty) const {
        if (id_empty) return CohortIssue::egg_female_id_empty;
        if (!female) return CohortIssue::egg_female_unknown;
        if (female->adult == AdultStage::male) return CohortIssue::egg_of_male;
        if (female->adult == AdultStage::unsexed) return CohortIssue::egg_of_unsexed;
        if (female->adult == AdultStage::none) return CohortIssue::egg_of_preadult_death;
        // Adult days count from 1: with an A of 10, days 1 to 10 are accepted, and 0 and 11 are
        // not.
        if (day < 1 || day > female->A) return CohortIssue::egg_day_outside;
        // NaN passes both tests, since it is neither below 0 nor infinite; add_eggs deals with it.
        if (eggs < 0 || std::isinf(eggs)) return CohortIssue::egg_count_negative;
        return std::nullopt;
    }

    void add_eggs(TwoSexCohort& c, const std::vector<std::size_t>& rows) {
        const std::size_t female = *eggs_.column_index("FemaleID"),
                          day = *eggs_.column_index("AdultDay"),
                          count = *eggs_.column_index("Eggs");
        // Sums only the accepted rows of this treatment.
        double total = 0;
        bool too_many = false;
        for (const std::size_t r : rows) {
            const auto& row = eggs_.rows[r];
            const std::string id = trimmed_text(cell_at(row, female));
            const TwoSexIndividual* f = id.empty() ? nullptr : find(c, id);
            // A day of 3.7 counts as day 3, while 0.9 truncates to 0 and falls outside. The clamp
            // brings infinities and huge values into the range of a 64-bit integer before the
            // cast.
            const double adult_day = number_or_nan(cell_at(row, day));
            // A day that is not a number lies outside every female's adult life.
            const std::int64_t d =
                std::isnan(adult_day)
                    ? 0
                    : static_cast<std::int64_t>(std::trunc(std::clamp(adult_day, -1e15, 1e15)));
            const double eggs = number_or_nan(cell_at(row, count));
            if (const auto issue = egg_issue(f, d, eggs, id.empty())) {
                note(CohortSheet::eggs, r, *issue);
                ++c.egg_rows_left_out;
                continue;
            }
            // A row with a valid female and day but no egg number adds no record; it is neither
            // noted nor counted as left out.
            if (std::isnan(eggs)) continue;
            // A bootstrap sample may draw the female with the most eggs N times: the eggs of
            // the treatment times N must stay a number.
            total += eggs;
            // Dividing the limit, instead of multiplying the total, keeps the test itself from
            // overflowing. The cohort has at least one individual here, because the row matched a
            // female. The flag limits the notice to one per treatment, at the row that crossed the
            // limit.
            if (total > DBL_MAX / static_cast<double>(c.individuals.size()) && !too_many) {
                too_many = true;
                note(CohortSheet::eggs, r, CohortIssue::eggs_too_many);
                refuse("The eggs of " +
                       (c.label.empty() ? std::string("the treatment with an empty label")
                                        : "treatment " + c.label) +
                       " add up to more than an analysis can count.");
            }
            // The distance from the start of the vector is the female's index. Records refer to
            // individuals by index, so they stay valid when the cohort is copied or moved, as a
            // pointer would not.
            c.eggs.push_back({static_cast<std::size_t>(f - c.individuals.data()), d, eggs, r});
        }
    }

    const Table& ind_;
    const Table& eggs_;
    std::vector<CohortNotice>& notices_;
    std::string& refused_;
    // Trimmed ID to position in the individuals of the cohort being built. Empty IDs are not
    // entered.
    std::unordered_map<std::string, std::size_t> by_id_;
};

// The consumption rows into the cohorts they name, each row taken by the first rule that
// leaves it out, in the order the rules are tried.
void read_consumption(const Table& table, std::vector<TwoSexCohort>& cohorts,
                      std::vector<CohortNotice>& notices) {
    // The column lookups are dereferenced unchecked, so the caller must first have confirmed that
    // all the consumption columns exist.
    std::array<std::size_t, 4> col{};
    for (std::size_t c = 0; c < 4; ++c) col[c] = *table.column_index(consumption_columns()[c]);
    std::map<std::string, std::size_t> cohort_of;
    // One ID index per cohort. As in add_individuals, emplace lets the first holder of a duplicate
    // ID take the rows.
    std::vector<std::unordered_map<std::string, std::size_t>> id_of(cohorts.size());
    for (std::size_t k = 0; k < cohorts.size(); ++k) {
        cohort_of.emplace(cohorts[k].label, k);
        for (std::size_t i = 0; i < cohorts[k].individuals.size(); ++i)
            if (!cohorts[k].individuals[i].id.empty())
                id_of[k].emplace(cohorts[k].individuals[i].id, i);
    }
    // The pairs of individual and day already accepted, per cohort, which make a second row for
    // the same day a duplicate.
    std::vector<std::set<std::pair<std::size_t, std::int64_t>>> counted(cohorts.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        const auto note = [&](CohortIssue issue) {
            notices.push_back({CohortSheet::consumption, r, issue});
        };
        const auto found = cohort_of.find(trimmed_text(cell_at(row, col[0])));
        if (found == cohort_of.end()) {
            // There is no cohort to count this row against, so it gets a notice but enters no
            // left-out total.
            note(CohortIssue::consumption_treatment_without_individuals);
            continue;
        }
        TwoSexCohort& c = cohorts[found->second];
        const auto leave_out = [&](CohortIssue issue) {
            note(issue);
            ++c.consumption_rows_left_out;
        };
        const std::string id = trimmed_text(cell_at(row, col[1]));
        if (id.empty()) {
            leave_out(CohortIssue::consumption_id_empty);
            continue;
        }
        const auto& ids = id_of[found->second];
        const auto who = ids.find(id);
        if (who == ids.end()) {
            leave_out(CohortIssue::consumption_id_unknown);
            continue;
        }
        const TwoSexIndividual& ind = c.individuals[who->second];
        const double age = number_or_nan(cell_at(row, col[2]));
        if (!std::isfinite(age)) {
            leave_out(CohortIssue::consumption_age_missing);
            continue;
        }
        // Below 0 is outside even when it would truncate to age 0.
        if (age < 0 || std::trunc(age) > static_cast<double>(ind.D + ind.A - 1)) {
            leave_out(CohortIssue::consumption_age_outside);
            continue;
        }
        // Ages count from 0, so the last one is D + A - 1: with a D of 5 and an A of 10, 14.9 is
        // taken as day 14 and 15 is outside. The cast comes after the range test, which has
        // bounded the value.
        const auto day = static_cast<std::int64_t>(std::trunc(age));
        if (counted[found->second].contains({who->second, day})) {
            leave_out(CohortIssue::consumption_duplicate);
            continue;
        }
        // An amount that is no number (empty, a text, an error cell) is a day of 0.
        const double amount = number_or_nan(cell_at(row, col[3]));
        // NaN passes this test and is stored as 0 below.
        if (amount < 0 || std::isinf(amount)) {
            leave_out(CohortIssue::consumption_amount_negative);
            continue;
        }
        // The day is marked only once the amount has been accepted, so a row with a negative
        // amount does not turn a later valid row for that day into a duplicate.
        counted[found->second].insert({who->second, day});
        c.consumption.push_back({who->second, day, std::isnan(amount) ? 0.0 : amount, r});
    }
}

// Returns the number of stages when the kind is absent; callers must compare with it before using
// the result as an index.
std::size_t stage_of_kind(const TwoSexCohort& c, StageKind kind) {
    for (std::size_t j = 0; j < c.stages.size(); ++j)
        if (c.stages[j].kind == kind) return j;
    return c.stages.size();
}

// Notes on days of recorded stages without a row, and on treatments without any row.
void note_missing_consumption(const std::vector<TwoSexCohort>& cohorts,
                              std::vector<CohortNotice>& notices) {
    // Gathered over all treatments: a stage with records in one treatment is expected to have them
    // in the others too.
    const auto recorded = recorded_stages(cohorts);
    for (const auto& c : cohorts) {
        if (!c.has_consumption()) {
            // A treatment in which nobody lived a day has nothing to record and gets no notice.
            // Finding such a life also proves that front() below has an element.
            const bool lives = std::any_of(c.individuals.begin(), c.individuals.end(),
                                           [](const auto& i) { return i.D + i.A > 0; });
            if (lives)
                notices.push_back({CohortSheet::individuals, c.individuals.front().row,
                                   CohortIssue::consumption_treatment_missing});
            continue;
        }
        // However many days are missing, an individual gets one notice, placed on its row in the
        // individuals sheet.
        const auto missing = unrecorded_feeding_ages(c, recorded);
        for (std::size_t i = 0; i < missing.size(); ++i)
            if (!missing[i].empty())
                notices.push_back({CohortSheet::individuals, c.individuals[i].row,
                                   CohortIssue::consumption_days_missing});
    }
}

}  // namespace

// Walks the spells with a running end. After spells of 5 and 3 days, ages 0 to 4 lie in the first,
// 5 to 7 in the second, and from 8 on the adult stage is returned. The end of life is not checked,
// so the caller must pass an age the individual reached.
std::size_t stage_at_age(const TwoSexCohort& cohort, std::size_t i, std::int64_t age) {
    const TwoSexIndividual& ind = cohort.individuals[i];
    std::int64_t end = 0;
    for (const auto& spell : ind.preadult) {
        end += spell.days;
        if (age < end) return spell.stage;
    }
    // One that died before adulthood would fall to the unsexed kind, but its ages end with its
    // spells, so the loop has returned by then for any age it lived.
    const StageKind kind = ind.adult == AdultStage::female ? StageKind::female
                           : ind.adult == AdultStage::male ? StageKind::male
                                                           : StageKind::unsexed;
    return stage_of_kind(cohort, kind);
}

// Returns names rather than indices, because each cohort has its own stage list and the same index
// may mean different stages. The names come in order of first appearance, each once.
std::vector<std::string> recorded_stages(const std::vector<TwoSexCohort>& cohorts) {
    std::vector<std::string> names;
    for (const auto& c : cohorts)
        for (const auto& rec : c.consumption) {
            const std::size_t j = stage_at_age(c, rec.individual, rec.age);
            // The index equals the number of stages when no stage was found, so it is tested
            // before the name is read.
            if (j < c.stages.size() &&
                std::find(names.begin(), names.end(), c.stages[j].name) == names.end())
                names.push_back(c.stages[j].name);
        }
    return names;
}

// For each individual, the ages in ascending order that have no record although their stage is in
// `recorded`. The result has one list per individual in either case; without consumption all of
// them are empty.
std::vector<std::vector<std::int64_t>> unrecorded_feeding_ages(
    const TwoSexCohort& cohort, const std::vector<std::string>& recorded) {
    std::vector<std::vector<std::int64_t>> out(cohort.individuals.size());
    if (!cohort.has_consumption()) return out;
    std::vector<std::vector<bool>> fed(cohort.individuals.size());
    // One flag per day lived. read_consumption accepts only ages below D + A, so the records index
    // within these vectors; records from elsewhere must keep to the same range.
    for (std::size_t i = 0; i < fed.size(); ++i)
        fed[i].assign(static_cast<std::size_t>(cohort.individuals[i].D + cohort.individuals[i].A),
                      false);
    for (const auto& rec : cohort.consumption)
        fed[rec.individual][static_cast<std::size_t>(rec.age)] = true;
    // Worked out once per stage, so that the loop over every day of every life compares no names.
    std::vector<bool> stage_recorded(cohort.stages.size());
    for (std::size_t j = 0; j < cohort.stages.size(); ++j)
        stage_recorded[j] =
            std::find(recorded.begin(), recorded.end(), cohort.stages[j].name) != recorded.end();
    for (std::size_t i = 0; i < fed.size(); ++i)
        for (std::size_t x = 0; x < fed[i].size(); ++x) {
            const std::size_t j = stage_at_age(cohort, i, static_cast<std::int64_t>(x));
            // A day counts as missing only in a recorded stage. If only larvae have records,
            // unrecorded egg or adult days are not reported.
            if (!fed[i][x] && j < stage_recorded.size() && stage_recorded[j])
                out[i].push_back(static_cast<std::int64_t>(x));
        }
    return out;
}

// The keys are string literals, so the returned pointers stay valid. The switch has no default,
// which lets compilers warn when a new enumerator is not handled.
const char* cohort_issue_key(CohortIssue issue) {
    switch (issue) {
        case CohortIssue::egg_treatment_without_individuals:
            return "egg_treatment_without_individuals";
        case CohortIssue::egg_female_id_empty:
            return "egg_female_id_empty";
        case CohortIssue::egg_female_unknown:
            return "egg_female_unknown";
        case CohortIssue::egg_of_male:
            return "egg_of_male";
        case CohortIssue::egg_of_unsexed:
            return "egg_of_unsexed";
        case CohortIssue::egg_of_preadult_death:
            return "egg_of_preadult_death";
        case CohortIssue::egg_day_outside:
            return "egg_day_outside";
        case CohortIssue::egg_count_negative:
            return "egg_count_negative";
        case CohortIssue::id_duplicate:
            return "id_duplicate";
        case CohortIssue::sex_unrecognised:
            return "sex_unrecognised";
        case CohortIssue::adult_sex_empty:
            return "adult_sex_empty";
        case CohortIssue::stages_sum_differs:
            return "stages_sum_differs";
        case CohortIssue::stages_unknown_id:
            return "stages_unknown_id";
        case CohortIssue::stages_missing_individual:
            return "stages_missing_individual";
        case CohortIssue::stages_repeated:
            return "stages_repeated";
        case CohortIssue::stages_name_clash:
            return "stages_name_clash";
        case CohortIssue::lifespan_too_long:
            return "lifespan_too_long";
        case CohortIssue::eggs_too_many:
            return "eggs_too_many";
        case CohortIssue::consumption_treatment_without_individuals:
            return "consumption_treatment_without_individuals";
        case CohortIssue::consumption_id_empty:
            return "consumption_id_empty";
        case CohortIssue::consumption_id_unknown:
            return "consumption_id_unknown";
        case CohortIssue::consumption_age_missing:
            return "consumption_age_missing";
        case CohortIssue::consumption_age_outside:
            return "consumption_age_outside";
        case CohortIssue::consumption_duplicate:
            return "consumption_duplicate";
        case CohortIssue::consumption_amount_negative:
            return "consumption_amount_negative";
        case CohortIssue::consumption_days_missing:
            return "consumption_days_missing";
        case CohortIssue::consumption_treatment_missing:
            return "consumption_treatment_missing";
    }
    // Reached only by a value that matches none of the cases.
    return "";
}

// Builds a cohort per treatment first, then places the consumption rows, and orders the notices
// last. Problems in single rows become notices; a refusal is thrown only at the end, or returned
// in `refused` when keep_refused is set.
TwoSexCohorts build_twosex_cohorts(const Table& df_ind, const Table& df_eggs,
                                   const Table* df_stages, const Table* df_consumption,
                                   bool keep_refused) {
    const auto [ind, eggs] = standardize_columns(df_ind, df_eggs);
    if (ind.rows.empty()) throw Error("Individuals sheet has no data rows.");
    const auto groups = rows_by_treatment(ind, eggs);
    const auto stage_rows = stage_rows_by_label(df_stages);
    const auto stage_id = stage_ids(df_stages, stage_rows);

    TwoSexCohorts out;
    out.stages_sheet_used = has_stage_columns(df_stages);
    // The builder writes straight into the members of `out`, so `out` must stay in place while it
    // is in use.
    CohortBuilder builder(ind, eggs, out.notices, out.refused);
    // Marks the egg rows that some treatment claimed; those left over name a treatment without
    // individuals and are noted below.
    std::vector<bool> egg_taken(eggs.rows.size(), false);
    for (const auto& rows : groups) {
        const auto s = stage_rows.find(rows.label);
        // A treatment without stage rows passes null, which puts each of its individuals in the
        // pooled stage for its whole pre-adult life.
        out.cohorts.push_back(
            builder.build(rows, s == stage_rows.end() ? nullptr : &s->second, stage_id));
        for (const std::size_t r : rows.eggs) egg_taken[r] = true;
    }
    for (std::size_t r = 0; r < eggs.rows.size(); ++r)
        if (!egg_taken[r])
            out.notices.push_back(
                {CohortSheet::eggs, r, CohortIssue::egg_treatment_without_individuals});
    // The builder saw only stage rows whose label matches a treatment, so the rows of other labels
    // are noted here.
    for (const auto& [label, rows] : stage_rows)
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const TreatmentRows& g) { return g.label == label; }))
            for (const StageRow& s : rows)
                out.notices.push_back({CohortSheet::stages, s.row, CohortIssue::stages_unknown_id});
    out.consumption_sheet_used = has_columns(df_consumption, consumption_columns());
    if (out.consumption_sheet_used) {
        // Set for every cohort once the sheet is usable, even if none of its rows end up there;
        // consumption_recorded below tells which cohorts have accepted rows.
        for (auto& c : out.cohorts) c.consumption_analysed = true;
        out.consumption_rows = df_consumption->rows.size();
        // Must follow the building of all cohorts: a row may name any of them, and the range of
        // ages depends on the D that assign_stages settled.
        read_consumption(*df_consumption, out.cohorts, out.notices);
        for (auto& c : out.cohorts) c.consumption_recorded = !c.consumption.empty();
        // Feeding days are looked up age by age: not over a life no table is made of.
        if (out.refused.empty()) note_missing_consumption(out.cohorts, out.notices);
    }
    // Notices were added treatment by treatment and check by check; this puts them in sheet and
    // row order. The sort is stable, so several notices on one row keep the order in which they
    // were raised.
    std::stable_sort(out.notices.begin(), out.notices.end(),
                     [](const CohortNotice& a, const CohortNotice& b) {
                         return a.sheet != b.sheet ? a.sheet < b.sheet : a.row < b.row;
                     });
    // With keep_refused the caller receives the cohorts and notices along with the reason, and
    // must test `refused` itself.
    if (!out.refused.empty() && !keep_refused) throw Error(out.refused);
    return out;
}

// Each draw is an index into cohort.individuals and must be below its size; draws may repeat.
TwoSexCohort resample_cohort(const TwoSexCohort& cohort, const std::vector<std::uint32_t>& draws) {
    // Grouping the eggs by female first avoids scanning all eggs for each draw. The pointers refer
    // to the source cohort, which does not change here.
    std::vector<std::vector<const TwoSexEgg*>> eggs_of(cohort.individuals.size());
    for (const auto& e : cohort.eggs) eggs_of[e.individual].push_back(&e);
    std::vector<std::vector<const ConsumptionRecord*>> eaten_by(cohort.individuals.size());
    for (const auto& rec : cohort.consumption) eaten_by[rec.individual].push_back(&rec);
    TwoSexCohort out;
    out.label = cohort.label;
    // The full stage list is kept even if nobody drawn lived in some stage, because the copied
    // spells hold indices into it.
    out.stages = cohort.stages;
    out.consumption_analysed = cohort.consumption_analysed;
    out.consumption_recorded = cohort.consumption_recorded;
    for (const std::uint32_t d : draws) {
        // A repeated draw becomes a separate individual with its own records: draws 2, 0, 2 give
        // three individuals, and the eggs of source individual 2 appear under both 0 and 2.
        out.individuals.push_back(cohort.individuals[d]);
        for (const TwoSexEgg* e : eggs_of[d]) {
            TwoSexEgg copy = *e;
            // The record must point to the new position, just added at the end, instead of the one
            // in the source cohort.
            copy.individual = out.individuals.size() - 1;
            out.eggs.push_back(copy);
        }
        for (const ConsumptionRecord* rec : eaten_by[d]) {
            ConsumptionRecord copy = *rec;
            copy.individual = out.individuals.size() - 1;
            out.consumption.push_back(copy);
        }
    }
    return out;
}

// Returns the number of stages when the cohort has no such adult stage. Any value other than
// female or male, including none, looks for the unsexed stage.
std::size_t adult_stage_index(const TwoSexCohort& c, AdultStage adult) {
    const StageKind kind = adult == AdultStage::female ? StageKind::female
                           : adult == AdultStage::male ? StageKind::male
                                                       : StageKind::unsexed;
    for (std::size_t j = 0; j < c.stages.size(); ++j)
        if (c.stages[j].kind == kind) return j;
    return c.stages.size();
}

}  // namespace lifetable_core
