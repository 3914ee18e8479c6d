// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/data_check.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

#include "core/error.h"
#include "core/twosex_cohort.h"
#include "workbook/cell_parse.h"
#include "workbook/records.h"

namespace workbook {
namespace {

using lifetable_core::CohortIssue;
using lifetable_core::CohortSheet;
using lifetable_core::TwoSexCohorts;
using lifetable_core::TwoSexIndividual;

// Every kind, in the order a row lists them (the egg kinds in the order they are tried), with
// the column a finding of the kind sits in when the kind fixes it.
struct KindInfo {
    // Text compared by content in rank_of; the keys that come from
    // lifetable_core::cohort_issue_key must match these letter for letter.
    const char* key;
    const char* column;
};
// The position in this table is the rank: run() sorts by it within a spreadsheet row and
// kind_order() hands it out, so moving a line reorders the findings. For a row with a negative day
// count and an unknown sex, days_negative (3) comes before sex_unrecognised (5).
constexpr KindInfo kKinds[] = {
    {"treatment_empty", "Treatment"},
    {"id_duplicate", "ID"},
    {"days_missing", ""},
    {"days_negative", ""},
    {"days_fractional", ""},
    {"sex_unrecognised", "Sex"},
    {"adult_sex_empty", "Sex"},
    {"formula_without_value", ""},
    {"egg_treatment_without_individuals", "Treatment"},
    {"egg_female_id_empty", "FemaleID"},
    {"egg_female_unknown", "FemaleID"},
    {"egg_of_male", "FemaleID"},
    {"egg_of_unsexed", "FemaleID"},
    {"egg_of_preadult_death", "FemaleID"},
    {"egg_day_outside", "AdultDay"},
    {"egg_count_negative", "Eggs"},
    {"egg_count_fractional", "Eggs"},
    {"stages_sum_differs", "ImmatureDays"},
    {"stages_unknown_id", "ID"},
    {"stages_missing_individual", "ID"},
    {"stages_repeated", "Stage"},
    {"stages_name_clash", "Stage"},
    {"stages_sheet_ignored", ""},
    {"consumption_treatment_without_individuals", "Treatment"},
    {"consumption_id_empty", "ID"},
    {"consumption_id_unknown", "ID"},
    {"consumption_age_missing", "Age"},
    {"consumption_age_outside", "Age"},
    {"consumption_duplicate", "Age"},
    {"consumption_amount_negative", "Amount"},
    {"consumption_amount_unreadable", "Amount"},
    {"consumption_age_fractional", "Age"},
    {"consumption_days_missing", "ID"},
    {"consumption_treatment_missing", "Treatment"},
    {"consumption_sheet_ignored", ""},
    {"lifespan_too_long", "AdultDays"},
    {"eggs_too_many", "Eggs"},
};

// Walks the table from the top and returns the first match. A key that is not listed gets the
// table size, one past the last rank, so it sorts behind the listed kinds of the same row.
std::size_t rank_of(std::string_view key) {
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (key == kKinds[i].key) return i;
    return std::size(kKinds);
}

// The key must be listed in kKinds, because the rank is used directly as an index. A new cohort
// issue therefore needs its line in the table before its finding can be made.
const char* column_of(std::string_view key) {
    return kKinds[rank_of(key)].column;
}

// Trimming makes a cell of blanks count as empty and lets " A1 " and "A1" give the same text.
// Labels and IDs go through here before named() looks them up, so both sides of that lookup depend
// on the same trimmed form.
std::string text_of(const CellValue& value) {
    return trim_text(lifetable_core::cell_text(value));
}

// Worded for the middle of a sentence. Messages that start with the treatment build their own
// capitalised form instead.
std::string treatment_name(const std::string& label) {
    return label.empty() ? "the treatment with an empty label" : "treatment " + label;
}

// One of the three sheets as the check walks it: its table, where its rows came from and the
// texts its number columns could not read.
class SheetView {
  public:
    // Keeps references to the table and the origin, so both must outlive the view. The unread
    // texts are indexed by table row and table column, not by spreadsheet row, because as_read()
    // looks them up with table positions.
    SheetView(int order, const char* name, const Table& table, const SheetOrigin& origin)
        : order_(order), name_(name), table_(table), origin_(origin) {
        for (const auto& cell : origin.unread_numbers)
            unread_[{cell.row, cell.table_column}] = cell.text;
    }

    int order() const { return order_; }
    const char* name() const { return name_; }
    const Table& table() const { return table_; }
    const SheetOrigin& origin() const { return origin_; }
    std::size_t rows() const { return table_.rows.size(); }

    // Turns a table row index into the row number the user sees. Where the origin recorded the
    // source row, that number is used; otherwise rows are counted on from the header, so table row
    // 0 under header row 1 is spreadsheet row 2.
    int spreadsheet_row(std::size_t row) const {
        if (row < origin_.source_rows.size()) return origin_.source_rows[row];
        return origin_.header_row + 1 + static_cast<int>(row);
    }

    // The column must exist in the table, since the lookup result is dereferenced unchecked.
    // Callers that may name an absent column use add(), which looks it up as an optional.
    std::size_t column(const std::string& name) const { return *table_.column_index(name); }

    // The cell as read: a number column's missing number is its unread text, or empty.
    CellValue as_read(std::size_t row, const std::string& column_name) const {
        const std::size_t col = column(column_name);
        const auto& cells = table_.rows[row];
        // A row may hold fewer cells than the table has columns; the cells beyond its end read as
        // empty.
        const CellValue cell = col < cells.size() ? cells[col] : CellValue{};
        // The table marks a missing number by NaN. It is replaced here by what the user typed,
        // such as "abc", or by an empty cell, so a double returned from this method is never NaN
        // and the callers compare it without testing for that.
        if (const double* d = std::get_if<double>(&cell); d && std::isnan(*d)) {
            const auto found = unread_.find({row, static_cast<int>(col)});
            return found == unread_.end() ? CellValue{} : CellValue(found->second);
        }
        return cell;
    }

    std::string label(std::size_t row) const { return text_of(as_read(row, "Treatment")); }

  private:
    int order_;
    const char* name_;
    const Table& table_;
    const SheetOrigin& origin_;
    std::map<std::pair<std::size_t, int>, std::string> unread_;
};

// A finding with the sort keys that it does not carry itself. The spreadsheet row, the remaining
// key, is read from the finding.
struct Entry {
    int sheet = 0;
    std::size_t rank = 0;
    int column = 0;
    Finding finding;
};

// These stand in for an absent optional sheet. They live at namespace scope because SheetView
// stores references, which would dangle if they were bound to temporaries.
const Table kNoTable;
const SheetOrigin kNoOrigin;

// Serves one run: the checks append to entries_, and run() sorts them and moves the findings out.
// Two of the maps hold pointers into cohorts_, so cohorts_ must not be changed or replaced once
// index_individuals() has filled them, and a copied Checker would still point into the original.
class Checker {
  public:
    // Both required tables are dereferenced here, so the caller must have made sure they are
    // present, as data_check() does. The numbers 0 to 3 set the order of the sheets in the result.
    Checker(const LoadResult& loaded)
        : ind_(0, "individuals", *loaded.df_ind, loaded.ind_origin),
          eggs_(1, "eggs", *loaded.df_eggs, loaded.eggs_origin),
          stages_(2, "stages", loaded.stages ? loaded.stages->table : kNoTable,
                  loaded.stages ? loaded.stages->origin : kNoOrigin),
          consumption_(3, "consumption", loaded.consumption ? loaded.consumption->table : kNoTable,
                       loaded.consumption ? loaded.consumption->origin : kNoOrigin) {}

    // The checks may add findings in whatever order suits them, because the sort at the end
    // decides the final one. The views of absent optional sheets have no rows, but their own
    // checks are still skipped.
    std::vector<Finding> run(const LoadResult& loaded) {
        check_individual_cells();
        check_cohorts(loaded);
        check_formulas(ind_);
        check_formulas(eggs_);
        if (loaded.stages) {
            check_formulas(stages_);
            check_stages_sheet(*loaded.stages);
        }
        if (loaded.consumption) {
            check_formulas(consumption_);
            check_consumption_sheet(*loaded.consumption);
        }
        // Order is sheet, spreadsheet row, rank, then column position. If both day columns of one
        // row are negative, sheet, row and rank are equal and the column further left comes first.
        // Findings equal in all four keys keep the order in which they were added, which is why
        // the sort is stable.
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return std::tuple(a.sheet, a.finding.row, a.rank, a.column) <
                   std::tuple(b.sheet, b.finding.row, b.rank, b.column);
        });
        std::vector<Finding> out;
        out.reserve(entries_.size());
        for (auto& e : entries_) out.push_back(std::move(e.finding));
        return out;
    }

  private:
    // Takes a spreadsheet row and a value chosen by the caller, so it also serves findings that
    // have no table row, or whose column is not in the table.
    void add(const SheetView& sheet, int row, const char* kind, const std::string& column,
             CellValue value, std::string message) {
        const auto cols = sheet.table().column_index(column);
        Finding f;
        // A view is needed for the comparisons below: comparing the bare pointer with a literal
        // would compare addresses, not text.
        const std::string_view key = kind;
        // Notes are limited to these four kinds; a kind added to kKinds becomes a warning unless
        // it is named here as well.
        f.severity = key == "days_fractional" || key == "egg_count_fractional" ||
                             key == "consumption_age_fractional" ||
                             key == "consumption_days_missing"
                         ? Severity::note
                         : Severity::warning;
        f.kind = kind;
        f.sheet = sheet.name();
        f.row = row;
        f.column = column;
        f.value = std::move(value);
        f.message = std::move(message);
        // A column that the table does not have gets position 99, so its finding follows those in
        // the table's own columns when the row and rank are the same.
        entries_.push_back(
            {sheet.order(), rank_of(key), cols ? static_cast<int>(*cols) : 99, std::move(f)});
    }

    // The row is a table index and is converted here, so callers must not pass a spreadsheet row.
    // The column must exist, because the finding also carries the cell as it was read.
    void add_at(const SheetView& sheet, std::size_t row, const char* kind,
                const std::string& column, std::string message) {
        add(sheet, sheet.spreadsheet_row(row), kind, column, sheet.as_read(row, column),
            std::move(message));
    }

    // Looks at single cells only and needs no cohorts, so these findings are made even when
    // building the cohorts throws.
    void check_individual_cells() {
        for (std::size_t r = 0; r < ind_.rows(); ++r) {
            if (ind_.label(r).empty())
                add_at(ind_, r, "treatment_empty", "Treatment",
                       "Treatment is empty, so this row forms a treatment with an empty label "
                       "(a stray note below the data?).");
            check_days(r, "ImmatureDays");
            check_days(r, "AdultDays");
        }
        for (std::size_t r = 0; r < eggs_.rows(); ++r) {
            if (eggs_.label(r).empty())
                add_at(eggs_, r, "treatment_empty", "Treatment",
                       "Treatment is empty, so this egg row belongs to the treatment with an "
                       "empty label.");
        }
    }

    // Sorts a day count into number, text or empty by what as_read() returns. The sign is tested
    // before the fraction: -0.5 is reported only as negative, while 3.7 is reported as counted as
    // 3.
    void check_days(std::size_t r, const std::string& column) {
        const CellValue value = ind_.as_read(r, column);
        if (const double* d = std::get_if<double>(&value)) {
            const std::string shown = lifetable_core::cell_text(value);
            if (*d < 0)
                add_at(ind_, r, "days_negative", column,
                       column + " " + shown + " is negative, so it is taken as 0 days.");
            else if (std::isfinite(*d) && *d != std::trunc(*d))
                add_at(ind_, r, "days_fractional", column,
                       column + " " + shown + " is not a whole number, so it is counted as " +
                           lifetable_core::cell_text(std::trunc(*d)) + " days.");
            return;
        }
        const std::string text = text_of(value);
        // Text that is no number is reported in both day columns, but an empty cell only in
        // ImmatureDays; an empty AdultDays cell passes without a finding.
        if (!text.empty())
            add_at(ind_, r, "days_missing", column,
                   column + " \"" + text + "\" is not a number, so it is taken as 0 days.");
        else if (column == "ImmatureDays")
            add_at(ind_, r, "days_missing", column,
                   "ImmatureDays is empty, so it is taken as 0 days.");
    }

    // The recorded row is already a spreadsheet row, so it goes to add() unconverted. A negative
    // table_column means the cell lies outside the table's columns, and the finding then names the
    // spreadsheet column instead of a header.
    void check_formulas(const SheetView& sheet) {
        for (const FormulaCell& cell : sheet.origin().formulas_without_value) {
            const std::string column =
                cell.table_column >= 0
                    ? sheet.table().columns[static_cast<std::size_t>(cell.table_column)]
                    : column_name(cell.column);
            add(sheet, cell.row, "formula_without_value", column, CellValue{},
                "Cell " + column_name(cell.column) + std::to_string(cell.row) +
                    " holds a formula without a stored result, so it reads as empty (the "
                    "program that wrote the workbook does not compute formulas).");
        }
    }

    // Findings about the sheet as a whole are put on row 1. They go through add(), since add_at()
    // would look up the very column that is missing. Each missing column gives a finding of its
    // own.
    void check_stages_sheet(const StagesSheet& stages) {
        for (const std::string& column : stages.missing_columns)
            add(stages_, 1, "stages_sheet_ignored", column, CellValue{},
                "The stages sheet has no " + column +
                    " column, so the whole sheet is ignored and every individual spends its "
                    "ImmatureDays in one pre-adult stage.");
        if (stages.error)
            add(stages_, 1, "stages_sheet_ignored", "", CellValue{},
                "The stages sheet cannot be read (" + *stages.error +
                    "), so the whole sheet is ignored.");
    }

    void check_consumption_sheet(const OptionalSheet& sheet) {
        for (const std::string& column : sheet.missing_columns)
            add(consumption_, 1, "consumption_sheet_ignored", column, CellValue{},
                "The consumption sheet has no " + column +
                    " column, so the whole sheet is ignored and no consumption is computed.");
        if (sheet.error)
            add(consumption_, 1, "consumption_sheet_ignored", "", CellValue{},
                "The consumption sheet cannot be read (" + *sheet.error +
                    "), so the whole sheet is ignored.");
        // The loop below reads the Treatment column through label(), which requires that column to
        // exist, so an ignored sheet must not reach it.
        if (sheet.ignored()) return;
        for (std::size_t r = 0; r < consumption_.rows(); ++r)
            if (consumption_.label(r).empty())
                add_at(consumption_, r, "treatment_empty", "Treatment",
                       "Treatment is empty, so this consumption row belongs to the treatment "
                       "with an empty label.");
    }

    // Lets the core build the cohorts and turns its notices into findings, then looks for what the
    // notices leave unsaid: unreadable amounts, fractional ages and fractional egg counts in rows
    // that still count.
    void check_cohorts(const LoadResult& loaded) {
        // An ignored optional sheet is passed on as null, the same as an absent one, so its rows
        // neither enter the cohorts nor get findings here.
        const Table* stage_table =
            loaded.stages && !loaded.stages->ignored() ? &loaded.stages->table : nullptr;
        const Table* consumption_table = loaded.consumption && !loaded.consumption->ignored()
                                             ? &loaded.consumption->table
                                             : nullptr;
        // Without individuals no egg, stage or consumption row can belong to anybody, so each gets
        // its finding directly and the cohorts are not built.
        if (ind_.rows() == 0) {
            for (std::size_t r = 0; r < eggs_.rows(); ++r)
                egg_finding(r, CohortIssue::egg_treatment_without_individuals);
            if (stage_table)
                for (std::size_t r = 0; r < stages_.rows(); ++r)
                    add_at(stages_, r, "stages_unknown_id", "ID", stage_id_message(r));
            if (consumption_table)
                for (std::size_t r = 0; r < consumption_.rows(); ++r)
                    consumption_finding(r, CohortIssue::consumption_treatment_without_individuals);
            return;
        }
        try {
            // What the analyses refuse is reported as findings of its own, beside the rest.
            cohorts_ = lifetable_core::build_twosex_cohorts(ind_.table(), eggs_.table(),
                                                            stage_table, consumption_table, true);
        } catch (const lifetable_core::Error&) {
            // Tables that do not standardize fail the load itself, not the check.
            return;
        }
        // Must run before the notices are handled: the messages look up the first holder of an ID,
        // stage sums, life spans and unfed ages in the maps filled here.
        index_individuals();
        // Marks the consumption rows that already have a notice. The pass after the loop skips
        // them, so a row that is left out is not also described as counted.
        std::vector<bool> eaten_noted(consumption_.rows(), false);
        std::vector<bool> egg_noted(eggs_.rows(), false);
        for (const auto& notice : cohorts_.notices) {
            switch (notice.sheet) {
                case CohortSheet::individuals:
                    individual_finding(notice.row, notice.issue);
                    break;
                case CohortSheet::eggs:
                    // Each egg issue but eggs_too_many leaves its row out, and a fraction in such
                    // a row no longer matters. The row that takes the total over the limit is not
                    // left out, so its fractional count is still reported.
                    egg_noted[notice.row] = notice.issue != CohortIssue::eggs_too_many;
                    egg_finding(notice.row, notice.issue);
                    break;
                case CohortSheet::stages:
                    stage_finding(notice.row, notice.issue);
                    break;
                case CohortSheet::consumption:
                    eaten_noted[notice.row] = true;
                    consumption_finding(notice.row, notice.issue);
                    break;
            }
        }
        if (consumption_table)
            for (std::size_t r = 0; r < consumption_.rows(); ++r)
                if (!eaten_noted[r]) counted_consumption_finding(r);
        for (std::size_t r = 0; r < eggs_.rows(); ++r) {
            if (egg_noted[r]) continue;
            const CellValue eggs = eggs_.as_read(r, "Eggs");
            // An infinite count equals its own truncation and gives no finding here; 2.5 differs
            // from 2 and does.
            if (const double* d = std::get_if<double>(&eggs); d && *d != std::trunc(*d))
                add_at(eggs_, r, "egg_count_fractional", "Eggs",
                       "Eggs " + lifetable_core::cell_text(eggs) +
                           " is not a whole number; it is counted as it is.");
        }
    }

    // Stores pointers to the individuals inside cohorts_, which stay valid only as long as its
    // vectors are left alone.
    void index_individuals() {
        // The recorded stages are gathered over all cohorts together, so feeding recorded in one
        // treatment also sets which stages are expected in the others.
        const auto recorded = cohorts_.consumption_sheet_used
                                  ? lifetable_core::recorded_stages(cohorts_.cohorts)
                                  : std::vector<std::string>{};
        for (const auto& c : cohorts_.cohorts) {
            for (const auto& i : c.individuals) {
                individual_at_[i.row] = &i;
                // emplace leaves an existing entry alone, so a repeated ID within a treatment
                // keeps pointing to its first individual. The id_duplicate message relies on that
                // when it names the earlier row.
                first_with_id_.emplace(std::pair(c.label, i.id), &i);
            }
            if (!c.has_consumption()) continue;
            // The result runs parallel to c.individuals: entry i lists the ages of individual i,
            // and is filed under that individual's table row. Individuals with nothing missing get
            // no entry.
            auto missing = lifetable_core::unrecorded_feeding_ages(c, recorded);
            for (std::size_t i = 0; i < missing.size(); ++i)
                if (!missing[i].empty()) unfed_ages_[c.individuals[i].row] = std::move(missing[i]);
        }
    }

    // "4-6, 9": runs of consecutive ages joined.
    static std::string age_list(const std::vector<std::int64_t>& ages) {
        std::string out;
        for (std::size_t k = 0; k < ages.size();) {
            // Stretches end over the run that starts at k, which needs ascending ages. For 4, 5,
            // 6, 9 the first pass ends at index 2 and writes "4-6"; the next starts at index 3 and
            // writes "9" alone, since end equals k.
            std::size_t end = k;
            while (end + 1 < ages.size() && ages[end + 1] == ages[end] + 1) ++end;
            if (!out.empty()) out += ", ";
            out += std::to_string(ages[k]);
            if (end > k) out += "-" + std::to_string(ages[end]);
            k = end + 1;
        }
        return out;
    }

    // Words one consumption notice. Each issue handled here means that the row does not count,
    // hence the shared ending.
    void consumption_finding(std::size_t r, CohortIssue issue) {
        const std::string label = consumption_.label(r);
        const std::string id = text_of(consumption_.as_read(r, "ID"));
        const std::string age = text_of(consumption_.as_read(r, "Age"));
        const std::string left_out = ", so this consumption row is left out.";
        std::string message;
        switch (issue) {
            case CohortIssue::consumption_treatment_without_individuals:
                message = (label.empty() ? std::string("The treatment with an empty label")
                                         : "Treatment " + label) +
                          " has no individuals" + left_out;
                break;
            case CohortIssue::consumption_id_empty:
                message = "ID is empty" + left_out;
                break;
            case CohortIssue::consumption_id_unknown:
                message =
                    "ID " + id + " names no individual of " + treatment_name(label) + left_out;
                break;
            case CohortIssue::consumption_age_missing:
                message = age.empty() ? "Age is empty" + left_out
                                      : "Age \"" + age + "\" is not a number" + left_out;
                break;
            case CohortIssue::consumption_age_outside: {
                const TwoSexIndividual* who = named(label, id);
                // Ages count from 0, so the last one is a day less than the sum: D 10 and A 5 give
                // ages 0 to 14. With both 0 the result is -1, which selects the wording for a life
                // without a day.
                const std::int64_t last = who ? who->D + who->A - 1 : -1;
                message = "Age " + age + " is not within the life of ID " + id +
                          (last >= 0 ? " (ages 0 to " + std::to_string(last) + ")"
                                     : std::string(" (it lived no day)")) +
                          left_out;
                break;
            }
            case CohortIssue::consumption_duplicate: {
                // The rows collide on the day the Age is taken as (3.7 is day 3): name that day,
                // as the earlier row may have been written as 3.
                const CellValue cell = consumption_.as_read(r, "Age");
                const double* x = std::get_if<double>(&cell);
                // For Age 3.7 the day differs from the typed text, so the message adds that 3.7 is
                // day 3; where the two texts agree, the bracket is dropped.
                const std::string day = x ? text_of(CellValue{std::trunc(*x)}) : age;
                message = "ID " + id + " already has a consumption row for age " + day + " above" +
                          (day == age ? std::string() : " (Age " + age + " is day " + day + ")") +
                          left_out;
                break;
            }
            // Takes the amount issues. An amount that is not a number arrives from as_read() as
            // text or empty, so the pointer is null and the second wording applies. A new
            // consumption issue needs its own case, or it would be described as a bad Amount.
            default: {
                const CellValue amount = consumption_.as_read(r, "Amount");
                const double* d = std::get_if<double>(&amount);
                message = d && *d < 0 ? "Amount " + lifetable_core::cell_text(amount) +
                                            " is negative" + left_out
                                      : "Amount is not a finite number" + left_out;
                break;
            }
        }
        // The key picks both the kind and, through kKinds, the column. That column must be a real
        // one of this sheet, because add_at() reads the cell in it.
        const char* kind = lifetable_core::cohort_issue_key(issue);
        add_at(consumption_, r, kind, column_of(kind), std::move(message));
    }

    // A row that counts: only what it holds that is read otherwise than it reads.
    void counted_consumption_finding(std::size_t r) {
        const std::string amount = text_of(consumption_.as_read(r, "Amount"));
        // Taken from the table rather than through as_read(), because a plain number is wanted
        // here; a NaN then fails the isfinite test below and gives no finding.
        const double age =
            lifetable_core::number_or_nan(consumption_.table().rows[r][consumption_.column("Age")]);
        if (!amount.empty() && lifetable_core::is_text(consumption_.as_read(r, "Amount")))
            add_at(consumption_, r, "consumption_amount_unreadable", "Amount",
                   "Amount \"" + amount + "\" is not a number, so this day counts as 0.");
        else if (std::isfinite(age) && age != std::trunc(age))
            add_at(consumption_, r, "consumption_age_fractional", "Age",
                   "Age " + lifetable_core::cell_text(age) +
                       " is not a whole number, so it is counted as age " +
                       lifetable_core::cell_text(std::trunc(age)) + ".");
    }

    // Looks up by table row, so it finds the individual of exactly this row even when its ID is
    // repeated. Null when the row has none.
    const TwoSexIndividual* individual_at(std::size_t row) const {
        const auto found = individual_at_.find(row);
        return found == individual_at_.end() ? nullptr : found->second;
    }

    // Looks up by treatment label and ID together, since the same ID may occur in several
    // treatments. A repeated ID gives its first holder, an unknown one null.
    const TwoSexIndividual* named(const std::string& label, const std::string& id) const {
        const auto found = first_with_id_.find({label, id});
        return found == first_with_id_.end() ? nullptr : found->second;
    }

    void individual_finding(std::size_t r, CohortIssue issue) {
        const std::string label = ind_.label(r);
        const std::string id = text_of(ind_.as_read(r, "ID"));
        const TwoSexIndividual* self = individual_at(r);
        std::string message;
        switch (issue) {
            case CohortIssue::id_duplicate: {
                // The notice sits on the later row while named() returns the first holder, whose
                // table row is converted so that the message shows the number seen in the
                // spreadsheet.
                const TwoSexIndividual* first = named(label, id);
                message = "ID " + id + " is already used in " + treatment_name(label) +
                          (first ? " by row " + std::to_string(ind_.spreadsheet_row(first->row))
                                 : std::string()) +
                          ", so egg and stage rows naming it go to that individual.";
                break;
            }
            case CohortIssue::sex_unrecognised:
                // The two escaped bytes in the text are the UTF-8 form of the letter ê. The second
                // escape ends properly because the m after it is not a hexadecimal digit; a letter
                // from a to f there would be read as part of it.
                message = "Sex \"" + text_of(ind_.as_read(r, "Sex")) +
                          "\" is not one of F, female, f\xC3\xAAmea, femea, M, male, macho, so "
                          "this adult is taken as unsexed: it lives but lays no egg.";
                break;
            case CohortIssue::adult_sex_empty:
                message =
                    "This adult has an empty Sex, so it is taken as unsexed: it lives but "
                    "lays no egg.";
                break;
            case CohortIssue::consumption_days_missing: {
                // For unfed ages 4, 5, 6 and 9 the message counts 4 days and lists "ages 4-6, 9".
                // A single age switches the three word choices to the singular.
                const auto found = unfed_ages_.find(r);
                const auto ages =
                    found == unfed_ages_.end() ? std::vector<std::int64_t>{} : found->second;
                message = "ID " + id + " of " + treatment_name(label) +
                          " has no consumption row on " + std::to_string(ages.size()) +
                          (ages.size() == 1 ? " day" : " days") +
                          " of stages whose feeding was recorded (" +
                          (ages.size() == 1 ? "age " : "ages ") + age_list(ages) +
                          (ages.size() == 1 ? "), so it counts as 0." : "), so they count as 0.");
                break;
            }
            case CohortIssue::consumption_treatment_missing:
                message = (label.empty() ? std::string("The treatment with an empty label")
                                         : "Treatment " + label) +
                          " has no counted row in the consumption sheet, so its consumption is "
                          "undefined (enter rows of 0 for individuals that ate nothing).";
                break;
            case CohortIssue::stages_sum_differs: {
                const CellValue imm = ind_.as_read(r, "ImmatureDays");
                // The sum comes from the built individual, not from adding up the stage rows
                // again. Above kMaxLifespan only "more than" the limit is shown instead of the
                // number.
                const std::int64_t sum = self ? self->D : 0;
                message = "The stage days of ID " + id + " add up to " +
                          (sum > lifetable_core::kMaxLifespan
                               ? "more than " + std::to_string(lifetable_core::kMaxLifespan)
                               : std::to_string(sum)) +
                          ", not to its ImmatureDays " +
                          (lifetable_core::is_empty(imm) ? std::string("(empty)")
                                                         : lifetable_core::cell_text(imm)) +
                          "; the stage days are used.";
                break;
            }
            case CohortIssue::lifespan_too_long:
                message = "ID " + (id.empty() ? std::string("(empty)") : id) + " of " +
                          treatment_name(label) + " lives more than " +
                          std::to_string(lifetable_core::kMaxLifespan) +
                          " days (its pre-adult and adult days together), so the two-sex "
                          "analysis refuses this workbook: a life that long is a typing error.";
                break;
            // Takes the individual without stage rows. An issue added for this sheet needs its own
            // case, or it would get this wording under another kind.
            default:
                message = "ID " + (id.empty() ? std::string("(empty)") : id) + " of " +
                          treatment_name(label) +
                          " has no rows in the stages sheet, so its ImmatureDays are counted "
                          "as one Pre-adult stage.";
                break;
        }
        const char* kind = lifetable_core::cohort_issue_key(issue);
        add_at(ind_, r, kind, column_of(kind), std::move(message));
    }

    // Spells the kinds out instead of asking cohort_issue_key, so these literals have to stay
    // equal to the entries in kKinds.
    void stage_finding(std::size_t r, CohortIssue issue) {
        const std::string stage = text_of(stages_.as_read(r, "Stage"));
        const std::string id = text_of(stages_.as_read(r, "ID"));
        switch (issue) {
            case CohortIssue::stages_repeated:
                add_at(stages_, r, "stages_repeated", "Stage",
                       "ID " + id + " has already gone through stage " + stage +
                           ", so this stage row is left out (a stage is completed once).");
                return;
            case CohortIssue::stages_name_clash:
                add_at(stages_, r, "stages_name_clash", "Stage",
                       "Stage " + stage +
                           " is named like an adult stage, so this pre-adult "
                           "stage is called \"" +
                           stage + " (pre-adult)\".");
                return;
            // Covers an empty ID as well as an unknown one; stage_id_message() tells the two
            // apart.
            default:
                add_at(stages_, r, "stages_unknown_id", "ID", stage_id_message(r));
        }
    }

    // Shared by stage_finding() and by the branch of check_cohorts() for a workbook without
    // individuals, so both word the same problem alike. It needs only the stages sheet, not the
    // cohort maps.
    std::string stage_id_message(std::size_t r) const {
        const std::string id = text_of(stages_.as_read(r, "ID"));
        const std::string label = stages_.label(r);
        if (id.empty()) return "ID is empty, so this stage row is ignored.";
        return "ID " + id + " names no individual of " + treatment_name(label) +
               ", so this stage row is ignored.";
    }

    void egg_finding(std::size_t r, CohortIssue issue) {
        const std::string label = eggs_.label(r);
        const std::string id = text_of(eggs_.as_read(r, "FemaleID"));
        // Common ending for the cases where the treatment closes the sentence; the others write
        // their ending out.
        const std::string of = " of " + treatment_name(label) + ", so this egg row is left out.";
        std::string message;
        switch (issue) {
            case CohortIssue::egg_treatment_without_individuals:
                message = (label.empty() ? std::string("The treatment with an empty label")
                                         : "Treatment " + label) +
                          " has no individuals, so this egg row is left out.";
                break;
            case CohortIssue::egg_female_id_empty:
                message = "FemaleID is empty, so this egg row is left out.";
                break;
            case CohortIssue::egg_female_unknown:
                message = "FemaleID " + id + " names no individual" + of;
                break;
            case CohortIssue::egg_of_male:
                message = "FemaleID " + id + " names a male" + of;
                break;
            case CohortIssue::egg_of_unsexed:
                message = "FemaleID " + id + " names an unsexed adult" + of;
                break;
            case CohortIssue::egg_of_preadult_death:
                message = "FemaleID " + id + " names an individual of " + treatment_name(label) +
                          " that died before emerging, so this egg row is left out.";
                break;
            case CohortIssue::egg_day_outside: {
                // Adult days are numbered from 1, unlike the consumption ages, which start at 0.
                // With A 12 the message gives days 1 to 12.
                const TwoSexIndividual* female = named(label, id);
                const std::string day = text_of(eggs_.as_read(r, "AdultDay"));
                message = "AdultDay " + (day.empty() ? std::string("(empty)") : day) +
                          " is not within the adult life of female " + id + " (days 1 to " +
                          std::to_string(female ? female->A : 0) +
                          "), so this egg row is left out.";
                break;
            }
            // The limit concerns the running total of the treatment, so the row named is where the
            // total passes it and its own count may be quite ordinary.
            case CohortIssue::eggs_too_many:
                message = "With this row the eggs of " + treatment_name(label) +
                          " add up to more than an analysis can count, so the two-sex analysis "
                          "refuses this workbook.";
                break;
            // Takes the issues of the count itself. An empty or unreadable Eggs cell is not a
            // double after as_read(), so it gets the second wording; -3 gets the first.
            default: {
                const CellValue eggs = eggs_.as_read(r, "Eggs");
                const double* d = std::get_if<double>(&eggs);
                message = d && *d < 0 ? "Eggs " + lifetable_core::cell_text(eggs) +
                                            " is negative, so this egg row is left out."
                                      : "Eggs is not a finite number, so this egg row is left out.";
                break;
            }
        }
        const char* kind = lifetable_core::cohort_issue_key(issue);
        add_at(eggs_, r, kind, column_of(kind), std::move(message));
    }

    SheetView ind_;
    SheetView eggs_;
    SheetView stages_;       // no rows when the workbook has no stages sheet
    SheetView consumption_;  // no rows when the workbook has no consumption sheet
    // Owns the individuals that the pointer maps below refer to. It stays empty when there are no
    // individuals or when building throws.
    TwoSexCohorts cohorts_;
    std::map<std::size_t, std::vector<std::int64_t>> unfed_ages_;  // by individuals row
    // Keyed by table row of the individuals sheet, not by spreadsheet row.
    std::map<std::size_t, const TwoSexIndividual*> individual_at_;
    // Keyed by treatment label and ID, in that order, and holds the first individual with the
    // pair.
    std::map<std::pair<std::string, std::string>, const TwoSexIndividual*> first_with_id_;
    std::vector<Entry> entries_;
};

}  // namespace

const char* severity_name(Severity severity) {
    return severity == Severity::note ? "note" : "warning";
}

// A load that failed or lacks a required table gives no findings, and this test is what allows
// Checker to dereference both tables. When the load carries records, the findings are passed
// through place_in_records() and its result is returned instead.
std::vector<Finding> data_check(const LoadResult& loaded) {
    if (!loaded.ok() || !loaded.df_ind || !loaded.df_eggs) return {};
    auto findings = Checker(loaded).run(loaded);
    if (loaded.records) return place_in_records(*loaded.records, findings);
    return findings;
}

// Gives callers the same ranking that run() sorts by, with an unlisted kind placed after the
// listed ones.
std::size_t kind_order(std::string_view kind) {
    return rank_of(kind);
}

FindingCounts count_findings(const std::vector<Finding>& findings) {
    FindingCounts counts;
    // The conditional yields the chosen counter itself, not a copy, so the increment lands in
    // counts. Whatever is not a note is counted as a warning.
    for (const auto& f : findings) ++(f.severity == Severity::note ? counts.note : counts.warning);
    return counts;
}

}  // namespace workbook
