// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "actions/twosex.h"
#include "actions/twosex_export.h"
#include "core/error.h"
#include "core/sha256.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The tests below rely on this workbook's contents: its four treatments, the label Spinosad and
// the one whose file name form is Neem_0_5_. Changing the example changes their expected names and
// counts.
const fs::path kExample = fs::path(VANTORA_SOURCE_DIR) / "examples" / "example_lifetable.xlsx";
const fs::path kEveryFinding = fs::path(VANTORA_FIXTURES_DIR) / "every_finding.xlsx";

// Only clears the folder and does not create it, so the export has to make it. A test that puts
// files in beforehand must create it first.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "twosex_export" / name;
    fs::remove_all(dir);
    return dir;
}

// Takes a workbook through the whole chain of load, run and check, as the export needs results of
// all three. An n_boot of 0 leaves the bootstrap out, which keeps tests fast that do not look at
// confidence values; the fixed seed makes the others repeatable.
actions::TwoSexExportInputs inputs_of(const fs::path& workbook_file, std::int64_t n_boot) {
    const workbook::LoadResult loaded = actions::load(workbook_file);
    EXPECT_TRUE(loaded.ok());
    actions::TwoSexSettings settings;
    settings.n_boot = n_boot;
    settings.seed = 5;
    settings.threads = 2;
    const actions::TwoSexRun run =
        actions::run_twosex(*loaded.df_ind, *loaded.df_eggs, actions::usable_stages(loaded),
                            settings, {}, actions::usable_consumption(loaded));
    return actions::twosex_export_inputs(workbook_file, run, actions::run_check(loaded));
}

// Every page's size in points, from pdfinfo's "Page    3 size: 595.276 x 841.89 pts" lines.
std::vector<std::string> page_sizes(const fs::path& pdf) {
    // A last page beyond the end is cut to the real one, so 99 stands for all pages of these short
    // reports.
    const std::string info = run_command("pdfinfo -f 1 -l 99 '" + pdf.string() + "'");
    std::vector<std::string> sizes;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" size: ");
        // Asking for a page range makes pdfinfo print several lines per page, such as size and
        // rotation. Only those that start with "Page " and contain " size: " count; the "Pages:"
        // total fails the first test because of its s.
        if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
        // 7 is the length of " size: ". Padding after it is skipped and the text ends before "
        // pts", so the line in the comment above gives "595.276 x 841.89".
        const auto begin = line.find_first_not_of(' ', at + 7);
        sizes.push_back(line.substr(begin, line.find(" pts") - begin));
    }
    return sizes;
}

TEST(TwoSexExport, WritesTheWorkbookAndAnA4ReportWithEmbeddedSearchableText) {
    const fs::path out = fresh_dir("example") / "nested";
    const actions::TwoSexExportInputs in = inputs_of(kExample, 60);
    // Curves and cohorts are matched by position, so there must be one of each per treatment.
    ASSERT_EQ(in.curves.size(), in.cohorts.size()) << "curves a run did not keep are computed";
    std::vector<std::int64_t> reports;
    // Packs both numbers into one so that a single comparison checks them: 3 of 20 becomes 3020.
    // This stays unambiguous while the total is below 1000.
    const actions::Progress progress{
        [&](std::int64_t done, std::int64_t total) { reports.push_back(done * 1000 + total); }};
    const auto result = actions::run_twosex_export(out, in, {}, progress);

    EXPECT_EQ(result.message, "Two-sex exports written. Folder: " + out.string());
    ASSERT_GE(result.files.size(), 2u);
    // The order of the list is fixed: the workbook first, the report last and figures in between.
    EXPECT_EQ(result.files.front(), out / "twosex_results.xlsx");
    EXPECT_EQ(result.files.back(), out / "TwoSex_Report.pdf");
    for (const auto& f : result.files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
    const auto total = static_cast<std::int64_t>(result.files.size());
    ASSERT_EQ(reports.size(), result.files.size());
    // There is one report per file, and the last one must show done equal to total.
    EXPECT_EQ(reports.back(), total * 1000 + total);

    const fs::path pdf = out / "TwoSex_Report.pdf";
    const std::vector<std::string> sizes = page_sizes(pdf);
    ASSERT_GE(sizes.size(), 2u);
    // 210 x 297 mm expressed in points.
    for (const auto& s : sizes) EXPECT_EQ(s, "595.276 x 841.89") << "A4 portrait";
    const std::string fonts = run_command("pdffonts '" + pdf.string() + "'");
    EXPECT_THAT(fonts, HasSubstr("DejaVuSans"));
    // pdffonts prints the columns emb, sub and uni side by side. The pattern needs a "no" followed
    // by two more yes/no values, so it can only match in the emb column; a font that is merely not
    // subset does not trigger it.
    EXPECT_THAT(fonts, testing::Not(testing::ContainsRegex(" no +(yes|no) +(yes|no) ")))
        << "every font embedded:\n"
        << fonts;

    const std::string text = run_command("pdftotext '" + pdf.string() + "' -");
    // The checksum is computed here from the source workbook, so the report must identify the
    // exact input file and not just its name. The bound "< 0.02" fits 60 samples, as 1/60 is about
    // 0.0167.
    for (const std::string& expected :
         {std::string("example_lifetable.xlsx"), lifetable_core::sha256_file(kExample),
          std::string("Chi & Liu 1985"), std::string("Huang & Chi 2012"),
          std::string("Tuan et al. 2014"), std::string("Population parameters"),
          std::string("Pairwise comparisons of r, λ, R0 and T"), std::string("Spinosad"),
          std::string("Vantora developers"), std::string("DOI: not yet assigned"),
          std::string("60 iterations done"), std::string("Seed"), std::string("± "),
          std::string("(sxj)"), std::string("< 0.02")})
        EXPECT_THAT(text, HasSubstr(expected));
    // Symbols read as one word; a p of 0 is the bound of the run's 60 samples, as in the
    // workbook and the window.
    EXPECT_THAT(text, testing::Not(HasSubstr("s xj")));
    EXPECT_THAT(text, testing::Not(HasSubstr("< 1e-")));
}

// The smallest font size of a PDF's text, as Ghostscript reads it.
double smallest_font(const fs::path& pdf) {
    // This text format writes markup in which each run of text carries a size attribute. grep cuts
    // out those attributes alone, so the words of the report itself cannot be mistaken for sizes.
    const std::string sizes = run_command(
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 "
        "-sOutputFile=- '" +
        pdf.string() + "' 2>/dev/null | grep -o ' size=\"[0-9.]*\"'");
    double least = 1e9;
    std::istringstream words(sizes);
    // Each word looks like size="7.5". Skipping the six characters of size=" leaves 7.5", and stod
    // stops at the closing quote.
    for (std::string w; words >> w;)
        if (w.rfind("size=\"", 0) == 0) least = std::min(least, std::stod(w.substr(6)));
    return least;
}

// Treatment A of the fixture has consumption rows, B none: A gets its consumption sheet and
// figures, B neither, and the report its Consumption section.
TEST(TwoSexExport, ConsumptionAddsItsSheetsFiguresAndReportSection) {
    const fs::path out = fresh_dir("consumption");
    actions::TwoSexExportSettings settings;
    settings.figures.formats = {"pdf"};
    const auto result = actions::run_twosex_export(
        out, inputs_of(fs::path(VANTORA_FIXTURES_DIR) / "every_consumption_finding.xlsx", 40),
        settings);
    std::vector<std::string> names;
    for (const auto& f : result.files) names.push_back(f.filename().string());
    // Compares the full list in order: the workbook, eight figures of all treatments, six of A,
    // four of B, then the report. B lacks the cxj and consumption figures that A has. PDF figures
    // carry no resolution in their names.
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "twosex_results.xlsx", "twosex_sxj.pdf",         "twosex_fecundity.pdf",
            "twosex_exj.pdf",      "twosex_vxj.pdf",         "twosex_lx_mx.pdf",
            "twosex_cxj.pdf",      "twosex_consumption.pdf", "twosex_consumption_cumulative.pdf",
            "twosex_sxj_A.pdf",    "twosex_fecundity_A.pdf", "twosex_exj_A.pdf",
            "twosex_vxj_A.pdf",    "twosex_cxj_A.pdf",       "twosex_consumption_A.pdf",
            "twosex_sxj_B.pdf",    "twosex_fecundity_B.pdf", "twosex_exj_B.pdf",
            "twosex_vxj_B.pdf",    "TwoSex_Report.pdf",
        }));
    // Prints three things from the workbook: the sheet names, the row of the run sheet about
    // consumption, and the header of A's consumption sheet. The expected strings below are
    // Python's way of printing lists and tuples, quotes and commas included.
    const std::string sheets = run_command(
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "print(wb.sheetnames); print([r for r in wb['run'].iter_rows(values_only=True) if "
        "r[0]=='consumption sheet']); "
        "print(next(wb['consumption_A'].iter_rows(values_only=True)))\" '" +
        (out / "twosex_results.xlsx").string() + "'");
    // The match is one unbroken stretch of the sheet list, so it also shows that no consumption
    // sheet stands between B's age-stage sheet and the data check.
    EXPECT_THAT(sheets, HasSubstr("'age_stage_A', 'consumption_A', 'life_table_B', 'age_stage_B', "
                                  "'data_check'"));
    EXPECT_THAT(sheets, HasSubstr("('consumption sheet', '8 rows counted, 8 left out')"));
    EXPECT_THAT(sheets, HasSubstr("('age', 'kx', 'qx', 'qx_cumulative', 'c_xj[Egg]', "
                                  "'c_xj[Larva]', 'c_xj[Female]', 'c_xj[Male]')"));
    const std::string text =
        run_command("pdftotext '" + (out / "TwoSex_Report.pdf").string() + "' -");
    for (const char* expected : {"Consumption", "Chi & Yang 2003", "C0 (per individual)",
                                 "Larva consumption", "Pairwise comparisons of C0, Qp, ψ and ω",
                                 "Finite predation rate", "Cumulative net consumption"})
        EXPECT_THAT(text, HasSubstr(expected));
}

TEST(TwoSexExport, FiguresTakeTheChosenSizeResolutionAndFormats) {
    const fs::path out = fresh_dir("figures");
    actions::TwoSexExportSettings settings;
    settings.figures.size = plot_utils::JournalSize::double_col();
    settings.figures.dpi = 150;
    settings.figures.formats = {"jpg", "svg"};
    const auto result = actions::run_twosex_export(out, inputs_of(kExample, 0), settings);

    const fs::path dir = out / "twosex_figures";
    // Image formats carry the resolution in their names and SVG does not. In the Neem name the
    // double underscore is the end of the fitted label followed by the separator.
    for (const char* name : {"twosex_sxj_150dpi.jpg", "twosex_sxj.svg", "twosex_lx_mx_150dpi.jpg",
                             "twosex_vxj_Spinosad.svg", "twosex_fecundity_Neem_0_5__150dpi.jpg"})
        EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    // Four treatments: five figures of all of them and four of each alone, in two formats.
    EXPECT_EQ(result.files.size(), 2u + (5 + 4 * 4) * 2);
    // All formats of one figure are written before the next figure begins.
    EXPECT_EQ(result.files[1], dir / "twosex_sxj_150dpi.jpg");
    EXPECT_EQ(result.files[2], dir / "twosex_sxj.svg");
    std::size_t on_disk = 0;
    for (const auto& e : fs::directory_iterator(dir)) on_disk += e.is_regular_file();
    // The list returned and the folder must agree, so no figure is written without being reported.
    EXPECT_EQ(on_disk, result.files.size() - 2);

    const std::string text =
        run_command("pdftotext '" + (out / "TwoSex_Report.pdf").string() + "' -");
    for (const char* caption : {"Figure 1. Age-stage survival rate", "Figure 5."})
        EXPECT_THAT(text, HasSubstr(caption));
    EXPECT_THAT(text, testing::Not(HasSubstr("Figure 6.")))
        << "the report shows the figures of all treatments only";
}

// Figures wider than the report's page are drawn again to fit it rather than shrunk: no text
// of the report falls below 6 points, whatever size the files have.
TEST(TwoSexExport, TheReportKeepsItsTextLegibleAtEveryFigureSize) {
    // Computed once and used for every size, as the figure settings do not enter the analysis.
    const actions::TwoSexExportInputs in = inputs_of(kExample, 0);
    for (const auto& size :
         {plot_utils::JournalSize::single_column(), plot_utils::JournalSize::double_col(),
          plot_utils::JournalSize::inches(9, 5)}) {
        SCOPED_TRACE(plot_utils::journal_size_text(size));
        const fs::path out = fresh_dir("legible");
        actions::TwoSexExportSettings settings;
        settings.figures.size = size;
        // With no formats chosen no figure files are written, but the report must still contain
        // its figures.
        settings.figures.formats = {};
        actions::run_twosex_export(out, in, settings);
        const fs::path pdf = out / "TwoSex_Report.pdf";
        EXPECT_GE(smallest_font(pdf), 6.0);
        // Without this check a report that had lost its figures could pass the font test.
        EXPECT_THAT(run_command("pdftotext '" + pdf.string() + "' -"), HasSubstr("Figure 5."));
    }
}

TEST(TwoSexExport, FindingsAndAnEmptyLabelReachTheReport) {
    const fs::path out = fresh_dir("findings");
    actions::run_twosex_export(out, inputs_of(kEveryFinding, 0));
    const std::string text =
        run_command("pdftotext '" + (out / "TwoSex_Report.pdf").string() + "' -");
    EXPECT_THAT(text, HasSubstr("warnings and"));
    EXPECT_THAT(text, HasSubstr("egg_female_unknown"));
    EXPECT_THAT(text, HasSubstr("(empty label)"));
    // A run without bootstrap has to say so, and it has no pairwise comparisons to show, hence the
    // check below that the section is absent.
    EXPECT_THAT(text, HasSubstr("No bootstrap was run"));
    EXPECT_THAT(text, testing::Not(HasSubstr("Pairwise comparisons")));
}

TEST(TwoSexExport, RefusesWhatItCannotWriteAndStopsOnCancel) {
    const actions::TwoSexExportInputs in = inputs_of(kExample, 0);
    // Inputs with no cohorts at all are refused.
    EXPECT_THROW(actions::run_twosex_export(fresh_dir("none"), actions::TwoSexExportInputs{}),
                 lifetable_core::Error);

    // The results are already in memory, but an export whose source workbook can no longer be
    // found must still fail.
    actions::TwoSexExportInputs gone = in;
    gone.workbook_file = fresh_dir("gone") / "moved_away.xlsx";
    EXPECT_THROW(actions::run_twosex_export(fresh_dir("gone_out"), gone), lifetable_core::Error);

    actions::TwoSexExportSettings bad;
    bad.figures.formats = {"gif"};
    EXPECT_THROW(actions::run_twosex_export(fresh_dir("gif"), in, bad), lifetable_core::Error);
    // Makes the format valid again, so that the negative width is the only reason left for the
    // refusal.
    bad.figures.formats = {"png"};
    bad.figures.size = plot_utils::JournalSize::inches(-1, 2);
    const fs::path refused = fresh_dir("negative");
    EXPECT_THROW(actions::run_twosex_export(refused, in, bad), lifetable_core::Error);
    EXPECT_FALSE(fs::exists(refused / "twosex_results.xlsx")) << "refused before any file";

    // Set before the export starts. The workbook is still written and the stop comes before the
    // report, which shows that the flag is looked at between files and not ahead of the first one.
    std::atomic<bool> cancel{true};
    const fs::path out = fresh_dir("cancelled");
    try {
        // The progress object has a cancel flag but an empty callback, so the export must also
        // work when there is nobody to report to.
        actions::run_twosex_export(out, in, {}, {{}, &cancel});
        ADD_FAILURE() << "a cancel stops the export";
    } catch (const lifetable_core::Error& e) {
        EXPECT_STREQ(e.what(), "The export was stopped.");
    }
    EXPECT_TRUE(fs::exists(out / "twosex_results.xlsx")) << "files written before stay";
    EXPECT_FALSE(fs::exists(out / "TwoSex_Report.pdf"));
}

// A file name is bytes: one that is not UTF-8 must still give a readable workbook and report.
TEST(TwoSexExport, AnInputNameThatIsNotUtf8IsShownWithTheReplacementCharacter) {
    const fs::path dir = fresh_dir("not_utf8");
    fs::create_directories(dir);
    // The byte 0xFF never occurs in valid UTF-8. The test needs a file system that accepts such
    // names, as Linux ones usually do.
    const fs::path input = dir / "trial\xFF.xlsx";
    fs::copy_file(kExample, input);
    const fs::path out = dir / "out";
    actions::run_twosex_export(out, inputs_of(input, 0));
    // An xlsx file is a zip archive, so the stored text can be read directly, without a
    // spreadsheet library that might repair or reject bad bytes.
    const std::string sheet = run_command("unzip -p '" + (out / "twosex_results.xlsx").string() +
                                          "' xl/sharedStrings.xml");
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. Only the displayed name
    // changes; the file itself is still opened by its real bytes.
    EXPECT_THAT(sheet, HasSubstr("trial\xEF\xBF\xBD.xlsx"));
    EXPECT_THAT(sheet, testing::Not(HasSubstr("\xFF")));
    const std::string text =
        run_command("pdftotext '" + (out / "TwoSex_Report.pdf").string() + "' -");
    EXPECT_THAT(text, HasSubstr("trial\xEF\xBF\xBD.xlsx"));
}

// Designs that used to stop the export halfway: many treatments (a panel each) and many
// stages (a legend row each), at every journal size.
TEST(TwoSexExport, ManyTreatmentsAndStagesExportAtEveryJournalSize) {
    using lifetable_core::CellValue;
    const auto text = [](const std::string& s) { return CellValue{s}; };
    lifetable_core::Table ind{lifetable_core::individuals_columns(), {}};
    lifetable_core::Table eggs{lifetable_core::eggs_columns(), {}};
    lifetable_core::Table stages{lifetable_core::stages_columns(), {}};
    // 18 treatments with one individual each are enough, because the number of panels and legend
    // rows matters here and not the statistics. The 16 stage rows of 1.0 add up to the 16.0 in the
    // individual's row.
    for (int t = 0; t < 18; ++t) {
        const std::string label = "T" + std::to_string(t);
        ind.rows.push_back(
            {text(label), CellValue{1.0}, text("F"), CellValue{16.0}, CellValue{3.0}});
        eggs.rows.push_back({text(label), CellValue{1.0}, CellValue{1.0}, CellValue{4.0}});
        for (int s = 0; s < 16; ++s)
            stages.rows.push_back(
                {text(label), CellValue{1.0}, text("Stage " + std::to_string(s)), CellValue{1.0}});
    }
    actions::TwoSexSettings settings;
    settings.n_boot = 0;
    const actions::TwoSexRun run = actions::run_twosex(ind, eggs, &stages, settings);
    // The example only serves as a source file that exists, since the export fails without one;
    // the data come from the tables built above.
    const actions::TwoSexExportInputs in = actions::twosex_export_inputs(kExample, run, {});
    for (const auto& size :
         {plot_utils::JournalSize::single_column(), plot_utils::JournalSize::one_and_half_column(),
          plot_utils::JournalSize::double_col()}) {
        SCOPED_TRACE(plot_utils::journal_size_text(size));
        actions::TwoSexExportSettings export_settings;
        export_settings.figures.size = size;
        export_settings.figures.dpi = 72;
        export_settings.figures.formats = {"png"};
        const fs::path out = fresh_dir("many_" + plot_utils::journal_size_text(size));
        const auto result = actions::run_twosex_export(out, in, export_settings);
        // With this many panels the figure is split over several files. At least five parts are
        // needed at each of these sizes, and the part number stands before the resolution.
        EXPECT_TRUE(fs::is_regular_file(out / "twosex_figures" / "twosex_sxj_part5_72dpi.png"));
        EXPECT_TRUE(fs::is_regular_file(out / "TwoSex_Report.pdf"));
    }
}

TEST(TwoSexExport, AFolderHoldsOneRunsFigures) {
    const fs::path out = fresh_dir("again");
    actions::TwoSexExportSettings settings;
    settings.figures.formats = {"svg"};
    actions::TwoSexExportInputs in = inputs_of(kExample, 0);
    actions::run_twosex_export(out, in, settings);
    // The name starts like the export's own figures, so removing old files by that prefix alone
    // would delete it.
    std::ofstream(out / "twosex_figures" / "twosex_notes.txt") << "mine";
    // Drops the last treatment. These lists are matched by position, so all four have to be cut to
    // the same length.
    in.cohorts.resize(3);
    in.curves.resize(3);
    in.estimates.resize(3);
    in.comparison.treatments.resize(3);
    const auto result = actions::run_twosex_export(out, in, settings);
    std::size_t on_disk = 0;
    for (const auto& e : fs::directory_iterator(out / "twosex_figures"))
        on_disk += e.is_regular_file();
    // Three treatments give 5 + 3 * 4 = 17 figures in one format, and the notes file makes 18.
    EXPECT_EQ(on_disk, result.files.size() - 2 + 1) << "this run's figures and the user's file";
    EXPECT_FALSE(fs::exists(out / "twosex_figures" / "twosex_vxj_Spinosad.svg"));
    // The 4 removed files are the dropped treatment's own figures; those of all treatments
    // together have the same names in both runs and are overwritten.
    EXPECT_THAT(result.message, testing::EndsWith(". Removed 4 files an earlier export left in "
                                                  "twosex_figures that this one does not write."));
}

}  // namespace
