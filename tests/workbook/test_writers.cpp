// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/error.h"
#include "full_disk.h"
#include "workbook/formatted_table_writer.h"
#include "workbook/results_writer.h"
#include "workbook/template_copy.h"
#include "writer_probe.h"

namespace {

namespace fs = std::filesystem;
using lifetable_core::Series;
using lifetable_core::SeriesMap;
using lifetable_core::SummaryRow;
using nlohmann::json;
using stats_bootstrap::BootTables;
using stats_bootstrap::FormattedTable;
using stats_bootstrap::MeanSeRow;

// NaN and infinity have no numeric form in a cell; the tests below expect both to come back as
// null, that is, as an empty cell.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Clears what an earlier run left, so that tests counting directory entries see just their own
// files. Each test must pass a name of its own, since a second call with the same name deletes the
// first one's files.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "writers" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The slash may not appear in a sheet name, so this treatment's sheet becomes "series_25°C_70%RH",
// while the cells keep the label as it is.
const std::string kAwkward = "25°C/70%RH";
// kLongA and kLongB agree in their first 24 characters, "Temperature experiment 2". After the
// "series_" prefix both are cut to the same 31 characters, which forces the second sheet to take a
// "~2" name.
const std::string kLongA = "Temperature experiment 25 degrees";
const std::string kLongB = "Temperature experiment 25 degrees humid";

// The values follow the column order of the summary sheet: R0, T, rm, lambda, DT, e0,
// mean_lifespan, n_individuals. The second row puts NaN in T and DT and infinity in rm, beside a
// true zero in R0 that must not turn into an empty cell.
std::vector<SummaryRow> summary_rows() {
    return {{{12.5, 20.25, 0.125, 1.133, 5.5, 30, 31.5, 40}, kAwkward},
            {{0, kNaN, kInf, 1, kNaN, 2, 2.5, 3}, kLongA},
            {{1, 2, 3, 4, 5, 6, 7, 8}, kLongB}};
}

// The four lists are age, lx, mx and ex. The three treatments share the same series, so one
// expected table serves for all their sheets; the last age has NaN in lx and ex.
SeriesMap series_map() {
    const Series s{{0, 1, 2}, {1, 0.5, kNaN}, {0, 2.5, 0}, {1.5, 1, kNaN}};
    return {{kAwkward, s}, {kLongA, s}, {kLongB, s}};
}

// Covers two of the three treatments, so the bootstrap sheets are shorter than the summary. A
// non-empty long_text replaces the rm cell of the second formatted row, which lets a test make the
// writer fail at a chosen place.
BootTables boot_tables(const std::string& long_text = "") {
    MeanSeRow a{
        kAwkward,
        {{12, 0.5, "a"}, {20, 1, "b"}, {0.12, 0.01, "ab"}, {1.13, 0.02, "a"}, {5.6, kNaN, ""}}};
    MeanSeRow b{kLongA,
                {{1, 0.1, ""}, {2, 0.2, ""}, {0.3, 0.03, ""}, {1.3, 0.01, ""}, {kNaN, kNaN, ""}}};
    FormattedTable formatted{
        {kAwkward, "12 ± 0.5 a", "20 ± 1 b", "0.12 ± 0.01 ab", "1.13 ± 0.02 a", "–"},
        {kLongA, "1 ± 0.1", "2 ± 0.2", long_text.empty() ? "0.3 ± 0.03" : long_text, "1.3 ± 0.01",
         "–"}};
    return {{a, b}, formatted};
}

// Sheet order is part of what is checked: the summary, one sheet for each series in the order of
// the map, then the two bootstrap sheets. The "~2" name keeps 22 characters of the label, as 7 +
// 22 + 2 = 31.
const std::vector<std::string> kSheetsWithBoot{"summary",
                                               "series_25°C_70%RH",
                                               "series_Temperature experiment 2",
                                               "series_Temperature experiment~2",
                                               "means_se",
                                               "formatted_table"};

TEST(ResultsWorkbook, HoldsEverySheetInOrderWithNumbersAndEmptyCells) {
    SKIP_WITHOUT_OPENPYXL();
    // The folders "out" and "nested" do not exist yet, so the writer has to create the whole chain
    // of parents.
    const fs::path file = fresh_dir("results_full") / "out" / "nested" / "results.xlsx";
    workbook::write_results_workbook(file, summary_rows(), series_map(), boot_tables());

    const json wb = writer_probe::read_workbook(file);
    ASSERT_TRUE(wb.is_array());
    // A fatal check, because the lines below pick sheets by position and would mislead if one were
    // absent or moved.
    ASSERT_EQ(writer_probe::sheet_names(wb), kSheetsWithBoot);

    EXPECT_EQ(wb[0]["rows"], json::parse(R"J([
        ["Treatment","R0","T","rm","lambda","DT","e0","mean_lifespan","n_individuals"],
        ["25°C/70%RH",12.5,20.25,0.125,1.133,5.5,30,31.5,40],
        ["Temperature experiment 25 degrees",0,null,null,1,null,2,2.5,3],
        ["Temperature experiment 25 degrees humid",1,2,3,4,5,6,7,8]])J"));
    const json series =
        json::parse(R"J([["age","lx","mx","ex"],[0,1,0,1.5],[1,0.5,2.5,1],[2,null,0,null]])J");
    // Sheets 1 to 3 lie between the summary at 0 and means_se at 4.
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(wb[s]["rows"], series) << wb[s]["name"];

    // A NaN standard error and an empty letter both come back as null here. The "–" of the
    // formatted table is ordinary text and must be kept.
    EXPECT_EQ(wb[4]["rows"], json::parse(R"J([
        ["Tratamento","R0_mean","R0_se","T_mean","T_se","rm_mean","rm_se","lambda_mean","lambda_se",
         "DT_mean","DT_se","R0_letter","T_letter","rm_letter","lambda_letter","DT_letter"],
        ["25°C/70%RH",12,0.5,20,1,0.12,0.01,1.13,0.02,5.6,null,"a","b","ab","a",null],
        ["Temperature experiment 25 degrees",1,0.1,2,0.2,0.3,0.03,1.3,0.01,null,null,null,null,null,null,null]])J"));
    EXPECT_EQ(wb[5]["rows"], json::parse(R"J([
        ["Treatment","R0 (±SE)","T (±SE)","rm (±SE)","λ (±SE)","DT (±SE)"],
        ["25°C/70%RH","12 ± 0.5 a","20 ± 1 b","0.12 ± 0.01 ab","1.13 ± 0.02 a","–"],
        ["Temperature experiment 25 degrees","1 ± 0.1","2 ± 0.2","0.3 ± 0.03","1.3 ± 0.01","–"]])J"));
}

TEST(ResultsWorkbook, ExportingAgainReplacesTheFile) {
    SKIP_WITHOUT_OPENPYXL();
    const fs::path file = fresh_dir("results_twice") / "results.xlsx";
    workbook::write_results_workbook(file, summary_rows(), series_map(), boot_tables());
    // The second export is smaller than the first, two sheets against six, so anything left over
    // from the first would show. Passing std::nullopt for the bootstrap tables leaves out both of
    // their sheets.
    const SummaryRow only{{1, 2, 3, 4, 5, 6, 7, 8}, "control"};
    workbook::write_results_workbook(file, {only}, {{"control", Series{{0}, {1}, {0}, {0.5}}}},
                                     std::nullopt);

    const json wb = writer_probe::read_workbook(file);
    ASSERT_EQ(writer_probe::sheet_names(wb),
              (std::vector<std::string>{"summary", "series_control"}));
    // One header row and one record.
    EXPECT_EQ(wb[0]["rows"].size(), 2u);
    EXPECT_EQ(wb[1]["rows"], json::parse(R"J([["age","lx","mx","ex"],[0,1,0,0.5]])J"));
}

TEST(ResultsWorkbook, SummaryWorkbookHoldsTheSummaryAlone) {
    SKIP_WITHOUT_OPENPYXL();
    const fs::path file = fresh_dir("summary_only") / "results.xlsx";
    workbook::write_summary_workbook(file, summary_rows());
    const json wb = writer_probe::read_workbook(file);
    ASSERT_EQ(writer_probe::sheet_names(wb), std::vector<std::string>{"summary"});
    EXPECT_EQ(wb[0]["rows"].size(), 4u);
    // Row 2 is the second treatment, since row 0 is the header, and column 2 is T, which is NaN
    // there.
    EXPECT_EQ(wb[0]["rows"][2][2], nullptr);
}

TEST(ResultsWorkbook, AFailureMidwayLeavesTheEarlierFileUntouched) {
    SKIP_WITHOUT_OPENPYXL();
    const fs::path dir = fresh_dir("results_midway");
    const fs::path file = dir / "results.xlsx";
    // The earlier file holds only a summary sheet, so it can be told apart from the six-sheet
    // workbook that the failing call tries to write.
    workbook::write_summary_workbook(file, summary_rows());
    // Longer than a cell may hold: the writer refuses it while writing the last sheet.
    const std::string too_long(40000, 'x');
    // The overlong text sits in formatted_table, the last of the six sheets, so the failure comes
    // after much of the workbook has been produced.
    EXPECT_THROW(
        workbook::write_results_workbook(file, summary_rows(), series_map(), boot_tables(too_long)),
        lifetable_core::Error);
    const json wb = writer_probe::read_workbook(file);
    EXPECT_EQ(writer_probe::sheet_names(wb), std::vector<std::string>{"summary"});
    // The folder holds results.xlsx and nothing else, so the failed call left no temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The second round starts without an earlier file: the failing call must then leave the folder
    // empty.
    fs::remove(file);
    EXPECT_THROW(
        workbook::write_results_workbook(file, summary_rows(), series_map(), boot_tables(too_long)),
        lifetable_core::Error);
    EXPECT_TRUE(fs::is_empty(dir)) << "no half-written workbook appears";
}

TEST(FormattedTable, StylesHeaderAndRowsAcrossWholeRows) {
    SKIP_WITHOUT_OPENPYXL();
    const fs::path file = fresh_dir("formatted") / "final_table_formatted.xlsx";
    FormattedTable table = boot_tables().formatted;
    // A third record of different content makes four rows with the header; the style loop below
    // relies on that number.
    table.push_back({"c", "1 ± 2", "3 ± 4", "–", "–", "–"});
    workbook::write_formatted_table(file, table);

    const json wb = writer_probe::read_workbook(file);
    ASSERT_EQ(writer_probe::sheet_names(wb), std::vector<std::string>{"table"});
    const json& sheet = wb[0];
    EXPECT_EQ(
        sheet["rows"][0],
        json::parse(R"J(["Treatment","R0 (±SE)","T (±SE)","rm (±SE)","λ (±SE)","DT (±SE)"])J"));
    EXPECT_EQ(sheet["rows"][3], json::parse(R"J(["c","1 ± 2","3 ± 4","–","–","–"])J"));
    EXPECT_EQ(sheet["rows"].size(), 4u);
    // Heights are keyed by row number counted from 1: 18 for the header and 16 for each record.
    EXPECT_EQ(sheet["row_heights"], json::parse(R"J({"1":18.0,"2":16.0,"3":16.0,"4":16.0})J"));

    // The file stores widths with the cell padding added: 14 -> 14.71, 16 -> 16.71.
    const json& widths = sheet["col_widths"];
    // Two ranges are expected: the treatment column by itself, then columns 2 to 6 sharing one
    // width.
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_EQ(widths[0]["min"], 1);
    EXPECT_EQ(widths[0]["max"], 1);
    EXPECT_NEAR(widths[0]["width"].get<double>(), 14.71, 0.01);
    EXPECT_EQ(widths[1]["min"], 2);
    EXPECT_EQ(widths[1]["max"], 6);
    EXPECT_NEAR(widths[1]["width"].get<double>(), 16.71, 0.01);

    const json thin = json::parse(R"J(["thin","thin","thin","thin"])J");
    for (int r = 1; r <= 4; ++r) {
        // row_styles is keyed by the row number as text, counted from 1, while cell_styles is an
        // array counted from 0, hence the r - 1 below.
        const json& row_style = sheet["row_styles"][std::to_string(r)];
        EXPECT_EQ(row_style["bold"], r == 1) << "row " << r;
        EXPECT_EQ(row_style["h"], "center") << "row " << r;
        EXPECT_EQ(row_style["v"], "center") << "row " << r;
        EXPECT_EQ(row_style["border"], thin) << "row " << r;
        // In a spreadsheet a cell's own format wins over that of its row, so each written cell has
        // to carry the same style or the row would look uneven.
        for (const json& cell : sheet["cell_styles"][r - 1])
            EXPECT_EQ(cell, row_style) << "row " << r;
    }
    // Styling stops at the last record; the row after the table has no style of its own.
    EXPECT_FALSE(sheet["row_styles"].contains("5"));
}

using Writer = std::function<void(const fs::path&)>;

// Gives the failure tests one list to run through, with each writer reduced to a call that takes
// just a path. The list is a function-local static, built on first use, so the returned reference
// stays valid while the tests run.
const std::vector<std::pair<const char*, Writer>>& writers() {
    static const std::vector<std::pair<const char*, Writer>> all{
        {"results",
         [](const fs::path& f) {
             workbook::write_results_workbook(f, summary_rows(), series_map(), boot_tables());
         }},
        {"summary", [](const fs::path& f) { workbook::write_summary_workbook(f, summary_rows()); }},
        {"formatted",
         [](const fs::path& f) { workbook::write_formatted_table(f, boot_tables().formatted); }},
    };
    return all;
}

// Compares only the start of the message, because what follows the colon is a reason that may
// differ between systems. The message must also fit on one line. An exception of another type is
// not caught here and fails the test by escaping.
void expect_error_starting(const Writer& write, const fs::path& file, const std::string& start) {
    try {
        write(file);
        // Reached only when the writer returned normally. The failure is not fatal, so the
        // remaining places are still tried.
        ADD_FAILURE() << "no error for " << file;
    } catch (const lifetable_core::Error& e) {
        const std::string message = e.what();
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with `start`.
        EXPECT_EQ(message.rfind(start, 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(WriterFailures, UnwritablePlacesGiveAClearError) {
    const fs::path dir = fresh_dir("failures");
    const fs::path plain_file = dir / "plain.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any writer meets it.
    std::ofstream(plain_file) << "not a folder";
    // A folder bearing the name of the output file cannot be replaced by a workbook, although its
    // parent folder is writable.
    fs::create_directories(dir / "taken.xlsx");

    for (const auto& [name, write] : writers()) {
        SCOPED_TRACE(name);
        // Here the parent "sub" would have to be created below a plain file. In the next call the
        // parent is that plain file itself: it exists, yet is no folder. Each message names the
        // folder that was needed, not the output file.
        expect_error_starting(write, plain_file / "sub" / "out.xlsx",
                              "Cannot create folder " + (plain_file / "sub").string() + ": ");
        expect_error_starting(write, plain_file / "out.xlsx",
                              "Cannot create folder " + plain_file.string() + ": ");
        expect_error_starting(write, dir / "taken.xlsx",
                              "Cannot write " + (dir / "taken.xlsx").string() + ": ");
        // On Linux /dev/full accepts being opened but fails each write with "no space left".
        // Systems without it skip this part.
        if (fs::exists("/dev/full"))
            expect_error_starting(write, "/dev/full", "Cannot write /dev/full: ");
    }
}

// A file that cannot be opened gives an empty string, so a file that has vanished fails the
// comparisons with expected content.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WriterFailures, AFullDiskLeavesTheEarlierFileAndALinkIsReplaced) {
    for (const auto& [name, write] : writers()) {
        SCOPED_TRACE(name);
        const fs::path dir = fresh_dir(std::string("full_") + name);
        const fs::path file = dir / "out.xlsx";
        // This content is no workbook at all, so even a partial write into the file would be
        // noticed.
        std::ofstream(file) << "earlier";
        {
            // The limit object lives only in this inner block. It has to be gone before the steps
            // below, which write a whole workbook and expect success.
            const full_disk::FileSizeLimit limit(3000);
            expect_error_starting(write, file, "Cannot write " + file.string() + ": ");
        }
        EXPECT_EQ(read_text(file), "earlier");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

        std::ofstream(dir / "elsewhere.txt") << "keep";
        fs::remove(file);
        // The output path is now a link to another file. Writing must put a real file in place of
        // the link; following the link would overwrite elsewhere.txt.
        fs::create_symlink(dir / "elsewhere.txt", file);
        write(file);
        // symlink_status looks at the path itself. Plain status would follow a surviving link,
        // find elsewhere.txt and report a regular file, so the check would prove nothing.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(read_text(dir / "elsewhere.txt"), "keep");
    }
}

// ---- Template copy ----

const std::string kTemplateBytes =
    std::string("PK\x03\x04", 4) + std::string("\0\xff\r\n binary", 11);

// The content includes a zero byte, a 0xFF byte and a CR LF pair, so a copy that treats it as text
// or as a C string would show. The template need not be a readable workbook, as these tests only
// compare bytes.
fs::path make_template(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path file = folder / "lifetable_template.xlsx";
    std::ofstream(file, std::ios::binary) << kTemplateBytes;
    return file;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TemplateCopy, CopiesBytesUnchangedAndReplacesAnOlderCopy) {
    const fs::path dir = fresh_dir("template_copy");
    const fs::path tpl = make_template(dir / "assets");
    const fs::path dest_folder = dir / "new" / "deeper";

    // The destination is two levels deep and does not exist yet. The returned path is the
    // destination folder joined with the template's own file name.
    EXPECT_EQ(workbook::copy_template(tpl, dest_folder), dest_folder / "lifetable_template.xlsx");
    EXPECT_EQ(read_bytes(dest_folder / "lifetable_template.xlsx"), kTemplateBytes);

    // The old copy is longer than the 15-byte template, so overwriting it without truncation would
    // leave a tail behind.
    std::ofstream(dest_folder / "lifetable_template.xlsx")
        << "an older, longer copy that must go away";
    workbook::copy_template(tpl, dest_folder);
    EXPECT_EQ(read_bytes(dest_folder / "lifetable_template.xlsx"), kTemplateBytes);
}

TEST(TemplateCopy, MissingTemplateTouchesNoFileInTheFolder) {
    const fs::path dir = fresh_dir("template_missing");
    const fs::path dest_folder = dir / "dest";
    fs::create_directories(dest_folder);
    std::ofstream(dest_folder / "lifetable_template.xlsx") << "keep me";
    fs::create_directories(dir / "a_folder.xlsx");

    // Two kinds of unusable template: a path that does not exist, and a folder whose name merely
    // looks like a workbook.
    for (const fs::path& tpl :
         {dir / "nowhere" / "lifetable_template.xlsx", dir / "a_folder.xlsx"}) {
        EXPECT_THROW(workbook::copy_template(tpl, dest_folder), lifetable_core::Error) << tpl;
        // The template has to be checked before the destination is prepared; otherwise the failed
        // call would leave a new, empty folder behind.
        EXPECT_THROW(workbook::copy_template(tpl, dir / "never_made"), lifetable_core::Error)
            << tpl;
    }
    EXPECT_EQ(read_bytes(dest_folder / "lifetable_template.xlsx"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "never_made"));
}

TEST(TemplateCopy, CopyOntoItselfLeavesTheTemplateIntact) {
    const fs::path dir = fresh_dir("template_self");
    const fs::path tpl = make_template(dir / "assets");
    fs::create_directory_symlink(dir / "assets", dir / "link");

    // Four spellings of the template's own folder: plain, with ".", through the link and back up,
    // and the link itself. Comparing the paths as text would recognise only the first.
    for (const fs::path& dest :
         {dir / "assets", dir / "assets" / ".", dir / "link" / ".." / "assets", dir / "link"}) {
        const fs::path got = workbook::copy_template(tpl, dest);
        // The result keeps the folder as the caller spelled it, without resolving links or dots.
        EXPECT_EQ(got, dest / "lifetable_template.xlsx");
        // Opening the destination for writing before noticing that it is the source would empty
        // the template.
        EXPECT_EQ(read_bytes(tpl), kTemplateBytes) << dest;
    }
}

TEST(TemplateCopy, UnwritableDestinationGivesAClearError) {
    const fs::path dir = fresh_dir("template_unwritable");
    const fs::path tpl = make_template(dir / "assets");
    std::ofstream(dir / "plain.txt") << "x";
    EXPECT_THROW(workbook::copy_template(tpl, dir / "plain.txt" / "sub"), lifetable_core::Error);
    // The folder itself is fine this time, but a directory already occupies the name the copy
    // needs.
    fs::create_directories(dir / "dest" / "lifetable_template.xlsx");
    EXPECT_THROW(workbook::copy_template(tpl, dir / "dest"), lifetable_core::Error);
    EXPECT_EQ(read_bytes(tpl), kTemplateBytes);
}

}  // namespace
