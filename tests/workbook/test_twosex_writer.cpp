// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/number_format.h"
#include "core/twosex_cohort.h"
#include "stats/twosex_bootstrap.h"
#include "table_builders.h"
#include "workbook/twosex_writer.h"
#include "writer_probe.h"

namespace {

namespace fs = std::filesystem;
using lifetable_core::TwoSexCohort;
using nlohmann::json;
using namespace test_tables;

// "A/1" (a label unfit for a sheet name): a female laying 4 and 6 eggs, a male, a pre-adult
// death. "B" goes through named stages. "C" lays nothing, so its r, lambda, T and DT are
// undefined.
struct Analysis {
    // Cohorts, estimates and curves run parallel: index i is the same treatment in each, in the
    // order A/1, B, C. The sheet positions and the column numbers in the tests below rely on that
    // order.
    std::vector<TwoSexCohort> cohorts;
    std::vector<lifetable_core::TwoSexEstimate> estimates;
    std::vector<lifetable_core::TwoSexCurves> curves;
    stats_bootstrap::TwoSexComparison comparison;
    // One made-up finding, set here rather than derived from the tables, so the data_check sheet
    // has a known row. A test that wants a clean check clears the vector before it calls
    // results().
    std::vector<workbook::CheckRow> findings{
        {"warning", "egg_of_male", "eggs", 7, "FemaleID", "2", "The row names a male."}};
    workbook::TwoSexRunInfo run;

    // Runs the whole chain from raw tables to comparison, so the writer gets computed input and
    // not hand-set numbers. With n_boot 0 the bootstrap call is still made, and the comparison
    // then yields no pairs. The second argument renames the first treatment everywhere it occurs,
    // which lets a test try another label on the same data.
    explicit Analysis(std::int64_t n_boot, const std::string& first = "A/1") {
        // Each row holds label, individual, sex, pre-adult days and adult days. The third
        // individual has no sex and no adult days, which makes it the pre-adult death: it counts
        // among the 3 individuals of R0 but not in the mean pre-adult time, (3 + 4) / 2 = 3.50.
        const Table ind = individuals({{txt(first.c_str()), num(1), txt("F"), num(3), num(2)},
                                       {txt(first.c_str()), num(2), txt("M"), num(4), num(1)},
                                       {txt(first.c_str()), num(3), kEmpty, num(2), kEmpty},
                                       {txt("B"), num(1), txt("F"), num(4), num(3)},
                                       {txt("B"), num(2), txt("F"), num(5), num(2)},
                                       {txt("C"), num(1), txt("M"), num(3), num(2)}});
        // The third column is the adult day, counted from 1. The female of the first treatment
        // becomes adult at age 3, so her days 1 and 2 are ages 3 and 4.
        const Table egg = eggs({{txt(first.c_str()), num(1), num(1), num(4)},
                                {txt(first.c_str()), num(1), num(2), num(6)},
                                {txt("B"), num(1), num(1), num(5)}});
        Table stages{lifetable_core::stages_columns(), {}};
        // Stage days must agree with the pre-adult days given above: 2 + 2 = 4 for the first
        // individual of B and 2 + 3 = 5 for the second. Keep both tables in step when changing
        // either.
        for (const auto& [id, stage, days] : std::vector<std::tuple<int, const char*, int>>{
                 {1, "Egg", 2}, {1, "Larva", 2}, {2, "Egg", 2}, {2, "Larva", 3}})
            stages.rows.push_back({txt("B"), num(id), txt(stage), num(days)});
        cohorts = lifetable_core::build_twosex_cohorts(ind, egg, &stages).cohorts;
        for (const auto& c : cohorts) {
            // The curves entry is added before the estimate so that its address can be handed over
            // to be filled. The address is taken anew on each pass, because growing the vector may
            // move the earlier entries.
            curves.emplace_back();
            estimates.push_back(lifetable_core::twosex_estimate(c, &curves.back()));
        }
        stats_bootstrap::BootstrapOptions options;
        options.n_boot = n_boot;
        options.random_state = 11;
        const auto boot = stats_bootstrap::twosex_bootstrap(cohorts, options);
        comparison = stats_bootstrap::compare_twosex(cohorts, estimates, boot, 0.05);
        run.n_boot = n_boot;
        run.n_completed = boot.n_completed;
        // The seed is recorded only when resampling took place. Without it the run sheet reads
        // "none (unseeded)", even though the options above always carry 11.
        if (n_boot > 0) run.seed = 11;
        run.input_name = "trial.xlsx";
        run.input_sha256 = std::string(64, 'f');
        run.version = "9.9.9";
        run.date = "2026-01-02";
    }
    workbook::TwoSexResults results() const {
        return {cohorts, estimates, curves, comparison, findings, run};
    }
};

// Clears what an earlier run left behind and returns a path in a folder that does not exist yet.
// The tests that write there therefore also need the writer to create the folder.
fs::path fresh_file(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "twosex_writer" / name;
    fs::remove_all(dir);
    return dir / "twosex_results.xlsx";
}

// Finds the first row whose leading cell equals the given text, so that a test need not depend on
// row positions. The result refers into the sheet, so the parsed workbook must outlive it.
const json& row_of(const json& sheet, const std::string& first_cell) {
    for (const auto& row : sheet["rows"])
        if (row[0] == first_cell) return row;
    // A static null value gives the function something to refer to after it returns. The failure
    // recorded next does not stop the test by itself; it names the missing row before the caller
    // goes on to use the null.
    static const json none;
    ADD_FAILURE() << "no row " << first_cell << " in " << sheet["name"];
    return none;
}

// Runs without bootstrap, so the expected cells can be worked out by hand from the fixture. Sheets
// are addressed by position after the list of names has been checked: 0 to 2 are the parameter and
// pairwise sheets, 3 to 8 two sheets per treatment, 9 the data check and 10 the run.
TEST(TwoSexWorkbook, EstimatesOnlyHoldEverySheetWithExactValuesAndEmptyUndefinedCells) {
    SKIP_WITHOUT_OPENPYXL();
    const Analysis a(0);
    const fs::path file = fresh_file("estimates");
    workbook::write_twosex_results(file, a.results());
    const json wb = writer_probe::read_workbook(file);
    ASSERT_TRUE(wb.is_array());
    EXPECT_EQ(
        writer_probe::sheet_names(wb),
        (std::vector<std::string>{"parameters", "parameters_raw", "pairwise", "life_table_A_1",
                                  "age_stage_A_1", "life_table_B", "age_stage_B", "life_table_C",
                                  "age_stage_C", "data_check", "run"}));

    const json& params = wb[0];
    EXPECT_EQ(params["rows"][0], json::parse(R"J(["Parameter","A/1","B","C"])J"));
    // The stages of every treatment head the table; a treatment without one shows a dash.
    EXPECT_EQ(params["rows"][1], json::parse(R"J(["Pre-adult (d)","3.50","—","3.00"])J"));
    EXPECT_EQ(row_of(params, "Egg (d)"), json::parse(R"J(["Egg (d)","—","2.00","—"])J"));
    EXPECT_EQ(row_of(params, "Larva (d)"), json::parse(R"J(["Larva (d)","—","2.50","—"])J"));
    // Eggs per female: 10 / 1 for A/1 and 5 / 2 for B, whose second female laid none. C has no
    // female to divide by and shows a dash.
    EXPECT_EQ(row_of(params, "Fecundity F (eggs/♀)"),
              json::parse(R"J(["Fecundity F (eggs/♀)","10.00","2.50","—"])J"));
    EXPECT_EQ(row_of(params, "r (d⁻¹)")[3], "—");
    EXPECT_EQ(params["rows"].back()[0],
              "Estimates without bootstrap: no standard errors and no tests.");

    const json& raw = wb[1];
    EXPECT_EQ(raw["rows"][0], json::parse(R"J(["Treatment","parameter","label","estimate","mean",
        "se","ci_low","ci_high","n_valid","letters"])J"));
    // The flags prove that the rows were met at all. Without them a missing row would skip its
    // checks inside the loop and the test would still pass.
    bool saw_r0 = false, saw_dt = false;
    for (const auto& row : raw["rows"]) {
        if (row[0] == "A/1" && row[1] == "R0") {
            saw_r0 = true;
            // R0 divides by all individuals and not by females: 10 eggs / 3. The raw sheet keeps
            // the full number, where the parameters sheet shows formatted text.
            EXPECT_DOUBLE_EQ(row[3].get<double>(), 10.0 / 3);
            EXPECT_EQ(row[8], 0);
        }
        if (row[0] == "C" && row[1] == "DT") {
            saw_dt = true;
            EXPECT_EQ(row[3], nullptr) << "undefined: an empty cell";
        }
        if (row[0] == "B" && row[1] == "stage_days[Larva]") {
            EXPECT_EQ(row[2], "Days in Larva");
        }
    }
    EXPECT_TRUE(saw_r0 && saw_dt);
    EXPECT_EQ(wb[2]["rows"].size(), 1u) << "no bootstrap, no pairs";

    // Ages 0 to 4; the female lays 4 eggs at age 3 (its first adult day), 6 at age 4. Right of
    // the table a cell names the treatment that the sheet's name could not hold as it is.
    EXPECT_EQ(wb[3]["rows"][0],
              json::parse(R"J(["age","lx","mx","lxmx","fx",null,"Treatment","A/1"])J"));
    // A header and five ages. Row 0 is the header, so age x stands in row x + 1 and the checks on
    // row 4 below concern age 3.
    EXPECT_EQ(wb[3]["rows"].size(), 6u);
    EXPECT_EQ(wb[3]["rows"][1][1], 1);
    // At age 3 the 4 eggs are spread over the 3 individuals that started, which gives lxmx = 4 /
    // 3. The next column, fx, stays at 4 because one female laid them.
    EXPECT_DOUBLE_EQ(wb[3]["rows"][4][3].get<double>(), 4.0 / 3);
    EXPECT_EQ(wb[3]["rows"][4][4], 4);
    EXPECT_EQ(wb[4]["rows"][0], json::parse(R"J(["age","s_xj[Pre-adult]","s_xj[Female]",
        "s_xj[Male]","e_xj[Pre-adult]","e_xj[Female]","e_xj[Male]","v_xj[Pre-adult]",
        "v_xj[Female]","v_xj[Male]",null,"Treatment","A/1"])J"));
    // B has recorded stages, so its first column is a named stage where A/1 has the single
    // "Pre-adult".
    EXPECT_EQ(wb[6]["rows"][0][1], "s_xj[Egg]");

    EXPECT_EQ(wb[9]["rows"], json::parse(R"J([["severity","kind","sheet","row","column","value",
        "message"],["warning","egg_of_male","eggs",7,"FemaleID","2","The row names a male."]])J"));
    EXPECT_EQ(wb[10]["rows"], json::parse(R"J([["item","value"],
        ["method","age-stage, two-sex life table"],
        ["bootstrap iterations asked",0],["bootstrap iterations done",0],
        ["seed","none (unseeded)"],["alpha",0.05],
        ["interval","2.5 and 97.5 percentiles of the bootstrap samples"],
        ["input file","trial.xlsx"],
        ["input SHA-256","ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"],
        ["Vantora version","9.9.9"],["date","2026-01-02"]])J"));
}

// Resampled values are not pinned to exact numbers here. The test checks their form, the number of
// rows and the agreement between columns, with 40 iterations to keep it short.
TEST(TwoSexWorkbook, BootstrapAddsErrorsLettersAndPairsOfEveryParameter) {
    SKIP_WITHOUT_OPENPYXL();
    const Analysis a(40);
    const fs::path file = fresh_file("bootstrap");
    workbook::write_twosex_results(file, a.results());
    const json wb = writer_probe::read_workbook(file);
    ASSERT_TRUE(wb.is_array());

    const json& f_row = row_of(wb[0], "Fecundity F (eggs/♀)");
    // Columns 1 and 2 are A/1 and B. C is left out because it has no females and so no fecundity
    // to put an error or a letter on.
    for (int t = 1; t <= 2; ++t) {
        const std::string cell = f_row[t];
        EXPECT_NE(cell.find(" ± "), std::string::npos) << cell;
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(cell.back()))) << "letters: " << cell;
    }
    EXPECT_NE(wb[0]["rows"].back()[0].get<std::string>().find("40 bootstrap samples"),
              std::string::npos);

    const json& pairs = wb[2]["rows"];
    // Stops the test if the sheet holds only its header, since the loops below would then check
    // nothing.
    ASSERT_GT(pairs.size(), 1u);
    std::size_t written = 0;
    // The comparison keeps one table per key, and the sheet puts them all under one another. The
    // sum of their sizes plus the header must equal the row count, so a dropped or doubled table
    // shows up.
    for (const auto& [key, table] : a.comparison.pairwise) written += table.size();
    EXPECT_EQ(pairs.size(), written + 1);
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i][7], 40);
        for (int c = 3; c <= 6; ++c)
            EXPECT_TRUE(pairs[i][c].is_number() || pairs[i][c].is_null()) << pairs[i];
    }
    EXPECT_EQ(row_of(wb[10], "seed")[1], 11) << "a number";

    // The difference says its direction; each p keeps its number and reads as everywhere else.
    EXPECT_EQ(pairs[0], json::parse(R"J(["param","A","B","diff (B − A), mean of paired differences",
        "ci_low","ci_high","p_bootstrap","n_boot","p"])J"));
    bool saw_zero = false;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        // Converting a null cell to a number throws, so this line also demands a numeric p in
        // every pair, although the loop above accepts null.
        const double p = pairs[i][6];
        const std::string format = wb[2]["number_formats"][i][6];
        EXPECT_EQ(pairs[i][8], lifetable_core::format_p_value(p, 40, 2));
        // The cell keeps the number 0 and the format alone turns it into "< 0.03". With 40 samples
        // the smallest step is 1 / 40 = 0.025, which is 0.03 at two decimals. Positive values take
        // the second section and show two decimals.
        EXPECT_EQ(format, R"([=0]"< 0.03";[>0]0.00;0.00)");
        saw_zero = saw_zero || p == 0;
    }
    EXPECT_TRUE(saw_zero) << "the fixture has pairs that never cross zero";
}

TEST(TwoSexWorkbook, LongLabelsLargeSeedsAndACleanCheckReadPlainly) {
    SKIP_WITHOUT_OPENPYXL();
    // The label has 37 characters and a slash, so it breaks both the 31-character limit and the
    // character rules for sheet names. The full text must survive in the header cells to the right
    // of the tables.
    const std::string label = "Abamectin 0.5 ml/L, second generation";
    Analysis a(0, label);
    a.findings.clear();
    // Set on the run information after the analysis was built, so it exercises only how a seed is
    // written. The small seed 11 in the bootstrap test comes back as a number, while this one must
    // come back as text.
    a.run.seed = std::uint64_t{1} << 60;
    const fs::path file = fresh_file("long_label");
    workbook::write_twosex_results(file, a.results());
    const json wb = writer_probe::read_workbook(file);
    ASSERT_TRUE(wb.is_array());
    // Sheets 3 and 4 are the life table and the age-stage table of the first treatment, the one
    // with the long label.
    for (const int sheet : {3, 4}) {
        EXPECT_EQ(wb[sheet]["name"].get<std::string>().size(), 31u);
        const json& head = wb[sheet]["rows"][0];
        EXPECT_EQ(head[head.size() - 2], "Treatment");
        EXPECT_EQ(head.back(), label);
    }
    EXPECT_EQ(wb[9]["rows"], json::parse(R"J([["severity","kind","sheet","row","column","value",
        "message"],["No findings.",null,null,null,null,null,null]])J"));
    EXPECT_EQ(row_of(wb[10], "seed")[1], "1152921504606846976")
        << "beyond 2^53 a number cell would not hold the seed exactly";
}

TEST(TwoSexWorkbook, AnUnwritablePlaceIsAnError) {
    const Analysis a(0);
    // The cleared folder path is reused as the name of a plain file. Its parent has to be created
    // first, or the stream could not open the file and nothing would stand in the writer's way.
    const fs::path blocker = fresh_file("blocked").parent_path();
    fs::create_directories(blocker.parent_path());
    { std::ofstream(blocker) << "a file where the folder should be"; }
    EXPECT_THROW(workbook::write_twosex_results(blocker / "x.xlsx", a.results()),
                 lifetable_core::Error);
}

}  // namespace

namespace {

// A projection of "B" by hand: two stages, three days; its lower sample stopped after day 1
// and its upper band past the ceiling on day 2.
stats_bootstrap::ProjectionRun projection_of_b() {
    using lifetable_core::SeriesKind;
    stats_bootstrap::ProjectionRun p;
    p.settings.start.stages = {{"Egg", 4}};
    p.settings.days = 2;
    p.n_boot = 10;
    auto& t = p.treatments.emplace_back();
    // Index of "B" in the fixture's cohorts, counted from 0; it has to match the label set next.
    t.cohort = 1;
    t.label = "B";
    t.stages = {"Egg", "Female"};
    t.lambda = 1.25;
    // Neither NaN here nor a period of 0 below is written as a number: the summary sheet must
    // leave both cells empty.
    t.damping_ratio = std::nan("");
    t.period = 0;
    // One inner list per stage and one entry per age. The lists sum to 0.75 and 0.25, the same
    // values as stable_stage, so the two fields must be changed together.
    t.axj = {{0.5, 0.25, 0}, {0, 0, 0.25}};
    t.stable_stage = {0.75, 0.25};
    // Builds the series of one projection from its stage counts. Both lists need the same length,
    // because the total is added day by day and the last day is that length less one. Births are a
    // fixed list and get no band or sample columns in the expected sheet.
    auto series = [](std::vector<double> egg, std::vector<double> female) {
        lifetable_core::Projection pr;
        pr.last_day = static_cast<std::int64_t>(egg.size()) - 1;
        std::vector<double> total;
        for (std::size_t d = 0; d < egg.size(); ++d) total.push_back(egg[d] + female[d]);
        pr.series = {{SeriesKind::stage_total, "Egg", true, egg},
                     {SeriesKind::stage_total, "Female", true, female},
                     {SeriesKind::total, "total", true, total},
                     {SeriesKind::births, "births", false, {0, 1, 2}}};
        return pr;
    };
    t.projection = series({4, 3, 2}, {0, 1, 2});
    p.boot.n_boot = p.boot.n_completed = 10;
    auto& u = p.boot.treatments.emplace_back();
    u.lambda_n_valid = 9;
    // The 7 and the 1.1 come back as lower_iteration and lower_lambda in the summary. Two values
    // per stage end this sample on day 1, while the projection runs to day 2.
    u.lower = stats_bootstrap::ProjectionSample{1, 7, 1.1, series({4, 2}, {0, 1})};
    u.upper = stats_bootstrap::ProjectionSample{9, 3, 1.4, series({4, 5, 6}, {0, 2, 3})};
    u.bands_n_valid = 10;
    u.bands_n_used = 8;
    // Infinity marks an upper band past the ceiling. It is placed on day 2 alone, so days 0 and 1
    // keep finite bands.
    const double inf = HUGE_VAL;
    u.bands = {{SeriesKind::stage_total, "Egg", {4, 2, 1}, {4, 5, inf}},
               {SeriesKind::stage_total, "Female", {0, 0, 1}, {0, 2, inf}},
               {SeriesKind::total, "total", {4, 3, 2}, {4, 7, inf}}};
    return p;
}

// Hand-set results give exact expected cells. The projection is attached by pointer, so it has to
// stay alive until the workbook is written.
TEST(TwoSexWorkbook, ProjectionSheetsFollowTheCurvesAndLeaveUndefinedCellsEmpty) {
    SKIP_WITHOUT_OPENPYXL();
    const Analysis a(0);
    const auto projection = projection_of_b();
    auto results = a.results();
    results.projection = &projection;
    const fs::path file = fresh_file("projection");
    workbook::write_twosex_results(file, results);
    const json wb = writer_probe::read_workbook(file);
    const auto names = writer_probe::sheet_names(wb);
    // Skips the nine sheets that come before: three for the parameters and pairs, then two for
    // each of three treatments. The three projection sheets follow them and push the run sheet
    // from index 10 to 13.
    const std::vector<std::string> tail(names.begin() + 9, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"projection", "projection_B", "stable_B",
                                              "data_check", "run"}));
    const json& summary = wb[9];
    EXPECT_EQ(summary["rows"][0], json::parse(R"J(["Treatment","lambda","damping_ratio","period",
        "A[Egg]","A[Female]","lambda_n_valid","lower_iteration","lower_lambda","upper_iteration",
        "upper_lambda","bands_n_valid","bands_n_used"])J"));
    EXPECT_EQ(summary["rows"][1], json::parse(R"J(["B",1.25,null,null,0.75,0.25,9,7,1.1,3,1.4,
        10,8])J"));
    const json& days = wb[10];
    EXPECT_EQ(days["rows"][0], json::parse(R"J(["day","N[Egg]","N[Female]","N[total]","births",
        "low[Egg]","high[Egg]","low[Female]","high[Female]","low[total]","high[total]",
        "lambda_low[Egg]","lambda_low[Female]","lambda_low[total]","lambda_high[Egg]",
        "lambda_high[Female]","lambda_high[total]",null,"Treatment","B"])J"));
    // Past the ceiling and past the lower sample's last day: empty cells.
    EXPECT_EQ(days["rows"][3], json::parse(R"J([2,2,2,4,2,1,null,1,null,2,null,null,null,null,6,3,
        9,null,null,null])J"));
    const json& stable = wb[11];
    EXPECT_EQ(stable["rows"][1][1], 0.5);
    EXPECT_EQ(row_of(wb[13], "projection start")[1], "Egg 4");
    EXPECT_EQ(row_of(wb[13], "projection bands")[1],
              "2.5 and 97.5 percentiles, day by day, of B: 8 of 10 valid replicates (memory "
              "limit: the first 8 in iteration order)");
}

// With consumption data the day's consumption and its running sum follow the births, their
// bands the total's and their samples' values each side's total.
TEST(TwoSexWorkbook, ProjectionSheetAddsTheConsumptionColumns) {
    using lifetable_core::SeriesKind;
    SKIP_WITHOUT_OPENPYXL();
    const Analysis a(0);
    auto projection = projection_of_b();
    // Appends the daily amounts and then their running sum, so {0, 1.5, 3} also gives {0, 1.5,
    // 4.5}. The pair goes in after the births, in the order the expected columns have.
    auto eat = [](lifetable_core::Projection& pr, std::vector<double> eaten) {
        std::vector<double> sum;
        for (const double v : eaten) sum.push_back((sum.empty() ? 0 : sum.back()) + v);
        pr.series.push_back({SeriesKind::consumption, "consumption", true, eaten});
        pr.series.push_back(
            {SeriesKind::consumption_cumulative, "consumption_cumulative", true, sum});
    };
    projection.consumption = true;
    eat(projection.treatments[0].projection, {0, 1.5, 3});
    auto& u = projection.boot.treatments[0];
    // Two values only, to match the lower sample that ends on day 1. Its consumption cells on day
    // 2 are therefore empty like those of its stages.
    eat(u.lower->projection, {0, 1});
    eat(u.upper->projection, {0, 2, 4});
    u.bands.push_back({SeriesKind::consumption, "consumption", {0, 1, 2}, {0, 2, HUGE_VAL}});
    u.bands.push_back({SeriesKind::consumption_cumulative,
                       "consumption_cumulative",
                       {0, 1, 3},
                       {0, 2, HUGE_VAL}});
    auto results = a.results();
    results.projection = &projection;
    const fs::path file = fresh_file("projection_consumption");
    workbook::write_twosex_results(file, results);
    const json wb = writer_probe::read_workbook(file);
    const json& days = wb[10];
    EXPECT_EQ(days["rows"][0], json::parse(R"J(["day","N[Egg]","N[Female]","N[total]","births",
        "consumption","consumption_cumulative","low[Egg]","high[Egg]","low[Female]","high[Female]",
        "low[total]","high[total]","low[consumption]","high[consumption]",
        "low[consumption_cumulative]","high[consumption_cumulative]","lambda_low[Egg]",
        "lambda_low[Female]","lambda_low[total]","lambda_low[consumption]",
        "lambda_low[consumption_cumulative]","lambda_high[Egg]","lambda_high[Female]",
        "lambda_high[total]","lambda_high[consumption]","lambda_high[consumption_cumulative]",
        null,"Treatment","B"])J"));
    // On day 2 the projection has eaten 3, in all 4.5, and the upper sample 4, in all 0 + 2 + 4 =
    // 6. The lower bands are 2 and 3, and the infinite upper ones are empty.
    EXPECT_EQ(days["rows"][3], json::parse(R"J([2,2,2,4,2,3,4.5,1,null,1,null,2,null,2,null,3,
        null,null,null,null,null,null,6,3,9,4,6,null,null,null])J"));
}

// A thousand treatments compared in pairs on every parameter: millions of rows, refused
// before a bootstrap builds them; a few hundred fit.
TEST(TwoSexWriter, APairwiseSheetNoWorkbookHoldsIsRefusedBeforeTheBootstrap) {
    // 1000 treatments make 1000 × 999 / 2 = 499,500 pairs, so three parameters already pass the
    // 1,048,576 rows of a sheet. 250 make 31,125 pairs, which leaves room for 33 parameters.
    for (const auto& [treatments, refused] : {std::pair{1000, true}, std::pair{250, false}}) {
        std::vector<Ind> rows;
        // One female per treatment and no eggs at all: the check takes the cohorts alone, so
        // neither estimates nor resampling are needed to reach it.
        for (int t = 0; t < treatments; ++t)
            rows.push_back({num(t), num(1), txt("F"), num(3), num(2)});
        const auto cohorts = lifetable_core::build_twosex_cohorts(individuals(rows), eggs({}));
        if (refused)
            EXPECT_THROW(workbook::check_twosex_pairwise_rows(cohorts.cohorts),
                         lifetable_core::Error);
        else
            EXPECT_NO_THROW(workbook::check_twosex_pairwise_rows(cohorts.cohorts));
    }
}

}  // namespace
