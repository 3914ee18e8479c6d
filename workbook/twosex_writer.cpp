// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/twosex_writer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <type_traits>

#include "core/error.h"
#include "core/number_format.h"
#include "core/twosex_table.h"
#include "workbook/sheet_names.h"
#include "workbook/xlsx_output.h"

namespace workbook {
namespace {

using lifetable_core::TwoSexCohort;

// Builds the results workbook of a two-sex life table analysis. write_twosex_results first checks
// the sizes, then opens one Book and hands it to a writer function per kind of sheet, and closes
// it last. Each writer asks the Book for a Sheet, a light handle for writing cells, and puts
// headings in row 0 and data from row 1 on. The sheets share the Book's output, its bold format
// and its list of names already given out, so the order of the calls sets both the sheet order and
// which of two colliding names gets a suffix.
struct Sheet {
    XlsxOutput& out;
    lxw_worksheet* ws;
    lxw_format* bold;

    void header(const std::vector<std::string>& names, std::size_t row = 0) {
        for (std::size_t c = 0; c < names.size(); ++c) out.write_text(ws, row, c, names[c], bold);
    }
    void text(std::size_t row, std::size_t col, const std::string& s) {
        out.write_text(ws, row, col, s);
    }
    void number(std::size_t row, std::size_t col, double v) { out.write_number(ws, row, col, v); }
    // Element i goes to row i + 1, below the heading. An empty vector writes nothing and leaves
    // the column blank under its heading.
    void column(const std::vector<double>& values, std::size_t col) {
        for (std::size_t i = 0; i < values.size(); ++i) number(i + 1, col, values[i]);
    }
    void widths(std::size_t first, std::size_t last, double width) {
        out.set_columns(ws, first, last, width);
    }
};

class Book {
  public:
    explicit Book(const std::filesystem::path& file) : out_(file), bold_(out_.add_format()) {
        format_set_bold(bold_);
    }
    // The name passes through SheetNames, so labels that differ only in case still get separate
    // sheets: "life_table_Control" stays as it is and a later "life_table_control" becomes
    // "life_table_control~2". The returned Sheet refers to this Book's output and must not outlive
    // it.
    Sheet sheet(const std::string& wanted) {
        return {out_, out_.add_sheet(names_.claim(wanted)), bold_};
    }
    lxw_format* number_format(const std::string& code) {
        lxw_format* format = out_.add_format();
        format_set_num_format(format, code.c_str());
        return format;
    }
    void close() { out_.close(); }

  private:
    // Must stay declared before bold_: members are initialised in this order, and bold_ is created
    // by calling add_format on out_.
    XlsxOutput out_;
    SheetNames names_;
    lxw_format* bold_;
};

// Looks the key up in the two fixed parameter tables first, then tries the keys that carry a stage
// name in brackets. A key that matches none of them is returned as it is, so a row is not left
// without a label.
std::string param_label(const std::string& key) {
    for (const auto& p : lifetable_core::kTwoSexParams)
        if (key == p.key) return p.label;
    for (const auto& p : lifetable_core::kConsumptionParams)
        if (key == p.key) return p.label;
    // Returns the text between the prefix and a closing bracket, or an empty string if the key has
    // another form. For "stage_days[egg]" the prefix takes 11 of 15 characters, which leaves 15 -
    // 11 - 1 = 3, "egg". The prefix test runs first, so back() is not reached for an empty key.
    const auto inside = [&](const std::string& prefix) {
        return key.rfind(prefix, 0) == 0 && key.back() == ']'
                   ? key.substr(prefix.size(), key.size() - prefix.size() - 1)
                   : std::string();
    };
    if (const std::string stage = inside("stage_days["); !stage.empty()) return "Days in " + stage;
    if (const std::string stage = inside("consumption_stage["); !stage.empty())
        return lifetable_core::consumption_stage_label(stage);
    return key;
}

// The cells are text, since one cell holds the estimate together with its SE and letters; the
// plain numbers are in parameters_raw. Rows come from the cohorts and estimates, columns from the
// comparison's treatments, with treatment t in column t + 1 after the row labels.
void write_parameters(Book& book, const TwoSexResults& r) {
    Sheet s = book.sheet("parameters");
    const auto& treatments = r.comparison.treatments;
    std::vector<std::string> head{"Parameter"};
    for (const auto& t : treatments) head.push_back(t.label);
    s.header(head);
    const auto rows = lifetable_core::twosex_table_rows(r.cohorts, r.estimates);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        s.text(i + 1, 0, rows[i].label);
        for (std::size_t t = 0; t < treatments.size(); ++t)
            s.text(i + 1, t + 1, stats_bootstrap::paper_table_cell(r.comparison, t, rows[i]));
    }
    std::string note;
    if (r.run.n_completed > 0)
        note = "Estimate ± SE (SE from " + std::to_string(r.run.n_completed) +
               " bootstrap samples). Values in a row followed by the same letter do not differ "
               "(paired bootstrap test at α = " +
               lifetable_core::format_shortest(r.run.alpha) + ").";
    else
        note = "Estimates without bootstrap: no standard errors and no tests.";
    // Leaves one blank row under the table: with 20 parameters the data fill rows 1 to 20, row 21
    // stays empty and the note goes to row 22, counted from 0.
    s.text(rows.size() + 2, 0, note);
    s.widths(0, 0, 34);
    // Without treatments the range would run from column 1 to column 0, so it is skipped.
    if (!treatments.empty()) s.widths(1, treatments.size(), 22);
}

void write_parameters_raw(Book& book, const TwoSexResults& r) {
    Sheet s = book.sheet("parameters_raw");
    s.header({"Treatment", "parameter", "label", "estimate", "mean", "se", "ci_low", "ci_high",
              "n_valid", "letters"});
    // Runs on across both loops, so the treatments follow one another without gaps and the row
    // count is the sum of their parameters, the same sum check_twosex_results tests.
    std::size_t row = 1;
    for (const auto& t : r.comparison.treatments)
        for (const auto& p : t.params) {
            s.text(row, 0, t.label);
            s.text(row, 1, p.key);
            s.text(row, 2, param_label(p.key));
            s.number(row, 3, p.estimate);
            s.number(row, 4, p.mean);
            s.number(row, 5, p.se);
            s.number(row, 6, p.ci_low);
            s.number(row, 7, p.ci_high);
            s.number(row, 8, static_cast<double>(p.n_valid));
            s.text(row, 9, stats_bootstrap::letters_of(r.comparison, p.key, t.label));
            ++row;
        }
    s.widths(0, 2, 24);
}

// The p-values keep their numbers and show the text of the window and the report: the run's
// decimals, and a p of 0 as the bound it stands for ("< 0.00001"), one format per bound.
class PValueFormats {
  public:
    // The number of decimals is fixed once from the iterations of the whole run, so the column
    // reads evenly even where pairs have different numbers of valid samples.
    PValueFormats(Book& book, std::int64_t iterations)
        : book_(book), decimals_(lifetable_core::p_value_decimals(iterations)) {}
    int decimals() const { return decimals_; }
    lxw_format* of(std::int64_t n) {
        // The text shown for p = 0 depends on the pair's own n, so it serves as the cache key:
        // pairs with the same bound share one format instead of adding one to the workbook for
        // every row.
        const std::string bound = lifetable_core::format_p_value(0, n, decimals_);
        auto it = formats_.find(bound);
        if (it != formats_.end()) return it->second;
        // Both conditions spelt out, so that every spreadsheet program reads the sections alike.
        const std::string digits = "0." + std::string(static_cast<std::size_t>(decimals_), '0');
        // With the bound "< 0.001" and three decimals this gives [=0]"< 0.001";[>0]0.000;0.000.
        // The cell still holds 0 and can be sorted or calculated with; only its display changes.
        const std::string code = "[=0]\"" + bound + "\";[>0]" + digits + ";" + digits;
        return formats_[bound] = book_.number_format(code);
    }

  private:
    Book& book_;
    int decimals_;
    std::map<std::string, lxw_format*> formats_;
};

void write_pairwise(Book& book, const TwoSexResults& r) {
    Sheet s = book.sheet("pairwise");
    s.header({"param", "A", "B", "diff (B − A), mean of paired differences", "ci_low", "ci_high",
              "p_bootstrap", "n_boot", "p"});
    PValueFormats p_formats(book, r.run.n_completed);
    std::size_t row = 1;
    for (const auto& [key, pairs] : r.comparison.pairwise)
        for (const auto& p : pairs) {
            s.text(row, 0, p.param);
            s.text(row, 1, p.A);
            s.text(row, 2, p.B);
            s.number(row, 3, p.diff);
            s.number(row, 4, p.ci_low);
            s.number(row, 5, p.ci_high);
            // Goes to the output directly because Sheet::number takes no format. Column 8 repeats
            // the value as text, made with the same decimals.
            s.out.write_number(s.ws, row, 6, p.p_bootstrap, p_formats.of(p.n_boot));
            s.number(row, 7, static_cast<double>(p.n_boot));
            s.text(row, 8,
                   lifetable_core::format_p_value(p.p_bootstrap, p.n_boot, p_formats.decimals()));
            ++row;
        }
    s.widths(0, 2, 24);
    s.widths(3, 3, 38);
    s.widths(6, 6, 12);
}

std::vector<double> as_doubles(const std::vector<std::int64_t>& v) {
    return {v.begin(), v.end()};
}

// A sheet's name holds its treatment's label only as far as the file format lets it (31
// characters, some characters replaced): the cell right of the table names it in full.
void name_treatment(Sheet& s, std::size_t columns, const std::string& label) {
    // One column stays blank between the table and this note: for a table of 5 columns (0 to 4),
    // column 5 is empty, the heading goes to 6 and the label to 7. The columns argument must
    // therefore be the full count of the table's columns.
    s.out.write_text(s.ws, 0, columns + 1, "Treatment", s.bold);
    s.text(0, columns + 2, label.empty() ? "(empty label)" : label);
    s.widths(columns + 2, columns + 2, 24);
}

// Writes two sheets for a cohort, and a third when it has consumption data. Series start at age
// row 1 in each, so a row means the same age across the columns of a sheet.
void write_curves(Book& book, const TwoSexCohort& cohort, const lifetable_core::TwoSexCurves& c) {
    Sheet life = book.sheet("life_table_" + cohort.label);
    life.header({"age", "lx", "mx", "lxmx", "fx"});
    name_treatment(life, 5, cohort.label);
    life.column(as_doubles(c.age), 0);
    life.column(c.lx, 1);
    life.column(c.mx, 2);
    life.column(c.lxmx, 3);
    life.column(c.fx, 4);

    Sheet stage = book.sheet("age_stage_" + cohort.label);
    std::vector<std::string> head{"age"};
    for (const char* q : {"s_xj", "e_xj", "v_xj"})
        for (const auto& st : cohort.stages) head.push_back(std::string(q) + "[" + st.name + "]");
    stage.header(head);
    name_treatment(stage, head.size(), cohort.label);
    stage.column(as_doubles(c.age), 0);
    std::size_t col = 1;
    // The column number advances even when a family has fewer series than there are stages, which
    // keeps later families under their own headings. With 3 stages, s_xj takes columns 1 to 3,
    // e_xj 4 to 6 and v_xj 7 to 9.
    for (const auto* family : {&c.sxj, &c.exj, &c.vxj})
        for (std::size_t j = 0; j < cohort.stages.size(); ++j, ++col)
            if (j < family->size()) stage.column((*family)[j], col);
    stage.widths(1, head.size() - 1, 14);
    if (!cohort.has_consumption()) return;

    Sheet eaten = book.sheet("consumption_" + cohort.label);
    std::vector<std::string> columns{"age", "kx", "qx", "qx_cumulative"};
    for (const auto& st : cohort.stages) columns.push_back("c_xj[" + st.name + "]");
    eaten.header(columns);
    eaten.column(as_doubles(c.age), 0);
    eaten.column(c.kx, 1);
    eaten.column(c.qx, 2);
    eaten.column(c.qx_cumulative, 3);
    // Stage columns start at 4, after age, kx, qx and qx_cumulative. The loop ends at the shorter
    // of the two lists, so a stage without a series keeps its heading over blank cells.
    for (std::size_t j = 0; j < cohort.stages.size() && j < c.cxj.size(); ++j)
        eaten.column(c.cxj[j], 4 + j);
    eaten.widths(1, columns.size() - 1, 14);
}

// Stages of the projected treatments in the order they first occur.
std::vector<std::string> projected_stage_union(const stats_bootstrap::ProjectionRun& p) {
    std::vector<std::string> out;
    for (const auto& t : p.treatments)
        for (const auto& s : t.stages)
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

// One row per projected treatment. The stage columns are the union over the treatments, so a stage
// has the same column in every row, and a treatment without that stage has a blank cell there.
void write_projection_summary(Book& book, const stats_bootstrap::ProjectionRun& p) {
    Sheet s = book.sheet("projection");
    const auto stages = projected_stage_union(p);
    std::vector<std::string> head{"Treatment", "lambda", "damping_ratio", "period"};
    for (const auto& st : stages) head.push_back("A[" + st + "]");
    for (const char* c : {"lambda_n_valid", "lower_iteration", "lower_lambda", "upper_iteration",
                          "upper_lambda", "bands_n_valid", "bands_n_used"})
        head.emplace_back(c);
    s.header(head);
    for (std::size_t k = 0; k < p.treatments.size(); ++k) {
        const auto& t = p.treatments[k];
        const std::size_t row = k + 1;
        s.text(row, 0, t.label);
        s.number(row, 1, t.lambda);
        s.number(row, 2, t.damping_ratio);
        // A period that is not positive is left blank instead of being shown as a number.
        if (t.period > 0) s.number(row, 3, static_cast<double>(t.period));
        for (std::size_t j = 0; j < t.stages.size() && j < t.stable_stage.size(); ++j) {
            // The search always succeeds, since the union was built from these same stage lists.
            // With stages {egg, larva} and {egg, pupa} the union is egg, larva, pupa, so the
            // second treatment's pupa goes to column 4 + 2 = 6, not 5.
            const auto at = std::find(stages.begin(), stages.end(), t.stages[j]) - stages.begin();
            s.number(row, 4 + static_cast<std::size_t>(at), t.stable_stage[j]);
        }
        // Without replicates the last seven columns keep their headings and stay blank.
        // p.boot.treatments runs parallel to p.treatments and is read only past this test.
        if (!p.resampled()) continue;
        const auto& u = p.boot.treatments[k];
        std::size_t col = 4 + stages.size();
        s.number(row, col++, static_cast<double>(u.lambda_n_valid));
        for (const auto* sample : {&u.lower, &u.upper}) {
            if (*sample) {
                s.number(row, col, static_cast<double>((*sample)->iteration));
                s.number(row, col + 1, (*sample)->lambda);
            }
            // Moves on by two even when the sample is absent, so the values after it stay under
            // their headings. With 3 stages, lambda_n_valid is column 7, the lower sample 8 and 9,
            // the upper 10 and 11, and the band counts 12 and 13.
            col += 2;
        }
        s.number(row, col++, static_cast<double>(u.bands_n_valid));
        s.number(row, col, static_cast<double>(u.bands_n_used));
    }
    s.widths(0, 0, 18);
    s.widths(1, head.size() - 1, 14);
}

// Builds the table column by column: put adds a heading and its values together, and the heading
// row is written at the end. Treatment k must have the same index in p.treatments and, when
// resampled, in p.boot.treatments.
void write_projection_days(Book& book, const stats_bootstrap::ProjectionRun& p, std::size_t k) {
    using lifetable_core::SeriesKind;
    const auto& t = p.treatments[k];
    const auto& proj = t.projection;
    Sheet s = book.sheet("projection_" + t.label);
    std::vector<std::string> head{"day"};
    std::size_t col = 1;
    // Day 0 is included, so a last day of 100 gives 101 rows.
    const std::size_t days = static_cast<std::size_t>(proj.last_day) + 1;
    std::vector<double> day(days);
    for (std::size_t d = 0; d < days; ++d) day[d] = static_cast<double>(d);
    s.column(day, 0);
    // A value past the ceiling or past a sample's last day is not a number: an empty cell.
    auto put = [&](const std::string& name, const std::vector<double>& v) {
        head.push_back(name);
        // Stops at the end of the shorter list, so a series that ends early leaves blank cells and
        // an empty vector yields a heading alone. The heading and col advance together, which
        // keeps names and values aligned.
        for (std::size_t d = 0; d < days && d < v.size(); ++d) s.number(d + 1, col, v[d]);
        ++col;
    };
    for (const auto& series : proj.series)
        put(series.kind == SeriesKind::stage_total ? "N[" + series.name + "]"
            : series.kind == SeriesKind::total     ? std::string("N[total]")
                                                   : series.name,
            series.values);
    if (p.resampled()) {
        const auto& u = p.boot.treatments[k];
        for (const auto& band : u.bands) {
            const std::string name = band.kind == SeriesKind::total ? "total" : band.name;
            put("low[" + name + "]", band.low);
            put("high[" + name + "]", band.high);
        }
        // When no bands could be formed, the low and high headings are still written for the
        // banded series, so a reader finds the columns, only without values.
        if (u.bands.empty())
            for (const auto& series : proj.series)
                if (series.banded) {
                    const std::string name =
                        series.kind == SeriesKind::total ? "total" : series.name;
                    put("low[" + name + "]", {});
                    put("high[" + name + "]", {});
                }
        for (const auto& [sample, side] :
             {std::pair(&u.lower, "lambda_low"), std::pair(&u.upper, "lambda_high")})
            for (const auto& series : proj.series) {
                // The sample columns cover only series marked as banded. A missing sample, or a
                // series not found in its projection, goes to put as an empty vector and leaves a
                // blank column under its heading.
                if (!series.banded) continue;
                const std::string name = series.kind == SeriesKind::total ? "total" : series.name;
                const auto* values =
                    *sample ? (*sample)->projection.find(series.kind, series.name) : nullptr;
                put(std::string(side) + "[" + name + "]",
                    values ? values->values : std::vector<double>{});
            }
    }
    // Has to follow the last put, because head is complete only then; name_treatment also needs
    // its final size to place the label to the right of the table.
    s.header(head);
    name_treatment(s, head.size(), t.label);
    s.widths(1, head.size() - 1, 14);
}

void write_stable(Book& book, const stats_bootstrap::TreatmentProjection& t, std::size_t ages) {
    Sheet s = book.sheet("stable_" + t.label);
    std::vector<std::string> head{"age"};
    for (const auto& st : t.stages) head.push_back("a[" + st + "]");
    s.header(head);
    name_treatment(s, head.size(), t.label);
    // The ages follow the length of the first stage's series. The ages argument counts only when
    // there is no distribution at all: the sheet then lists the ages next to blank stage columns.
    std::vector<double> age(t.axj.empty() ? ages : t.axj.front().size());
    for (std::size_t a = 0; a < age.size(); ++a) age[a] = static_cast<double>(a);
    s.column(age, 0);
    for (std::size_t j = 0; j < t.axj.size(); ++j) s.column(t.axj[j], j + 1);
    s.widths(1, head.size() - 1, 14);
}

void write_findings(Book& book, const std::vector<CheckRow>& findings) {
    Sheet s = book.sheet("data_check");
    s.header({"severity", "kind", "sheet", "row", "column", "value", "message"});
    // Tells a check that found nothing apart from a table that was left empty.
    if (findings.empty()) s.text(1, 0, "No findings.");
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const CheckRow& f = findings[i];
        s.text(i + 1, 0, f.severity);
        s.text(i + 1, 1, f.kind);
        s.text(i + 1, 2, f.sheet);
        s.number(i + 1, 3, f.row);
        s.text(i + 1, 4, f.column);
        s.text(i + 1, 5, f.value);
        s.text(i + 1, 6, f.message);
    }
    s.widths(1, 1, 30);
    s.widths(4, 5, 14);
    s.widths(6, 6, 80);
}

void write_run(Book& book, const TwoSexRunInfo& run, const stats_bootstrap::ProjectionRun* p) {
    Sheet s = book.sheet("run");
    s.header({"item", "value"});
    std::size_t row = 1;
    // The value's type picks the cell: exactly double becomes a number, anything else goes to
    // text. Integers must therefore be cast to double or turned into a string by the caller; an
    // uncast one does not compile.
    auto line = [&](const std::string& item, auto value) {
        s.text(row, 0, item);
        if constexpr (std::is_same_v<decltype(value), double>)
            s.number(row, 1, value);
        else
            s.text(row, 1, value);
        ++row;
    };
    line("method", std::string(kTwoSexMethod));
    line("bootstrap iterations asked", static_cast<double>(run.n_boot));
    line("bootstrap iterations done", static_cast<double>(run.n_completed));
    // A seed is a number as long as a spreadsheet's numbers hold it exactly (up to 2^53);
    // a larger one stays text, so that the run can be repeated from what the cell reads.
    constexpr std::uint64_t exact = std::uint64_t{1} << 53;
    // A missing seed is tested first, before it is dereferenced. As an example of the limit,
    // 9007199254740992 is 2^53 and is written as a number, while 9007199254740993 has no exact
    // double and would be rounded to its neighbour, so it is written as text.
    if (!run.seed)
        line("seed", std::string("none (unseeded)"));
    else if (*run.seed <= exact)
        line("seed", static_cast<double>(*run.seed));
    else
        line("seed", std::to_string(*run.seed));
    line("alpha", run.alpha);
    line("interval", std::string("2.5 and 97.5 percentiles of the bootstrap samples"));
    if (!run.consumption_sheet.empty()) line("consumption sheet", run.consumption_sheet);
    line("input file", run.input_name);
    line("input SHA-256", run.input_sha256);
    if (p) {
        line("projection start", stats_bootstrap::start_text(p->settings.start));
        line("projection days", static_cast<double>(p->settings.days));
        // The brackets in the text mean rounding up: with n = 1000 the ranks are 25 and 975.
        line("projection samples", std::string("the replicates at ranks \u2308"
                                               "0.025 n\u2309 and \u2308"
                                               "0.975 n\u2309 of "
                                               "\u03bb, ties by iteration"));
        std::string bands = "2.5 and 97.5 percentiles, day by day, of ";
        if (!p->resampled()) {
            bands += "no replicates (no bootstrap)";
        } else {
            // Describes the bands per treatment, since each has its own replicates; the parts are
            // joined by "; " with the label in front.
            std::string each;
            for (std::size_t k = 0; k < p->treatments.size(); ++k)
                each += (k ? "; " : "") + p->treatments[k].label + ": " +
                        stats_bootstrap::bands_text(p->boot.treatments[k]);
            bands += each;
        }
        line("projection bands", bands);
    }
    line("Vantora version", run.version);
    line("date", run.date);
    s.widths(0, 0, 28);
    s.widths(1, 1, 70);
}

}  // namespace

void check_twosex_results(const TwoSexResults& r) {
    auto refuse = [](const std::string& sheet, std::size_t needed, const char* what,
                     std::size_t most) {
        throw lifetable_core::Error("twosex_results.xlsx would need " + std::to_string(needed) +
                                    " " + what + " in its sheet " + sheet +
                                    "; a sheet holds at most " + std::to_string(most) + ".");
    };
    auto rows = [&](const std::string& sheet, std::size_t records) {
        // The heading takes one row, so a sheet has room for LXW_ROW_MAX - 1 records.
        if (records + 1 > LXW_ROW_MAX) refuse(sheet, records + 1, "rows", LXW_ROW_MAX);
    };
    auto columns = [&](const std::string& sheet, std::size_t count) {
        if (count > LXW_COL_MAX) refuse(sheet, count, "columns", LXW_COL_MAX);
    };
    std::size_t params = 0, pairs = 0;
    for (const auto& t : r.comparison.treatments) params += t.params.size();
    for (const auto& entry : r.comparison.pairwise) pairs += entry.second.size();
    columns("parameters", r.comparison.treatments.size() + 1);
    rows("parameters_raw", params);
    rows("pairwise", pairs);
    rows("data_check", r.findings.size());
    for (std::size_t t = 0; t < r.cohorts.size() && t < r.curves.size(); ++t) {
        rows("life_table_" + r.cohorts[t].label, r.curves[t].age.size());
        // These counts mirror the headings in write_curves: age plus three families per stage, so
        // 5 stages need 1 + 3 * 5 = 16 columns, and four leading columns plus one per stage for
        // consumption. A column added there must be added here too.
        columns("age_stage_" + r.cohorts[t].label, 1 + 3 * r.cohorts[t].stages.size());
        columns("consumption_" + r.cohorts[t].label, 4 + r.cohorts[t].stages.size());
    }
}

// Works from the cohorts alone, as no comparison exists yet. It counts how many cohorts have each
// parameter; n of them make n(n - 1)/2 pairs, one row each.
void check_twosex_pairwise_rows(const std::vector<TwoSexCohort>& cohorts) {
    std::map<std::string, std::uint64_t> having;  // treatments having each parameter
    for (const auto& c : cohorts)
        for (const auto& key : lifetable_core::twosex_param_keys(c)) ++having[key];
    std::uint64_t rows = 1;
    // With 1000 treatments a parameter takes 499500 rows: two parameters need 999001 with the
    // heading and fit, three need 1498501 and are refused. An entry exists only once it has been
    // counted, so n is at least 1 and n - 1 does not wrap.
    for (const auto& [key, n] : having) rows += n * (n - 1) / 2;
    if (rows > LXW_ROW_MAX)
        throw lifetable_core::Error(
            "twosex_results.xlsx would need up to " + std::to_string(rows) +
            " rows in its sheet pairwise (" + std::to_string(cohorts.size()) +
            " treatments compared in pairs); a sheet holds at most " + std::to_string(LXW_ROW_MAX) +
            ". Export fewer treatments at a time.");
}

void write_twosex_results(const std::filesystem::path& file, const TwoSexResults& results) {
    // Runs before the Book is made, so results that are refused here do not start an output file.
    check_twosex_results(results);
    Book book(file);
    write_parameters(book, results);
    write_parameters_raw(book, results);
    write_pairwise(book, results);
    for (std::size_t t = 0; t < results.cohorts.size() && t < results.curves.size(); ++t)
        write_curves(book, results.cohorts[t], results.curves[t]);
    if (const auto* p = results.projection) {
        write_projection_summary(book, *p);
        for (std::size_t k = 0; k < p->treatments.size(); ++k) {
            write_projection_days(book, *p, k);
            // The projected treatments may be a selection, so the curves are found through the
            // stored cohort index and not through k. An index outside the curves gives 0 ages.
            const std::size_t c = p->treatments[k].cohort;
            write_stable(book, p->treatments[k],
                         c < results.curves.size() ? results.curves[c].age.size() : 0);
        }
    }
    write_findings(book, results.findings);
    write_run(book, results.run, results.projection);
    // Comes after the last sheet is filled; an exception from a writer above skips it.
    book.close();
}

}  // namespace workbook
