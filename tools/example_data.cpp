// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/example_data.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "core/twosex_cohort.h"

namespace example_data {
namespace {

using lifetable_core::CellValue;
using lifetable_core::Table;

// Distributions written out here, because the standard ones differ between library
// versions and the committed examples must be reproducible.
class Random {
  public:
    // The C++ standard fixes the output sequence of this engine for a given seed, so results do
    // not hang on the library in use.
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result lies in [0, 1) and never reaches 1.
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    // Box-Muller transform: two uniform draws give one normal value, and the second value they
    // could give is not used. Every call therefore moves the engine on by exactly two draws.
    double normal(double mean, double sd) {
        // Taking 1 - uniform() shifts the range to (0, 1], so the logarithm never sees 0. The two
        // draws happen in the order written, which matters for reproducible output.
        const double u1 = 1.0 - uniform(), u2 = uniform();
        return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }
    // Multiplies uniform draws until the product falls to exp(-mean) or below, and counts the
    // steps. With mean 1 the limit is about 0.368; draws of 0.8, 0.6 and 0.5 give products 0.8,
    // 0.48 and 0.24, so the result is 2. A mean of 0 gives 0. The number of draws varies with the
    // result.
    int poisson(double mean) {
        const double limit = std::exp(-mean);
        int k = 0;
        for (double p = uniform(); p > limit; p *= uniform()) ++k;
        return k;
    }

  private:
    // The only state, advanced by all the methods above. Adding, removing or reordering a call
    // changes every value drawn after it.
    std::mt19937_64 engine_;
};

// The first two are means in days before sex and random spread are applied; `peak_eggs` is the
// mean daily egg count on the best day.
struct TreatmentProfile {
    double immature_mean, adult_mean, peak_eggs;
};

// `t` counts from 0. Beyond the four fixed profiles the values cycle by remainders: t = 4 gives 13
// + 4 = 17 immature days, 18 + 4 * 1.5 = 24 adult days and 6 + 0 = 6 eggs.
TreatmentProfile profile(int t) {
    static const TreatmentProfile named[] = {
        {14.0, 24.0, 9.0}, {15.5, 20.0, 7.0}, {17.0, 16.0, 5.0}, {13.0, 27.0, 11.0}};
    if (t < 4) return named[t];
    return {13.0 + (t % 5), 18.0 + (t % 7) * 1.5, 6.0 + (t % 4)};
}

// Gives a braced list of mixed numbers and texts the cell type, so that it can be pushed as one
// table row.
std::vector<CellValue> row(std::initializer_list<CellValue> cells) {
    return cells;
}

}  // namespace

std::vector<std::string> treatment_labels(int count) {
    static const char* named[] = {"Control", "Neem 0.5%", "Neem 1.0%", "Spinosad"};
    std::vector<std::string> out;
    for (int t = 0; t < count; ++t) {
        if (t < 4) {
            out.emplace_back(named[t]);
        } else {
            char buf[16];
            // `t` is zero-based, so index 4 becomes "T05". Two digits are a minimum, not a limit:
            // index 99 gives "T100", and the buffer has room for the longest int.
            std::snprintf(buf, sizeof buf, "T%02d", t + 1);
            out.emplace_back(buf);
        }
    }
    return out;
}

// One generator serves all draws, with treatments in the outer loop. More treatments with the same
// seed therefore append to the earlier rows, while a change in `individuals` shifts the draws of
// every treatment after the first. IDs restart at 1 in each treatment, so only treatment and ID
// together identify an individual.
std::pair<Table, Table> make_experiment(const ExperimentOptions& opt) {
    Random rng(opt.seed);
    Table ind{lifetable_core::individuals_columns(), {}};
    Table eggs{lifetable_core::eggs_columns(), {}};
    const auto labels = treatment_labels(opt.treatments);
    for (int t = 0; t < opt.treatments; ++t) {
        const TreatmentProfile p = profile(t);
        for (int i = 1; i <= opt.individuals; ++i) {
            const bool female = rng.uniform() < 0.52;
            // Whole days with a floor of 5, which leaves make_stages a day for each of its four
            // stages and at least one more to share out.
            const double immature = std::max(5.0, std::round(rng.normal(p.immature_mean, 1.6)));
            // Females live longer on average: a profile mean of 24 becomes 26.4 for them and 21.6
            // for males. The floor of 1 gives every female at least one egg row.
            const double adult =
                std::max(1.0, std::round(rng.normal(p.adult_mean * (female ? 1.1 : 0.9), 5.0)));
            // make_stages and make_consumption read these cells by position, so the order here
            // must match theirs.
            ind.rows.push_back(row({labels[t], static_cast<double>(i),
                                    std::string(female ? "F" : "M"), immature, adult}));
            if (!female) continue;
            // Fecundity rises over the first days of adult life and fades with age.
            for (int d = 1; d <= static_cast<int>(adult); ++d) {
                // Reaches its maximum of 1 on day 4, so `peak_eggs` is the mean there. With a peak
                // of 9, day 1 has a mean of about 4.8 and day 20 about 0.8. Days with no eggs
                // still get a row.
                const double shape = (d / 4.0) * std::exp(1.0 - d / 4.0);
                eggs.rows.push_back(row({labels[t], static_cast<double>(i), static_cast<double>(d),
                                         static_cast<double>(rng.poisson(p.peak_eggs * shape))}));
            }
        }
    }
    return {std::move(ind), std::move(eggs)};
}

// Sets one day aside for each stage, then shares out the rest. Without noise, 14 days leave 10 to
// share: Egg, L1 and L2 take 2, 2 and 3 of them and Pupa the last 3, giving 3, 3, 4 and 4 days.
// Each total must be at least 4, or the clamp below would get an upper bound under its lower one.
Table make_stages(const Table& ind, std::uint64_t seed) {
    static const char* names[] = {"Egg", "L1", "L2", "Pupa"};
    static const double share[] = {0.22, 0.24, 0.26};
    Random rng(seed);
    Table stages{{"Treatment", "ID", "Stage", "Days"}, {}};
    for (const auto& r : ind.rows) {
        const int total = static_cast<int>(std::get<double>(r[3]));
        int left = total - 4;  // beyond the one day every stage takes
        int days[4];
        for (int k = 0; k < 3; ++k) {
            const double wanted = (total - 4) * share[k] * (1.0 + 0.25 * rng.normal(0, 1));
            // The noise can push a share below zero or above what remains. Clamping to [0, left]
            // keeps every stage at one day or more and never spends more days than there are.
            days[k] = 1 + std::clamp(static_cast<int>(std::lround(wanted)), 0, left);
            left -= days[k] - 1;
        }
        // Pupa takes the remainder instead of a draw, which makes the four stages add up to the
        // total exactly.
        days[3] = 1 + left;
        for (int k = 0; k < 4; ++k)
            stages.rows.push_back(
                row({r[0], r[1], std::string(names[k]), static_cast<double>(days[k])}));
    }
    return stages;
}

Table make_consumption(const Table& ind, const Table* stages, std::uint64_t seed) {
    Random rng(seed);
    Table out{lifetable_core::consumption_columns(), {}};
    // Prey a day: the first larval stage eats little, the last much, adults most early on.
    auto feed = [&](const std::vector<CellValue>& r, int age, double mean) {
        out.rows.push_back(
            row({r[0], r[1], static_cast<double>(age), static_cast<double>(rng.poisson(mean))}));
    };
    // Position in `stages`, carried across individuals so that the table is walked only once. This
    // relies on `stages` listing individuals in the order of `ind`; a row that matches no
    // individual would stop the position there, and later ones would get no larval rows.
    std::size_t next_stage = 0;
    for (const auto& r : ind.rows) {
        const int immature = static_cast<int>(std::get<double>(r[3]));
        const int adult = static_cast<int>(std::get<double>(r[4]));
        const bool female = std::get<std::string>(r[2]) == "F";
        int age = 0;
        if (stages) {
            // Both ID and treatment are compared because IDs repeat between treatments.
            for (; next_stage < stages->rows.size() && stages->rows[next_stage][1] == r[1] &&
                   stages->rows[next_stage][0] == r[0];
                 ++next_stage) {
                const auto& s = stages->rows[next_stage];
                const std::string& name = std::get<std::string>(s[2]);
                const int days = static_cast<int>(std::get<double>(s[3]));
                const double mean = name == "L1" ? 6.0 : name == "L2" ? 16.0 : 0.0;
                // Age advances on days without feeding too, so eggs and pupae leave gaps in the
                // ages instead of shifting the later rows. No number is drawn for those days.
                for (int d = 0; d < days; ++d, ++age)
                    if (mean > 0) feed(r, age, mean);
            }
        } else {
            // Compares in integers to avoid rounding: with 14 immature days the first feeding age
            // is 5, since 3 * 5 = 15 reaches 14.
            for (; age < immature; ++age)
                if (3 * age >= immature) feed(r, age, 10.0);
        }
        // Adult rows start at this age on both paths, whatever the loops above left in `age`.
        age = immature;
        // The mean falls by a factor of e every 40 days; for a female it is about 29.3 on the
        // first adult day and 11.0 on day 40.
        for (int d = 1; d <= adult; ++d, ++age)
            feed(r, age, (female ? 30.0 : 22.0) * std::exp(-d / 40.0));
    }
    return out;
}

namespace {

// Turns libxlsxwriter's status codes into exceptions, with `what` naming the step that failed.
void check(lxw_error err, const char* what) {
    if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(err));
}

// Goes strictly from top to bottom, header first, because the workbook is opened in constant
// memory mode, where a finished row can no longer be changed. `header` must belong to the same
// workbook.
void write_sheet(lxw_workbook* wb, const char* name, const Table& table, lxw_format* header) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, name);
    if (!ws) throw std::runtime_error("cannot add sheet");
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        check(worksheet_write_string(ws, 0, col, table.columns[c].c_str(), header), "header");
        worksheet_set_column(ws, col, col, 14, nullptr);
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const auto& v = table.rows[r][c];
            // Row 0 holds the header, so table row 0 goes to sheet row 1.
            const auto rr = static_cast<lxw_row_t>(r + 1);
            const auto cc = static_cast<lxw_col_t>(c);
            if (const double* d = std::get_if<double>(&v)) {
                check(worksheet_write_number(ws, rr, cc, *d, nullptr), "number");
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                check(worksheet_write_string(ws, rr, cc, s->c_str(), nullptr), "text");
            }
        }
    }
    worksheet_freeze_panes(ws, 1, 0);
}

}  // namespace

void write_workbook(const std::filesystem::path& file,
                    const std::vector<std::pair<std::string, Table>>& sheets) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    lxw_workbook_options options{};
    // Keeps only the current row in memory, which suits large tables but obliges write_sheet to
    // write in row order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(file.string().c_str(), &options);
    if (!wb) throw std::runtime_error("cannot create " + file.string());
    // A fixed creation date keeps regenerated files byte-identical.
    lxw_doc_properties properties{};
    properties.created = 1767225600;  // 2026-01-01
    workbook_set_properties(wb, &properties);
    // The workbook owns this format and frees it on closing, so all sheets can share the one
    // pointer.
    lxw_format* header = workbook_add_format(wb);
    format_set_bold(header);
    for (const auto& [name, table] : sheets) write_sheet(wb, name.c_str(), table, header);
    // The final file is put together here, so an error such as an unwritable path is reported by
    // this check.
    check(workbook_close(wb), "close");
}

void write_input_workbook(const std::filesystem::path& file, const Table& ind, const Table& eggs,
                          const Table* stages, const Table* consumption) {
    // The tables are copied into the list, so the caller's stay untouched. A null pointer leaves
    // out its sheet altogether instead of writing an empty one.
    std::vector<std::pair<std::string, Table>> sheets{{"individuals", ind}, {"eggs", eggs}};
    if (stages) sheets.emplace_back("stages", *stages);
    if (consumption) sheets.emplace_back("consumption", *consumption);
    write_workbook(file, sheets);
}

void write_template_workbook(const std::filesystem::path& file) {
    // Tables without rows still get their header row, column widths and frozen pane from
    // write_sheet.
    write_workbook(file, {{"individuals", Table{lifetable_core::individuals_columns(), {}}},
                          {"eggs", Table{lifetable_core::eggs_columns(), {}}}});
}

}  // namespace example_data
