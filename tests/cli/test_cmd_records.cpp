// SPDX-License-Identifier: GPL-3.0-or-later
// Records files on the command line: every command reads them as the workbook convert writes
// for them, whatever the split into files or their order; convert's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "cli_run.h"

namespace {

using cli_test::read_file;
using cli_test::run_cli;
using cli_test::shell_quote;
namespace fs = std::filesystem;

fs::path folder(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "records" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

fs::path write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// A seeded experiment as records rows "Treatment,ID,Egg,L1,Pupa,Adult,Sex,eggs..." of three
// treatments; every individual has an ID of its own.
std::vector<std::string> experiment_rows() {
    std::mt19937 rng(11);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::string> rows;
    const char* labels[] = {"T5", "T15", "T25"};
    for (int i = 0; i < 45; ++i) {
        const bool dies = pick(5) == 0;
        std::string row = std::string(labels[i % 3]) + "," + std::to_string(100 + i) + "," +
                          std::to_string(2 + pick(2)) + "," + std::to_string(3 + pick(3)) + ",";
        row += dies ? ",," : std::to_string(4 + pick(2)) + "," + std::to_string(2 + pick(9)) + ",";
        row += dies ? "N" : pick(2) ? "F" : "M";
        if (row.back() == 'F')
            for (int d = 0; d < 10; ++d) row += "," + std::to_string(pick(4) ? pick(25) : 0);
        rows.push_back(row);
    }
    return rows;
}

const std::string kHeader = "Treatment,ID,Egg,L1,Pupa,Adult,Sex,1,2,3,4,5,6,7,8,9,10\n";

std::string joined(const std::vector<std::string>& rows, const std::string& only = "") {
    std::string out;
    for (const auto& row : rows)
        if (only.empty() || row.starts_with(only + ","))
            out += only.empty() ? row + "\n" : row.substr(row.find(',') + 1) + "\n";
    return out;
}

// The same rows in one file, and split into one file per treatment named by its label.
struct Experiment {
    std::string one;    // the single file, quoted for the shell
    std::string split;  // the three files, quoted, in label order T5, T15, T25
    std::string split_reversed;
};

Experiment experiment(const fs::path& dir) {
    const auto rows = experiment_rows();
    Experiment e;
    e.one = shell_quote(write(dir / "all.csv", kHeader + joined(rows)).string());
    const std::string header = kHeader.substr(kHeader.find(',') + 1);
    std::vector<std::string> files;
    for (const char* label : {"T5", "T15", "T25"})
        files.push_back(shell_quote(
            write(dir / (std::string(label) + ".csv"), header + joined(rows, label)).string()));
    e.split = files[0] + " " + files[1] + " " + files[2];
    e.split_reversed = files[2] + " " + files[0] + " " + files[1];
    return e;
}

TEST(CmdRecords, EveryCommandReadsRecordsAsTheirConversion) {
    const fs::path dir = folder("conversion");
    const Experiment e = experiment(dir);
    const std::string converted = shell_quote((dir / "converted.xlsx").string());
    const auto convert = run_cli("convert " + e.split + " " + converted);
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(convert.out.rfind("Converted 3 files into ", 0), 0u) << convert.out;
    for (const std::string command :
         {"twosex --json --curves --n-boot 40 --seed 5", "twosex --n-boot 0", "analyze --json",
          "analyze", "bootstrap --json --n-boot 30 --seed 2", "project --json --days 25"}) {
        SCOPED_TRACE(command);
        const auto records = run_cli(command + " " + e.split);
        const auto workbook = run_cli(command + " " + converted);
        EXPECT_EQ(records.status, 0) << records.err;
        EXPECT_EQ(records.out, workbook.out);
        EXPECT_EQ(records.err, workbook.err);
    }
}

// Treatments are ordered by label whatever the files, so neither the split into files nor
// their order moves a number.
TEST(CmdRecords, TheSplitIntoFilesAndTheirOrderChangeNoNumber) {
    const Experiment e = experiment(folder("split"));
    for (const std::string command : {"twosex --json --n-boot 30 --seed 9", "analyze --json",
                                      "bootstrap --json --n-boot 20 --seed 4"}) {
        SCOPED_TRACE(command);
        const auto one = run_cli(command + " " + e.one);
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(run_cli(command + " " + e.split).out, one.out);
        EXPECT_EQ(run_cli(command + " " + e.split_reversed).out, one.out);
    }
}

TEST(CmdRecords, CheckPlacesFindingsInTheFiles) {
    const fs::path dir = folder("check");
    const auto file = write(dir / "cold.csv", "ID,Egg,Adult,Sex,1\n1,2,3,M,4\n");
    const auto run = run_cli("check --json " + shell_quote(file.string()));
    const auto doc = nlohmann::ordered_json::parse(run.out);
    ASSERT_EQ(doc["findings"].size(), 1u);
    const auto& f = doc["findings"][0];
    EXPECT_EQ(f["kind"], "egg_of_male");
    EXPECT_EQ(f["file"], file.string());
    EXPECT_TRUE(f["sheet"].is_null());
    EXPECT_EQ(f["row"], 2);
    EXPECT_EQ(f["column"], "E");
    const auto text = run_cli("check " + shell_quote(file.string()));
    EXPECT_EQ(text.out.rfind(file.string() + " row 2, E (warning, egg_of_male): ", 0), 0u)
        << text.out;
}

TEST(CmdRecords, ConvertRefusesBadUsageAndItsOwnInputs) {
    const fs::path dir = folder("refusals");
    const auto csv = shell_quote(write(dir / "a.csv", "ID,Egg,Adult,Sex\n1,2,3,F\n").string());
    const auto out = shell_quote((dir / "out.xlsx").string());
    EXPECT_EQ(run_cli("convert " + out).status, 2);
    EXPECT_EQ(run_cli("convert " + csv + " " + shell_quote((dir / "out.csv").string())).status, 2);
    // An output named just ".xlsx" still ends in .xlsx.
    EXPECT_EQ(run_cli("convert " + csv + " " + shell_quote((dir / ".xlsx").string())).status, 0);
    ASSERT_EQ(run_cli("convert " + csv + " " + out).status, 0);
    const std::string before = read_file(dir / "out.xlsx");
    // A long workbook is no records file, and an output among the inputs is never written.
    const auto long_input =
        run_cli("convert " + out + " " + shell_quote((dir / "b.xlsx").string()));
    EXPECT_EQ(long_input.status, 1);
    EXPECT_NE(long_input.err.find("not a records file"), std::string::npos) << long_input.err;
    const auto same = run_cli("convert " + csv + " " + out + " " + out);
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "Convert error: the output " + (dir / "out.xlsx").string() +
                            " is one of the input files.\n");
    EXPECT_EQ(read_file(dir / "out.xlsx"), before);
    // A refusal is one line, control characters of the file shown as escapes, as elsewhere.
    const auto broken = shell_quote(write(dir / "h.csv", "ID,Egg,Adult,Sex,\"a\nb\"\n").string());
    const auto refused = run_cli("convert " + broken + " " + out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, run_cli("check " + broken).err);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

TEST(CmdRecords, RecordsWithoutIndividualsFailAsTheirConversion) {
    const fs::path dir = folder("empty");
    const auto csv = shell_quote(write(dir / "a.csv", "ID,Egg,Adult,Sex\n\n7\n").string());
    const auto converted = shell_quote((dir / "a.xlsx").string());
    ASSERT_EQ(run_cli("convert " + csv + " " + converted).status, 0);
    for (const std::string command : {"twosex --n-boot 0", "analyze"}) {
        const auto records = run_cli(command + " " + csv);
        EXPECT_EQ(records.status, 1);
        EXPECT_EQ(records.err, "Analysis error: Individuals sheet has no data rows.\n");
        EXPECT_EQ(run_cli(command + " " + converted).err, records.err);
    }
}

}  // namespace
