// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "actions/archive.h"
#include "actions/file_names.h"
#include "actions/full_export.h"
#include "core/error.h"
#include "full_disk.h"
#include "plots/chart_texts.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using lifetable_core::Error;
using lifetable_core::Series;
using lifetable_core::SeriesMap;
using lifetable_core::SummaryRow;
using plot_utils::FigSize;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// A small figure at screen resolution keeps the tests fast; names and order do not depend on it.
const std::vector<int> small_dpi{72};
const FigSize small_size{3, 2};

// Tests count the files below this folder, so anything left from an earlier run would upset them;
// hence the wipe before the create. Each name belongs to one test, because a second call with the
// same name deletes what the first one held.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "full_export" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Gives 13 ages, 0 to 12. The fecundity argument scales mx alone, so treatments built from it
// share lx and ex. mx is 0 below age 4 and again at 12, since the factor 12 - age reaches 0 there;
// ex falls from 6.5 to 0.5.
Series make_series(double fecundity) {
    Series s;
    for (std::int64_t age = 0; age <= 12; ++age) {
        s.age.push_back(age);
        s.lx.push_back(std::exp(-0.15 * static_cast<double>(age)));
        s.mx.push_back(age < 4 ? 0.0 : fecundity * static_cast<double>(12 - age));
        s.ex.push_back(0.5 * static_cast<double>(13 - age));
    }
    return s;
}

// Appends in the order given, which the tests on writing order depend on. The post-increment gives
// the first label a fecundity of 1, the second 2 and so on, so the mx curves of two treatments
// differ.
SeriesMap make_map(const std::vector<std::string>& labels) {
    SeriesMap map;
    double fecundity = 1;
    for (const auto& label : labels) map.emplace_back(label, make_series(fecundity++));
    return map;
}

// Only the label, R0 and DT vary. The report test searches the PDF for some of the fixed values,
// such as 11.25 and 12, so changing them here means changing them there too.
SummaryRow make_row(const std::string& label, double R0, double DT) {
    SummaryRow r;
    r.Tratamento = label;
    r.R0 = R0;
    r.T = 20.5;
    r.rm = 0.1;
    r.lambda = 1.105;
    r.DT = DT;
    r.e0 = 12;
    r.vida_media = 11.25;
    r.n_individuos = 12;
    return r;
}

std::vector<std::string> bare_names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(fs::path(p).filename().string());
    return out;
}

// Lists entry names in archive order and checks on the way that each entry is deflated. An archive
// that cannot be opened yields one marker string with the error code, so a comparison of names
// fails and shows the cause instead of passing as an empty list.
std::vector<std::string> zip_entries(const fs::path& file) {
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!za) return {"<cannot open: " + std::to_string(code) + ">"};
    std::vector<std::string> names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        names.emplace_back(st.name);
    }
    zip_close(za);
    return names;
}

// Reads in binary so that comparisons see the exact bytes. A file that cannot be opened comes back
// as an empty string, not as an error.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's bytes without the time stamp that PostScript writers put into the header.
std::string content(const fs::path& file) {
    std::string bytes = slurp(file);
    const std::string key = "%%CreationDate:";
    // Cuts from the key up to the newline and keeps the newline itself. Bytes without the key pass
    // through unchanged. If no newline follows, the count runs past the end and erase stops at the
    // last byte.
    if (const auto at = bytes.find(key); at != std::string::npos)
        bytes.erase(at, bytes.find('\n', at) - at);
    return bytes;
}

// Counts regular files at every depth and leaves folders out. The iterator throws when the folder
// does not exist, so callers may only ask about one that does.
std::size_t files_under(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) ++n;
    return n;
}

// Each unfit character becomes one underscore, so the length in characters is kept: "dose 5. "
// loses both its trailing dot and its space and ends in two underscores. Reserved device names get
// a leading underscore in any case and also before an extension, while COM10 and CONTROL only
// begin like one and stay as they are.
TEST(FileNameLabel, MakesUnfitLabelsFitAndKeepsFitOnes) {
    const struct {
        std::string label;
        std::string expected;
    } cases[] = {
        {"Control", "Control"},
        {"Neem extract 0.5% (lab strain)", "Neem extract 0.5% (lab strain)"},
        {"25\u00b0C/70%RH", "25\u00b0C_70%RH"},
        {"A/B", "A_B"},
        {"a\\b<c>d:e\"f|g?h*i", "a_b_c_d_e_f_g_h_i"},
        {"tab\there\n", "tab_here_"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"dose 5. ", "dose 5__"},
        {".hidden", ".hidden"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Lpt9", "_Lpt9"},
        {"nul .x", "_nul .x"},
        {"COM10", "COM10"},
        {"CONTROL", "CONTROL"},
    };
    for (const auto& c : cases) EXPECT_EQ(actions::file_name_label(c.label), c.expected) << c.label;
}

// The input is 1 + 150 * 2 = 301 bytes, well over the limit of 200. With one single-byte character
// in front, a cut between whole characters leaves an odd size, 199 at most; a cut at exactly 200
// bytes would halve the last character, and the parity check would catch it.
TEST(FileNameLabel, CutsLongLabelsOnCharacterBoundaries) {
    std::string label;
    for (int i = 0; i < 150; ++i) label += "\u00e9";  // two bytes each
    const std::string fit = actions::file_name_label("x" + label);
    EXPECT_LE(fit.size(), 200u);
    EXPECT_EQ(fit.size() % 2, 1u) << "a multi-byte character was split";
    EXPECT_EQ(fit.substr(0, 3), "x\u00e9");
}

// The first use of a name keeps it and later ones count up until a free name is found. A_lx
// becomes A_lx_2, which also takes a_lx_2, so that one turns into a_lx_2_2; A_LX then finds _2
// taken and gets _3. The spelling of each input is kept, only the comparison ignores case.
TEST(DistinctNames, SuffixesNamesThatCoincideIgnoringCase) {
    EXPECT_THAT(
        actions::distinct_names(
            {"overlay_lx", "a_lx", "A_lx", "overlay_lx", "a_lx_2", "A_LX", "b_lx"}),
        ElementsAre("overlay_lx", "a_lx", "A_lx_2", "overlay_lx_2", "a_lx_2_2", "A_LX_3", "b_lx"));
    // Case is ignored beyond ASCII too: the accented Latin pair and the Cyrillic pair each count
    // as one name.
    EXPECT_THAT(actions::distinct_names({"\u00e9_lx", "\u00c9_lx", "\u0416_mx", "\u0436_mx"}),
                ElementsAre("\u00e9_lx", "\u00c9_lx_2", "\u0416_mx", "\u0436_mx_2"));
}

// b.txt is listed before a.txt and lies in a subfolder, so neither sorting nor stored folder names
// could give the expected entries.
TEST(ZipOutputs, TakesListedFilesInOrderByBareName) {
    const fs::path dir = fresh_dir("zip_order");
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "b.txt") << std::string(5000, 'b');
    std::ofstream(dir / "a.txt") << "alpha";
    const fs::path zip = dir / "out.zip";
    // The target already exists when the call starts and is also among the listed inputs. It has
    // to be replaced and left out of itself, while the missing file is skipped without an error.
    std::ofstream(zip) << "not an archive, to be replaced";

    const std::string result =
        actions::zip_outputs(zip, {(dir / "sub" / "b.txt").string(), (dir / "missing.txt").string(),
                                   zip.string(), (dir / "a.txt").string()});
    EXPECT_EQ(result, zip.string());
    EXPECT_THAT(zip_entries(zip), ElementsAre("b.txt", "a.txt"));
}

TEST(ZipOutputs, WritesAnEmptyArchiveWhenNothingIsListed) {
    const fs::path dir = fresh_dir("zip_empty");
    const fs::path zip = dir / "empty.zip";
    actions::zip_outputs(zip, {(dir / "missing").string()});
    ASSERT_TRUE(fs::exists(zip));
    // An archive that could not be opened would give a list holding the marker string, so an empty
    // list also shows that the file is a readable archive.
    EXPECT_TRUE(zip_entries(zip).empty());
}

TEST(ZipOutputs, SameFilesGiveTheSameBytesWhenAndHoweverWritten) {
    const fs::path dir = fresh_dir("zip_same");
    std::vector<std::string> files;
    // More files than are compressed ahead of the writing, of sizes from empty to large.
    for (int i = 0; i < 40; ++i) {
        const fs::path file = dir / ("f" + std::to_string(i) + ".txt");
        // Sizes grow as i * i * 97, from 0 bytes for f0 to 147537 for f39, so small and large
        // files stand next to each other and would finish compressing at different times.
        std::ofstream(file) << std::string(static_cast<std::size_t>(i * i * 97),
                                           char('a' + i % 26));
        files.push_back(file.string());
    }
    actions::zip_outputs(dir / "first.zip", files, 1);
    // Moves every source file 30 hours back between the two runs. If an entry stored its file's
    // modification time, the two archives would differ.
    for (const auto& file : files)
        fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(30));
    actions::zip_outputs(dir / "second.zip", files, 5);
    EXPECT_EQ(slurp(dir / "first.zip"), slurp(dir / "second.zip"));
    const std::vector<std::string> names = zip_entries(dir / "second.zip");
    ASSERT_EQ(names.size(), 40u);
    EXPECT_EQ(names.back(), "f39.txt");
    // A second reader, the unzip tool, checks the stored data against its checksums, because
    // listing the names alone does not read the contents.
    EXPECT_THAT(run_command("unzip -tq '" + (dir / "second.zip").string() + "' 2>&1"),
                HasSubstr("No errors detected"));
}

TEST(ZipOutputs, AFullDiskLeavesTheEarlierArchive) {
    const fs::path dir = fresh_dir("zip_full");
    const fs::path big = dir / "big.bin";
    // The content must resist compression: 200000 equal bytes would deflate to far less than the
    // limit below, and the write would succeed. The fixed start value makes the noise the same in
    // every run, and unsigned overflow simply wraps.
    std::string noise(200000, '\0');
    std::uint32_t x = 7;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream(big, std::ios::binary) << noise;
    const fs::path zip = dir / "out.zip";
    std::ofstream(zip) << "earlier";
    {
        // Set only after big.bin is written, since that file is itself twice the limit, and kept
        // in its own block so that it covers just the call under test.
        const full_disk::FileSizeLimit limit(100000);
        EXPECT_THROW(actions::zip_outputs(zip, {big.string()}, 2), Error);
    }
    EXPECT_EQ(slurp(zip), "earlier");
    // The two files are big.bin and the earlier out.zip.
    EXPECT_EQ(files_under(dir), 2u) << "no temporary file is left";
}

// The archive's parent path is a regular file, so creating it fails whatever permissions the user
// running the tests has.
TEST(ZipOutputs, ReportsAnUnwritableArchive) {
    const fs::path dir = fresh_dir("zip_unwritable");
    std::ofstream(dir / "file") << "x";
    EXPECT_THROW(actions::zip_outputs(dir / "file" / "out.zip", {(dir / "file").string()}), Error);
}

TEST(ExportAllFigures, WritesTheSetInOrderUnderFitDistinctNames) {
    const fs::path dir = fresh_dir("awkward");
    const fs::path figures = dir / "figures";
    // Each label is a trap: ".." and "A/B" would lead out of the folder or into a subfolder, "a"
    // meets "A" on file systems that ignore case, and "overlay" meets the names of the combined
    // figures.
    const SeriesMap map = make_map({"..", "A", "A/B", "CON", "a", "overlay"});
    const auto paths = actions::export_all_figures(
        map, figures, small_dpi, {"png"}, &plot_utils::window_chart_labels(), small_size, 4);
    // ".." and "CON" made fit, "a" told apart from "A", "overlay" from the overlays.
    const std::vector<std::string> names{
        "overlay_lx",   "overlay_mx",   "overlay_ex",  "___lx",  "___mx",  "___ex",
        "A_lx",         "A_mx",         "A_ex",        "A_B_lx", "A_B_mx", "A_B_ex",
        "_CON_lx",      "_CON_mx",      "_CON_ex",     "a_lx_2", "a_mx_2", "a_ex_2",
        "overlay_lx_2", "overlay_mx_2", "overlay_ex_2"};
    std::vector<std::string> expected;
    // The number that tells equal names apart comes before the resolution, as in a_lx_2_72dpi.png.
    // The ".." label gives three underscores in a row, two for its dots and one as separator.
    for (const auto& n : names) expected.push_back(n + "_72dpi.png");
    EXPECT_THAT(bare_names(paths), ElementsAreArray(expected));
    for (const auto& p : paths) {
        EXPECT_EQ(fs::path(p).parent_path(), figures) << p;
        EXPECT_GT(fs::file_size(p), 0u) << p;
    }
    // Counted from the parent folder, so a file written beside figures/ would show, and so would
    // two paths that ended up as the same file.
    EXPECT_EQ(files_under(dir), paths.size()) << "every figure is its own file inside figures/";
}

TEST(ExportAllFigures, ParallelRunEqualsSequentialRun) {
    const SeriesMap map = make_map({"A", "B", "C"});
    const std::vector<std::string> formats{"png", "jpg", "eps"};
    const fs::path seq_dir = fresh_dir("sequential");
    const fs::path par_dir = fresh_dir("parallel");
    // The callback appends to this plain vector without a lock, so the test relies on progress
    // calls not overlapping even with 8 threads at work.
    std::vector<std::int64_t> seen;
    const auto seq =
        actions::export_all_figures(map, seq_dir, small_dpi, formats, nullptr, small_size, 1);
    const auto par =
        actions::export_all_figures(map, par_dir, small_dpi, formats, nullptr, small_size, 8,
                                    {[&](std::int64_t written, std::int64_t total) {
                                        EXPECT_EQ(total, 36);
                                        seen.push_back(written);
                                    }});
    // 36 files are the overlay and three treatments, with three curves each, in three formats at
    // one resolution: 4 * 3 * 3.
    ASSERT_EQ(seq.size(), 36u);
    EXPECT_EQ(bare_names(seq), bare_names(par));
    for (std::size_t i = 0; i < seq.size(); ++i)
        EXPECT_TRUE(content(seq[i]) == content(par[i])) << bare_names(seq)[i] << " differs";
    // Progress must report 1 to 36 in this order, with no number skipped, repeated or late,
    // although the files may be finished in another order.
    std::vector<std::int64_t> counts(36);
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<std::int64_t>(i) + 1;
    EXPECT_EQ(seen, counts);
}

TEST(ExportAllFigures, FirstFailureInWritingOrderIsReportedWhateverTheThreads) {
    const SeriesMap map = make_map({"A", "B"});
    for (unsigned threads : {1u, 6u}) {
        const fs::path dir = fresh_dir("blocked_" + std::to_string(threads));
        // A folder where a file should go makes that file unwritable.
        fs::create_directories(dir / "overlay_mx_72dpi.png");
        // A second blocked file, later in writing order. With six threads it may well fail first,
        // yet the error has to name overlay_mx, as it does with one thread.
        fs::create_directories(dir / "B_lx_72dpi.png");
        try {
            actions::export_all_figures(map, dir, small_dpi, {"png"}, nullptr, small_size, threads);
            ADD_FAILURE() << "the export went through";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("overlay_mx_72dpi.png")) << threads << " threads";
        }
        // overlay_lx comes before the blocked overlay_mx in writing order, so it must be complete
        // in both runs.
        EXPECT_TRUE(fs::is_regular_file(dir / "overlay_lx_72dpi.png")) << "earlier files stay";
    }
}

TEST(ExportAllFigures, AFigureTooLargeForAnyOutputWritesNothing) {
    const SeriesMap map = make_map({"A", "B"});
    // Drawable at 72 dpi, too wide for an image at 600: without the check first, the 72-dpi
    // files of the first figure would be written before the failure.
    const FigSize wide{60, 2};
    // fresh_dir creates only the parent. The figures folder does not exist yet, so its absence at
    // the end shows that the size check ran before any folder was made.
    const fs::path dir = fresh_dir("too_large") / "figures";
    try {
        actions::export_all_figures(map, dir, {72, 600}, {"png"}, nullptr, wide, 4);
        ADD_FAILURE() << "the export went through";
    } catch (const Error& e) {
        // The message names the first figure in order and the resolution that fails, 600, not the
        // 72 that would have worked.
        EXPECT_EQ(std::string(e.what()),
                  "overlay_lx_600dpi: Figure is too large for an image at 600 dpi.");
    }
    EXPECT_FALSE(fs::exists(dir));
    // The full export takes no list of resolutions but writes at 300 and 600 dpi, so the same
    // width must be refused there too, again before its folder exists.
    EXPECT_THROW(actions::run_full_export(dir.parent_path() / "all", {make_row("A", 3.5, 6.9)}, map,
                                          nullptr, wide, 0),
                 Error);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "all"));
}

TEST(MakePdfReport, HasTheSummaryPageAndThreeCurvePages) {
    const fs::path dir = fresh_dir("report");
    const SeriesMap map = make_map({"A", "B"});
    // Picked for their printed form: 0.123456 is rounded to 0.1235, 2.0 keeps its decimal, and the
    // missing doubling time of B has to appear as nan.
    const std::vector<SummaryRow> summary{
        make_row("A", 0.123456, 6.9), make_row("B", 2.0, std::numeric_limits<double>::quiet_NaN())};
    // The nested folder does not exist, so the report has to create it.
    const fs::path pdf = dir / "nested" / "LifeTable_Report.pdf";
    EXPECT_EQ(
        actions::make_pdf_report(summary, map, pdf, &plot_utils::window_chart_labels(), small_size),
        pdf.string());
    // One summary page and one page each for lx, mx and ex.
    EXPECT_THAT(run_command("pdfinfo '" + pdf.string() + "'"), testing::ContainsRegex("Pages: +4"));
    const std::string first_page =
        run_command("pdftotext -f 1 -l 1 -layout '" + pdf.string() + "' -");
    for (const char* text : {"Life Table Summary", "Tratamento", "vida_media", "n_individuos",
                             "0.1235", "2.0", "nan", "12", "11.25"})
        EXPECT_THAT(first_page, HasSubstr(text));
    // The pages follow the order summary, lx, mx, ex, so the fecundity curve is on the third.
    EXPECT_THAT(run_command("pdftotext -f 3 -l 3 '" + pdf.string() + "' -"),
                HasSubstr("Fecundity"));
}

TEST(RunFullExport, WritesFiguresWorkbookReportAndArchive) {
    const fs::path dir = fresh_dir("full") / "new" / "folder";
    const SeriesMap map = make_map({"A", "B"});
    const std::vector<SummaryRow> summary{make_row("A", 3.5, 6.9), make_row("B", 2.0, 7.5)};
    std::int64_t last_written = 0, last_total = 0;
    const std::string message =
        actions::run_full_export(dir, summary, map, &plot_utils::window_chart_labels(), small_size,
                                 0, {[&](std::int64_t written, std::int64_t total) {
                                     // Each report must be exactly one above the last, so a
                                     // skipped or repeated count fails at the call where it
                                     // happens.
                                     EXPECT_EQ(written, last_written + 1);
                                     last_written = written;
                                     last_total = total;
                                 }});
    const fs::path zip = dir / "LifeTable_Outputs.zip";
    EXPECT_EQ(message,
              "All exports generated. Folder: " + dir.string() + " | ZIP: " + zip.string());
    // Progress counts every file the export writes, the archive included, once each.
    const auto written = static_cast<std::int64_t>(files_under(dir));
    EXPECT_EQ(last_written, written);
    EXPECT_EQ(last_total, written);

    // lx, mx and ex of the overlay and of each treatment, at 300 and 600 dpi, in three formats.
    const std::size_t figures = 3 * (map.size() + 1) * 2 * 3;
    // With two treatments and the overlay this is 3 * 3 * 2 * 3 = 54 figures.
    EXPECT_EQ(files_under(dir / "figures"), figures);
    EXPECT_TRUE(fs::is_regular_file(dir / "figures" / "B_ex_600dpi.eps"));
    // The archive holds every other file the export wrote, by bare name, in writing order.
    const auto entries = zip_entries(zip);
    // The 54 figures plus the workbook and the report make 56 entries; the archive itself is the
    // 57th file in the folder.
    ASSERT_EQ(entries.size(), figures + 2);
    EXPECT_EQ(entries[0], "overlay_lx_300dpi.png");
    EXPECT_EQ(entries[figures - 1], "B_ex_600dpi.eps");
    EXPECT_EQ(entries[figures], "results.xlsx");
    EXPECT_EQ(entries[figures + 1], "LifeTable_Report.pdf");
    for (const auto& e : entries) EXPECT_EQ(e.find('/'), std::string::npos) << e;
    // Bare names drop the folder, so two files from different folders could share one; a set as
    // large as the list rules that out.
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), entries.size());
    EXPECT_EQ(entries.size() + 1, files_under(dir));
}

// A second export into the folder of a larger first one: the folder then holds that run's
// figures only, the earlier ones of its own names go, anything else stays, and it says so.
TEST(RunFullExport, AFolderHoldsOneRunsFigures) {
    const fs::path dir = fresh_dir("full_again");
    const std::vector<SummaryRow> summary{make_row("A", 3.5, 6.9), make_row("B", 2.0, 7.5)};
    actions::run_full_export(dir, summary, make_map({"A", "B"}), nullptr, small_size, 0);
    std::ofstream(dir / "figures" / "notes.txt") << "mine";
    const std::string message = actions::run_full_export(dir, {make_row("A", 3.5, 6.9)},
                                                         make_map({"A"}), nullptr, small_size, 0);
    // The overlay and treatment A give 3 * 2 * 2 * 3 = 36 figures, and notes.txt is the one extra
    // file.
    EXPECT_EQ(files_under(dir / "figures"), 3u * 2u * 2u * 3u + 1u);
    EXPECT_FALSE(fs::exists(dir / "figures" / "B_ex_600dpi.eps"));
    EXPECT_TRUE(fs::exists(dir / "figures" / "notes.txt"));
    // The 18 removed files are those of treatment B: three curves at two resolutions in three
    // formats.
    EXPECT_THAT(message, testing::EndsWith(" | Removed 18 files an earlier export left in figures "
                                           "that this one does not write."));
}

TEST(RunFullExport, TwoExportsOfTheSameDataGiveTheSameArchive) {
    const fs::path base = fresh_dir("full_twice");
    const SeriesMap map = make_map({"A", "B"});
    const std::vector<SummaryRow> summary{make_row("A", 3.5, 6.9), make_row("B", 2.0, 7.5)};
    actions::run_full_export(base / "first", summary, map, nullptr, small_size, 1);
    // A second apart at least, so that a time of writing in any file would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    actions::run_full_export(base / "second", summary, map, nullptr, small_size, 0);
    // Compares raw bytes, without the allowance for creation dates that content() makes, so a date
    // inside an EPS, the workbook or the report would fail here. The folders differ as well, so a
    // stored output path would also show.
    EXPECT_EQ(slurp(base / "first" / "LifeTable_Outputs.zip"),
              slurp(base / "second" / "LifeTable_Outputs.zip"));
}

TEST(RunFullExport, FailureStopsBeforeTheArchiveAndKeepsWhatWasWritten) {
    const SeriesMap map = make_map({"A"});
    const std::vector<SummaryRow> summary{make_row("A", 3.5, 6.9)};
    const fs::path base = fresh_dir("failing");

    std::ofstream(base / "plain_file") << "x";
    EXPECT_THROW(actions::run_full_export(base / "plain_file" / "export", summary, map, nullptr,
                                          small_size, 0),
                 Error);

    const fs::path dir = base / "export";
    // A folder in the workbook's place makes that step fail. The workbook comes after the figures
    // and before the report and the archive, so all 36 figures stay and the other two never
    // appear.
    fs::create_directories(dir / "results.xlsx");  // the workbook cannot be written
    EXPECT_THROW(actions::run_full_export(dir, summary, map, nullptr, small_size, 0), Error);
    EXPECT_EQ(files_under(dir / "figures"), 36u);
    EXPECT_FALSE(fs::exists(dir / "LifeTable_Report.pdf"));
    EXPECT_FALSE(fs::exists(dir / "LifeTable_Outputs.zip"));

    // An export with no summary rows and no curves is refused.
    EXPECT_THROW(actions::run_full_export(base / "none", {}, {}, nullptr, small_size, 0), Error);
}

TEST(RunFullExport, CancelStopsAtTheNextFileAndKeepsWhatWasWritten) {
    const SeriesMap map = make_map({"A"});
    const std::vector<SummaryRow> summary{make_row("A", 3.5, 6.9)};
    const fs::path dir = fresh_dir("cancelled");
    // Atomic because the callback sets it while the export reads it, possibly from another thread.
    std::atomic<bool> cancel{false};
    std::int64_t reports = 0;
    const actions::Progress progress{[&](std::int64_t done, std::int64_t) {
                                         // Keeps the latest count rather than adding up calls, so
                                         // after the stop it holds the number of files finished.
                                         reports = done;
                                         if (done == 5) cancel = true;
                                     },
                                     &cancel};
    try {
        actions::run_full_export(dir, summary, map, nullptr, small_size, 1, progress);
        ADD_FAILURE() << "the export went through";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The export was stopped.");
    }
    // The files of the figure being written when the cancel came are finished and counted:
    // the count says exactly which files are complete.
    EXPECT_EQ(reports, 6) << "the cancel came within the three files of one resolution";
    // Files 1 to 3 are overlay_lx at 300 dpi and files 4 to 6 the same figure at 600. The cancel
    // at 5 falls in the second group, which is completed, and nothing after it is begun.
    EXPECT_EQ(files_under(dir / "figures"), 6u);
    EXPECT_FALSE(fs::exists(dir / "results.xlsx"));
    EXPECT_FALSE(fs::exists(dir / "LifeTable_Outputs.zip"));
}

}  // namespace
