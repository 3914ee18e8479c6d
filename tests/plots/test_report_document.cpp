/*
 * Writes a PDF report with a table of 150 rows and checks it in two ways: the page boxes come from
 * the raw bytes of the file, the words from what the pdftotext program extracts. The number of
 * boxes serves as the page count that the header and footer counts must match. A second test
 * expects an error for a path whose directory does not exist.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "file_checks.h"
#include "plots/report_document.h"

namespace {

namespace fs = std::filesystem;
using plot_utils::ReportDocument;
using plot_utils::ReportTable;

// The final "-" makes pdftotext write to its standard output, which the pipe reads. If nothing can
// be read the text is empty, and the counts in the test then fail.
std::string pdf_text(const fs::path& pdf) {
    std::string out;
    FILE* pipe = popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
    return out;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A table longer than a page goes on over the next ones, its header again at the top of each,
// and every page is A4 portrait with its number at the foot.
TEST(ReportDocument, LongTablesBreakAcrossA4PagesRepeatingTheirHeader) {
    const fs::path file = fs::path(VANTORA_TEST_TMP) / "report_document" / "long.pdf";
    fs::create_directories(file.parent_path());
    ReportTable table;
    table.headers = {"Row label", "Left value", "Right value"};
    for (int i = 0; i < 150; ++i)
        table.rows.push_back({"row " + std::to_string(i), std::to_string(i * 2), "x"});
    {
        ReportDocument doc(file, "Test", "Footer text");
        doc.title("A title");
        doc.markup_paragraph("Some <i>italic</i> and H<sub>2</sub>O &amp; more.");
        doc.table(table);
        doc.close();
    }
    const auto boxes = file_checks::numbers_after(file_checks::read_file(file), "/MediaBox");
    ASSERT_GE(boxes.size(), 3u);
    // A box is x0 y0 x1 y1 in points: 210 mm / 25.4 * 72 = 595.276 and 297 mm gives 841.89.
    for (const auto& b : boxes) {
        EXPECT_NEAR(b[2], 595.276, 0.01);
        EXPECT_NEAR(b[3], 841.89, 0.01);
    }
    const std::string text = pdf_text(file);
    EXPECT_EQ(count(text, "Row label"), boxes.size()) << "the header on every page";
    EXPECT_EQ(count(text, "Footer text · page "), boxes.size());
    EXPECT_NE(text.find("row 149"), std::string::npos);
    EXPECT_NE(text.find("Some italic and H"), std::string::npos) << "markup read, not shown";
    EXPECT_EQ(text.find("<i>"), std::string::npos);
}

TEST(ReportDocument, AnUnwritablePlaceIsAnError) {
    EXPECT_THROW(
        ReportDocument(fs::path(VANTORA_TEST_TMP) / "no_such_dir" / "x" / "r.pdf", "t", "f"),
        lifetable_core::Error);
}

}  // namespace
