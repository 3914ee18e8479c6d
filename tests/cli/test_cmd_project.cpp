// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_run.h"

namespace {

using cli_test::example_workbook;
using cli_test::run_cli;
using cli_test::shell_quote;
using json = nlohmann::ordered_json;

// Drives the project command through run_cli and checks its JSON, its text, its exit status and
// its error stream. The JSON is parsed into an ordered type, so that keys_of can compare the order
// of the keys as well as their names. expect_projection holds the shape shared by the main
// projection and by the one attached to a bootstrap sample. Tests that compare two runs give both
// the same seed, since otherwise the replicates could not be expected to match.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

// Text without a newline comes back whole, because find then yields npos and substr takes
// everything; empty text gives an empty string.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Fits only projections without consumption, since the key list is exact and a consumption sheet
// adds two keys. The expected length comes from the reported last_day, not from the requested
// --days, so it would hold for a projection that stopped early too.
void expect_projection(const json& p, std::size_t stages) {
    EXPECT_EQ(keys_of(p),
              (std::vector<std::string>{"last_day", "day", "stage_totals", "total", "births"}));
    // Day 0 counts as an entry: a last_day of 30 means 31 values in each daily series.
    const auto days = p["last_day"].get<std::size_t>() + 1;
    EXPECT_TRUE(p["day"].back().is_number_integer());
    EXPECT_EQ(p["day"].size(), days);
    EXPECT_EQ(p["stage_totals"].size(), stages);
    EXPECT_EQ(p["total"].size(), days);
    EXPECT_EQ(p["births"].size(), days);
}

TEST(CmdProject, JsonHasEveryKeyInOrder) {
    const auto run = run_cli("project " + example_workbook() +
                             " --days 30 --start 'L1=20, Pupa = 5' --start Male=0 --n-boot 300 "
                             "--seed 11 --json");
    // Stops the test on failure, because parsing empty output below would throw and hide the error
    // text.
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"method", "days", "start", "n_boot",
                                                      "n_completed", "seed", "treatments"}));
    EXPECT_EQ(doc["method"], "age-stage two-sex projection");
    EXPECT_EQ(doc["days"], 30);
    // Both --start options are merged into one object and the spaces around names and counts are
    // gone. Male=0 leaves no entry, and whole counts are still written as floating-point numbers,
    // 20.0 and not 20.
    EXPECT_EQ(doc["start"].dump(), R"({"stages":{"L1":20.0,"Pupa":5.0}})");
    EXPECT_EQ(doc["n_completed"], 300);
    EXPECT_EQ(doc["seed"], 11);
    // An assertion, not an expectation, because the lines below index into the array and need the
    // element to exist.
    ASSERT_EQ(doc["treatments"].size(), 4u);
    const json& t = doc["treatments"][0];
    EXPECT_EQ(keys_of(t),
              (std::vector<std::string>{"Treatment", "stages", "lambda", "damping_ratio", "period",
                                        "stable_stage", "stable_age_stage", "projection",
                                        "lambda_samples", "bands"}));
    EXPECT_EQ(t["stages"], json::parse(R"(["Egg","L1","L2","Pupa","Female","Male"])"));
    EXPECT_EQ(keys_of(t["stable_stage"]), t["stages"].get<std::vector<std::string>>());
    EXPECT_EQ(keys_of(t["stable_age_stage"]), (std::vector<std::string>{"age", "axj"}));
    EXPECT_EQ(t["stable_age_stage"]["axj"]["Egg"].size(), t["stable_age_stage"]["age"].size());
    EXPECT_TRUE(t["period"].is_number_integer());
    expect_projection(t["projection"], 6);
    // Day 0 is the starting population itself: 20 L1 and 5 Pupa make 25, with no eggs among them.
    EXPECT_DOUBLE_EQ(t["projection"]["total"][0].get<double>(), 25);
    EXPECT_EQ(t["projection"]["stage_totals"]["Egg"][0], 0.0);

    const json& samples = t["lambda_samples"];
    EXPECT_EQ(keys_of(samples), (std::vector<std::string>{"n_valid", "lower", "upper"}));
    EXPECT_EQ(keys_of(samples["lower"]),
              (std::vector<std::string>{"rank", "iteration", "lambda", "projection"}));
    // Integer form of 2.5% of n_valid rounded up, free of floating-point error. With 300 valid
    // replicates it is (7500 + 999) / 1000 = 8, the ceiling of 7.5.
    EXPECT_EQ(samples["lower"]["rank"], (25 * samples["n_valid"].get<int>() + 999) / 1000);
    EXPECT_LE(samples["lower"]["lambda"].get<double>(), samples["upper"]["lambda"].get<double>());
    expect_projection(samples["upper"]["projection"], 6);
    const json& bands = t["bands"];
    EXPECT_EQ(keys_of(bands),
              (std::vector<std::string>{"n_valid", "n_used", "total", "stage_totals"}));
    // No valid replicate may be dropped from the bands in this run.
    EXPECT_EQ(bands["n_used"], bands["n_valid"]);
    EXPECT_EQ(keys_of(bands["total"]), (std::vector<std::string>{"low", "high"}));
    // The bands run day by day alongside the main projection, so both must have the same length.
    EXPECT_EQ(bands["total"]["low"].size(), t["projection"]["day"].size());
    EXPECT_EQ(keys_of(bands["stage_totals"]), t["stages"].get<std::vector<std::string>>());
}

// With a consumption sheet every projection adds the day's consumption and its running sum,
// banded as the totals; treatment B of the fixture has no counted row: nulls.
TEST(CmdProject, ConsumptionFollowsTheBirthsWithItsBands) {
    const std::string fixture =
        shell_quote(std::string(VANTORA_FIXTURES_DIR) + "/every_consumption_finding.xlsx");
    const auto run = run_cli("project " + fixture + " --days 8 --n-boot 40 --seed 3 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    const std::vector<std::string> keys{"last_day", "day",         "stage_totals",          "total",
                                        "births",   "consumption", "consumption_cumulative"};
    const json& a = doc["treatments"][0];
    EXPECT_EQ(keys_of(a["projection"]), keys);
    EXPECT_EQ(keys_of(a["lambda_samples"]["upper"]["projection"]), keys);
    // Ten eggs: the larvae of A eat 1.5 a day each on days 2 and 3.
    const json& eaten = a["projection"]["consumption"];
    EXPECT_EQ(eaten.size(), 9u);
    EXPECT_EQ(eaten[2], 15.0);
    double sum = 0;
    for (std::size_t d = 0; d < eaten.size(); ++d) {
        sum += eaten[d].get<double>();
        // Exact equality of doubles holds only if the command adds the days in this same order
        // from day 0; another order of summation could differ in the last bit.
        EXPECT_EQ(a["projection"]["consumption_cumulative"][d].get<double>(), sum) << d;
    }
    EXPECT_EQ(keys_of(a["bands"]),
              (std::vector<std::string>{"n_valid", "n_used", "total", "stage_totals", "consumption",
                                        "consumption_cumulative"}));
    for (const char* key : {"consumption", "consumption_cumulative"}) {
        EXPECT_EQ(keys_of(a["bands"][key]), (std::vector<std::string>{"low", "high"}));
        EXPECT_EQ(a["bands"][key]["high"].size(), 9u);
    }
    const json& b = doc["treatments"][1];
    // A treatment without consumption data keeps the same keys and gets null values, so a reader
    // of the JSON need not test whether the keys exist.
    EXPECT_EQ(keys_of(b["projection"]), keys);
    EXPECT_TRUE(b["projection"]["consumption"].is_null());
    EXPECT_TRUE(b["bands"]["consumption_cumulative"].is_null());

    const auto text = run_cli("project " + fixture + " --days 8 --n-boot 40 --seed 3");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Births  Consumption  Consumption (cumulative)  Total 2.5%"),
              std::string::npos);
    // The newline in the searched text pins the consumption band as the last columns of the table.
    EXPECT_NE(text.out.find("Consumption 2.5%  Consumption 97.5%\n"), std::string::npos);
}

TEST(CmdProject, WithoutBootstrapSamplesAndBandsAreNull) {
    const auto run = run_cli("project " + example_workbook() + " --days 5 --eggs 2.5 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["start"].dump(), R"({"eggs":2.5})");
    // No --n-boot was given, so this is the default: no bootstrap, and hence no seed to report
    // either.
    EXPECT_EQ(doc["n_boot"], 0);
    EXPECT_EQ(doc["seed"], nullptr);
    EXPECT_EQ(doc["treatments"][1]["lambda_samples"], nullptr);
    EXPECT_EQ(doc["treatments"][1]["bands"], nullptr);
    // Index 5 is the last of days 0 to 5. The total is still the 2.5 eggs of the start, which
    // shows that a fractional count is carried without rounding.
    EXPECT_EQ(doc["treatments"][1]["projection"]["total"][5], 2.5);
}

// The draws are those of every treatment, whichever are projected and on however many threads.
TEST(CmdProject, ReplicatesDoNotDependOnTreatmentsOrThreads) {
    const std::string common =
        "project " + example_workbook() + " --days 20 --n-boot 150 --seed 9 --json";
    const auto all = run_cli(common + " --threads 1");
    // The treatments are named in the reverse of their workbook order, and the thread count
    // differs from the first run, to show that neither affects the result.
    const auto some = run_cli(common + " --threads 5 --treatment 'Neem 1.0%' --treatment Control");
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(some.status, 0) << some.err;
    const json a = json::parse(all.out), b = json::parse(some.out);
    ASSERT_EQ(b["treatments"].size(), 2u);
    EXPECT_EQ(b["treatments"][0]["Treatment"], "Control");
    // Compares the whole object, samples and bands included. Drawing only for the selected
    // treatments would shift the random numbers and make these differ.
    EXPECT_EQ(b["treatments"][0], a["treatments"][0]);
    // Index 1 of the selection is index 2 of the full run, as the treatment between them was not
    // asked for.
    EXPECT_EQ(b["treatments"][1], a["treatments"][2]);
}

TEST(CmdProject, TextBeginsWithTheStartAndShowsTheBands) {
    // Neither --eggs nor --days is given, so the first line also fixes their defaults, 10 eggs and
    // 60 days.
    const auto eggs = run_cli("project " + example_workbook() + " --n-boot 100 --seed 1");
    ASSERT_EQ(eggs.status, 0) << eggs.err;
    EXPECT_EQ(first_line(eggs.out),
              "Population projection from 10 eggs over 60 days (age-stage, two-sex life table)");
    EXPECT_NE(eggs.out.find("Treatment Control: lambda 1.22536, damping ratio "),
              std::string::npos);
    EXPECT_NE(eggs.out.find("100 of 100 valid replicates"), std::string::npos);
    EXPECT_NE(eggs.out.find("Total 97.5%"), std::string::npos);
    EXPECT_NE(eggs.out.find("Total \u03bb 2.5%"), std::string::npos);
    // The samples' lambda is written like every other number of the text: six significant
    // digits, so that two samples a few 1e-5 apart do not read as one.
    const auto as_json = run_cli("project " + example_workbook() + " --n-boot 100 --seed 1 --json");
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    const json doc = json::parse(as_json.out);
    const json& samples = doc["treatments"][0]["lambda_samples"];
    for (const char* which : {"lower", "upper"}) {
        const json& s = samples[which];
        std::ostringstream expected;
        // Without std::fixed, a precision of 6 means significant digits, not decimals: 1.2253649
        // would be written as 1.22536.
        expected << "iteration " << s["iteration"].get<int>() << " (rank " << s["rank"].get<int>()
                 << ", \u03bb " << std::setprecision(6) << s["lambda"].get<double>() << ")";
        EXPECT_NE(eggs.out.find(expected.str()), std::string::npos) << expected.str();
    }
    const auto stages =
        run_cli("project " + example_workbook() + " --start Egg=20,Pupa=5 --days 3");
    EXPECT_EQ(first_line(stages.out),
              "Population projection from Egg 20, Pupa 5 over 3 days "
              "(age-stage, two-sex life table)");
    // A count of one switches both nouns to the singular, "1 egg" and "1 day".
    const auto one = run_cli("project " + example_workbook() + " --eggs 1 --days 1");
    EXPECT_EQ(first_line(one.out),
              "Population projection from 1 egg over 1 day (age-stage, two-sex life table)");
}

TEST(CmdProject, StopsAProjectionThatWouldPassTheCeiling) {
    // The longest accepted --days, limited to one treatment so that err holds a single notice.
    const auto run =
        run_cli("project " + example_workbook() + " --days 3650 --treatment Control --json");
    // Stopping early is not a failure: the status stays 0, the notice goes to err, and the output
    // is still valid JSON.
    ASSERT_EQ(run.status, 0) << run.err;
    const auto last = json::parse(run.out)["treatments"][0]["projection"]["last_day"].get<int>();
    EXPECT_LT(last, 3650);
    EXPECT_EQ(run.err, "Projection of 'Control' stopped after day " + std::to_string(last) +
                           ": the next day's total would pass 1e300.\n");
}

TEST(CmdProject, RefusesBadUsageAndWhatItCannotProject) {
    const std::string wb = example_workbook();
    const std::string missing = shell_quote(std::string(VANTORA_TEST_TMP) + "/missing.xlsx");
    // Status 2 stands for a command line refused with the usage text, 1 for an error reported
    // without that requirement. A negative --seed belongs to the second group, although it is an
    // option value too.
    struct Case {
        std::string args;
        int status;
        std::string first_line;  // a prefix
    };
    const std::string usage = "vantora-cli project: ";
    // The cases sit just outside the accepted ranges where there is a bound: --days 0 and 3651 are
    // refused while 3650 runs in the test above, and --n-boot fails one past its maximum of
    // 10000000.
    const std::vector<Case> cases{
        {wb + " --colour red", 2, usage},
        {wb + " --days 0", 2, usage + "--days"},
        {wb + " --days 3651", 2, usage + "--days"},
        {wb + " --days 1.5", 2, usage + "--days"},
        {wb + " --eggs 0", 2, usage + "--eggs"},
        {wb + " --eggs 2e15", 2, usage + "--eggs"},
        {wb + " --eggs many", 2, usage + "--eggs"},
        {wb + " --eggs 5 --start Egg=1", 2, usage + "--eggs and --start"},
        {wb + " --start Egg", 2, usage + "--start"},
        {wb + " --start ' =3'", 2, usage + "--start"},
        {wb + " --start Egg=-1", 2, usage + "--start"},
        {wb + " --start Egg=2e15", 2, usage + "--start"},
        {wb + " --start Egg=x", 2, usage + "--start"},
        {wb + " --start Egg=1 --start Egg=2", 2, usage + "--start names the stage 'Egg' twice"},
        {wb + " --start Egg=0", 2, usage + "--start"},
        {wb + " --threads 0", 2, usage + "--threads"},
        {missing, 1, "Load error: "},
        {wb + " --n-boot 10000001", 1,
         "Bootstrap error: Iteration count must be at most 10000000."},
        {wb + " --seed -1", 1, "Bootstrap error: Seed must be a non-negative whole number."},
        {wb + " --treatment Nope", 1, "Projection error: no treatment 'Nope'."},
        {wb + " --start Adult=3,Egg=1", 1,
         "Projection error: treatment 'Control' has no stage 'Adult' (its stages: Egg, L1, L2, "
         "Pupa, Female, Male)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = run_cli("project " + c.args);
        EXPECT_EQ(run.status, c.status);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix; the full line goes into the failure message.
        EXPECT_EQ(first_line(run.err).rfind(c.first_line, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: vantora-cli"), std::string::npos);
        }
    }
    // A stage with count 0 need not exist.
    EXPECT_EQ(run_cli("project " + wb + " --start Adult=0,Egg=1 --days 2").status, 0);
}

TEST(CmdProject, CtrlCPrintsTheCompletedIterationsAndExits130) {
    // The arguments go in as a list, so the path is not quoted for a shell. The iteration count is
    // the largest one accepted, to keep the run busy until the interrupt arrives.
    const auto run = cli_test::run_cli_interrupted(
        {"project", std::string(VANTORA_SOURCE_DIR) + "/examples/example_lifetable.xlsx",
         "--n-boot", "10000000", "--seed", "7", "--threads", "2", "--json", "--progress"});
    EXPECT_EQ(run.status, 130);
    const auto doc = json::parse(run.out);
    const auto completed = doc["n_completed"].get<std::int64_t>();
    // At least one iteration must have finished before the interrupt, or there would be no partial
    // result to check.
    ASSERT_GT(completed, 0);
    EXPECT_LT(completed, 10000000);
    // The bands are built from the completed iterations alone, not from the number requested.
    EXPECT_EQ(doc["treatments"][0]["bands"]["n_valid"].get<std::int64_t>(), completed);
    EXPECT_EQ(run.err,
              "Cancelled: " + std::to_string(completed) + " of 10000000 iterations completed.\n");
}

}  // namespace
