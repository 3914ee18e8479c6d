// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace {

using cli_test::example_workbook;
using cli_test::run_cli;
using cli_test::shell_quote;
using json = nlohmann::ordered_json;

// Checks the twosex command, and the check command at the end, by comparing their JSON keys,
// selected values, text and exit statuses with expectations. The expected key lists are assembled
// from two shared constants, kScalars and kConsumptionScalars, to which each test appends the
// stage keys of its workbook. Since the JSON type keeps insertion order, those comparisons also
// fix the order in which the commands write their keys.
const std::string kEveryFinding =
    shell_quote(std::string(VANTORA_FIXTURES_DIR) + "/every_finding.xlsx");

// The order is part of the expectation. The lists for parameters, bootstrap and pairwise all start
// from this one, so a new scalar has to be inserted here at the place where the command writes it.
const std::vector<std::string> kScalars{
    "N",
    "N_female",
    "N_male",
    "N_unsexed",
    "N_preadult_dead",
    "preadult_survival",
    "sex_ratio",
    "preadult_days",
    "preadult_days_female",
    "preadult_days_male",
    "adult_longevity_female",
    "adult_longevity_male",
    "total_longevity",
    "total_longevity_female",
    "total_longevity_male",
    "F",
    "APOP",
    "TPOP",
    "oviposition_days",
    "R0",
    "GRR",
    "r",
    "lambda",
    "T",
    "DT",
};

// Relies on ordered_json: the default nlohmann::json sorts object keys, which would hide a change
// in their order.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

TEST(CmdTwoSex, JsonHasEveryKeyInOrder) {
    const auto run =
        run_cli("twosex " + example_workbook() + " --n-boot 200 --seed 2024 --json --curves");
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(keys_of(doc),
              (std::vector<std::string>{"method", "n_boot", "n_completed", "seed", "alpha",
                                        "treatments", "pairwise", "letters"}));
    EXPECT_EQ(doc["method"], "age-stage two-sex");
    EXPECT_EQ(doc["n_boot"], 200);
    EXPECT_EQ(doc["n_completed"], 200);
    EXPECT_EQ(doc["seed"], 2024);
    EXPECT_EQ(doc["alpha"], 0.05);
    ASSERT_EQ(doc["treatments"].size(), 4u);
    const json& control = doc["treatments"][0];
    EXPECT_EQ(keys_of(control),
              (std::vector<std::string>{"Treatment", "stages", "parameters", "bootstrap", "curves",
                                        "egg_rows_left_out"}));
    EXPECT_EQ(control["Treatment"], "Control");
    EXPECT_EQ(control["stages"], json::parse(R"(["Egg","L1","L2","Pupa","Female","Male"])"));
    // Stage durations take two forms. Under parameters they are one nested object, stage_days,
    // while bootstrap and pairwise flatten them into one key per stage, such as stage_days[Egg].
    auto parameter_keys = kScalars;
    parameter_keys.push_back("stage_days");
    EXPECT_EQ(keys_of(control["parameters"]), parameter_keys);
    // Only the stages before adulthood have a duration here; Female and Male are in the stages
    // list but not in this object.
    EXPECT_EQ(keys_of(control["parameters"]["stage_days"]),
              (std::vector<std::string>{"Egg", "L1", "L2", "Pupa"}));
    EXPECT_TRUE(control["parameters"]["N"].is_number_integer());
    auto boot_keys = kScalars;
    for (const char* s : {"Egg", "L1", "L2", "Pupa"})
        boot_keys.push_back(std::string("stage_days[") + s + "]");
    EXPECT_EQ(keys_of(control["bootstrap"]), boot_keys);
    EXPECT_EQ(keys_of(control["bootstrap"]["r"]),
              (std::vector<std::string>{"mean", "se", "ci_low", "ci_high", "n_valid"}));
    EXPECT_EQ(keys_of(control["curves"]),
              (std::vector<std::string>{"age", "lx", "mx", "lxmx", "fx", "sxj", "exj", "vxj"}));
    // Each of these curves is an object with one entry per stage, in the order of the stages list.
    for (const char* c : {"sxj", "exj", "vxj"})
        EXPECT_EQ(keys_of(control["curves"][c]), control["stages"].get<std::vector<std::string>>());
    EXPECT_EQ(control["curves"]["lx"].size(), control["curves"]["age"].size());
    EXPECT_EQ(control["egg_rows_left_out"], 0);
    EXPECT_EQ(keys_of(doc["pairwise"]), boot_keys);
    EXPECT_EQ(doc["pairwise"]["r"].size(), 6u);  // every pair of four treatments
    EXPECT_EQ(keys_of(doc["pairwise"]["r"][0]),
              (std::vector<std::string>{"param", "A", "B", "diff", "ci_low", "ci_high",
                                        "p_bootstrap", "n_boot"}));
    // One entry per treatment, unlike pairwise, which has one per pair.
    EXPECT_EQ(doc["letters"]["r"].size(), 4u);
    EXPECT_EQ(keys_of(doc["letters"]["r"][0]), (std::vector<std::string>{"Treatment", "Letters"}));
}

// Treatment B of the fixture laid no egg: R0 is 0 and what depends on r is undefined, null.
TEST(CmdTwoSex, UndefinedParametersAreNullAndNoBootstrapIsAnEmptyObject) {
    // Without --curves and with no replicates, this run also shows what the document looks like
    // when the optional parts are off.
    const auto run = run_cli("twosex " + kEveryFinding + " --n-boot 0 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_TRUE(doc["seed"].is_null());
    EXPECT_EQ(doc["n_completed"], 0);
    const json& treatments = doc["treatments"];
    ASSERT_EQ(treatments.size(), 3u);  // "", A, B
    const json& a = treatments[1];
    EXPECT_EQ(a["Treatment"], "A");
    EXPECT_EQ(a["egg_rows_left_out"], 8);  // the egg rows of A that the check reports
    const json& b = treatments[2];
    EXPECT_EQ(b["Treatment"], "B");
    EXPECT_EQ(b["parameters"]["R0"], 0);
    for (const char* key : {"r", "lambda", "T", "DT", "APOP"})
        EXPECT_TRUE(b["parameters"][key].is_null()) << key;
    // The keys follow the stages of this treatment, so they can differ from those of another
    // treatment in the same workbook.
    EXPECT_EQ(keys_of(b["parameters"]["stage_days"]),
              (std::vector<std::string>{"Pre-adult", "Egg", "L1", "Pupa"}));
    for (const auto& t : treatments) {
        EXPECT_EQ(t["bootstrap"], json::object());
        // Curves that were not requested are absent altogether, not null, whereas the bootstrap
        // object stays present and empty.
        EXPECT_FALSE(t.contains("curves"));
    }
    EXPECT_EQ(doc["pairwise"], json::object());
    EXPECT_EQ(doc["letters"], json::object());
}

// Expected after stage_days in parameters and after the flattened stage keys in bootstrap. The
// same list drives the check that a treatment without counts has null for each of them.
const std::vector<std::string> kConsumptionScalars{
    "consumption_preadult",
    "consumption_adult_female",
    "consumption_adult_male",
    "consumption_total_female",
    "consumption_total_male",
    "C0",
    "Qp",
    "psi",
    "omega",
};

// With a consumption sheet every treatment gets the consumption keys after its two-sex ones;
// treatment B of the fixture has no counted row: nulls, curves of nulls, no valid replicate.
TEST(CmdTwoSex, ConsumptionKeysFollowTheTwoSexOnes) {
    const std::string fixture =
        shell_quote(std::string(VANTORA_FIXTURES_DIR) + "/every_consumption_finding.xlsx");
    const auto run = run_cli("twosex " + fixture + " --n-boot 50 --seed 3 --json --curves");
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    const json& a = doc["treatments"][0];
    EXPECT_EQ(keys_of(a),
              (std::vector<std::string>{"Treatment", "stages", "parameters", "bootstrap", "curves",
                                        "egg_rows_left_out", "consumption_rows_left_out"}));
    EXPECT_EQ(a["consumption_rows_left_out"], 6);
    auto parameter_keys = kScalars;
    parameter_keys.push_back("stage_days");
    // Inserted after stage_days and before consumption_stage, so the two nested objects frame the
    // scalars.
    parameter_keys.insert(parameter_keys.end(), kConsumptionScalars.begin(),
                          kConsumptionScalars.end());
    parameter_keys.push_back("consumption_stage");
    EXPECT_EQ(keys_of(a["parameters"]), parameter_keys);
    EXPECT_EQ(keys_of(a["parameters"]["consumption_stage"]),
              (std::vector<std::string>{"Egg", "Larva"}));
    // A 1 ate 3 + 3 + 5 + 5 + 5, A 2 ate 2 (at age 4.5, taken as 4).
    EXPECT_EQ(a["parameters"]["C0"], 11.5);
    EXPECT_EQ(a["parameters"]["consumption_stage"]["Larva"], 3);
    auto boot_keys = kScalars;
    for (const char* s : {"stage_days[Egg]", "stage_days[Larva]"}) boot_keys.push_back(s);
    boot_keys.insert(boot_keys.end(), kConsumptionScalars.begin(), kConsumptionScalars.end());
    for (const char* s : {"consumption_stage[Egg]", "consumption_stage[Larva]"})
        boot_keys.push_back(s);
    EXPECT_EQ(keys_of(a["bootstrap"]), boot_keys);
    EXPECT_EQ(a["bootstrap"]["C0"]["n_valid"], 50);
    EXPECT_EQ(keys_of(a["curves"]),
              (std::vector<std::string>{"age", "lx", "mx", "lxmx", "fx", "sxj", "exj", "vxj", "cxj",
                                        "kx", "qx", "qx_cumulative"}));
    EXPECT_EQ(keys_of(a["curves"]["cxj"]), a["stages"].get<std::vector<std::string>>());
    // The running sum ends at the same 11.5 as C0, which ties the curve to the scalar.
    EXPECT_EQ(a["curves"]["qx_cumulative"].back(), 11.5);

    const json& b = doc["treatments"][1];
    EXPECT_EQ(b["consumption_rows_left_out"], 0);
    for (const auto& key : kConsumptionScalars) EXPECT_TRUE(b["parameters"][key].is_null()) << key;
    EXPECT_EQ(b["bootstrap"]["C0"]["n_valid"], 0);
    // The curve still has one element per age, each position filled even without data, so it can
    // be read alongside the age array.
    EXPECT_EQ(b["curves"]["kx"].size(), b["curves"]["age"].size());
    EXPECT_TRUE(b["curves"]["kx"][0].is_null());
    // Pairs and letters list the consumption keys after the two-sex ones, the stages of both
    // treatments in order of first appearance; B is in no pair.
    auto pair_keys = kConsumptionScalars;
    for (const char* s : {"Egg", "Larva", "Pre-adult"})
        pair_keys.push_back(std::string("consumption_stage[") + s + "]");
    const auto listed = keys_of(doc["pairwise"]);
    // Compares only the tail: 9 consumption scalars plus 3 stage keys make the last 12 entries.
    // The number has to change with either list.
    EXPECT_EQ(std::vector<std::string>(listed.end() - 12, listed.end()), pair_keys);
    // The letters must have the same keys in the same order as the pairs, including those whose
    // list of pairs is empty.
    EXPECT_EQ(keys_of(doc["letters"]), listed);
    EXPECT_TRUE(doc["pairwise"]["C0"].empty());
}

// Bad input is refused as the classic bootstrap refuses it: same message, same status.
TEST(CmdTwoSex, RefusesWhatTheBootstrapRefusesTheSameWay) {
    const std::string missing = shell_quote(std::string(VANTORA_TEST_TMP) + "/missing.xlsx");
    for (const std::string& args :
         {missing, example_workbook() + " --seed -1", example_workbook() + " --seed x",
          example_workbook() + " --n-boot 10000001", example_workbook() + " --n-boot 1.5",
          example_workbook() + " --alpha 2"}) {
        SCOPED_TRACE(args);
        const auto twosex = run_cli("twosex " + args);
        const auto bootstrap = run_cli("bootstrap " + args);
        // Without this check, two runs that both wrongly succeeded would agree with each other and
        // pass.
        EXPECT_NE(twosex.status, 0);
        EXPECT_EQ(twosex.status, bootstrap.status);
        // Only the first line is compared, so whatever follows the message may differ between the
        // commands.
        const auto first_line = [](const std::string& s) { return s.substr(0, s.find('\n')); };
        std::string expected = first_line(bootstrap.err);
        // A message may carry the command name as a prefix. The 9 characters of "bootstrap" are
        // swapped for "twosex" and the colon stays. "Bootstrap error:" has a capital letter, does
        // not match and must be identical in both commands.
        if (const auto at = expected.find("bootstrap:"); at != std::string::npos)
            expected.replace(at, 9, "twosex");
        EXPECT_EQ(first_line(twosex.err), expected);
    }
}

TEST(CmdTwoSex, TextTableShowsEstimateSeAndLetters) {
    const auto run = run_cli("twosex " + example_workbook() + " --n-boot 100 --seed 3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Pre-adult duration (d)"), std::string::npos);
    EXPECT_NE(run.out.find(" \u00b1 "), std::string::npos);
    const auto estimates = run_cli("twosex " + example_workbook() + " --n-boot 0");
    // The plus-minus sign comes with the standard error, so it must vanish when there are no
    // replicates to estimate one from.
    EXPECT_EQ(estimates.out.find(" \u00b1 "), std::string::npos);
}

TEST(CmdCheck, JsonListsTheFindingsAndStrictFailsOnAWarning) {
    const auto run = run_cli("check " + kEveryFinding + " --json");
    // Findings alone do not make the command fail; the status changes only under --strict.
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"findings", "counts"}));
    ASSERT_EQ(doc["findings"].size(), 27u);
    EXPECT_EQ(keys_of(doc["findings"][0]),
              (std::vector<std::string>{"severity", "kind", "sheet", "row", "column", "value",
                                        "message"}));
    EXPECT_EQ(doc["findings"][0]["value"], "Fem");
    EXPECT_TRUE(doc["findings"][1]["value"].is_null());
    // The counts add up to the 27 findings listed: 24 + 3.
    EXPECT_EQ(doc["counts"], json::parse(R"({"warning":24,"note":3})"));

    // Status 3 is kept apart from the 1 of a file that cannot be loaded, so a script can tell a
    // workbook with warnings from a missing one. The output format makes no difference to it.
    EXPECT_EQ(run_cli("check " + kEveryFinding + " --json --strict").status, 3);
    EXPECT_EQ(run_cli("check " + kEveryFinding + " --strict").status, 3);
    const auto clean = run_cli("check " + example_workbook() + " --strict");
    EXPECT_EQ(clean.status, 0);
    const auto missing =
        run_cli("check " + shell_quote(std::string(VANTORA_TEST_TMP) + "/missing.xlsx"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("Load error: ", 0), 0u) << missing.err;
}

}  // namespace
