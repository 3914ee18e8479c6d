// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "file_checks.h"
#include "plots/report_document.h"
#include "plots/text.h"

namespace {

namespace fs = std::filesystem;
using plot_utils::ReportDocument;
using plot_utils::ReportTable;

// Writes PDF reports and reads them back with outside programs, since the layout can only be
// judged from the finished file. pdftotext supplies the text of the whole file or of one page,
// Ghostscript the font sizes, and the MediaBox entries the number of pages and their size. Each
// report must be closed before it is read. The tests cover table breaks, blocks that stay
// together, legible subscripts and a path that cannot be written.
std::string pdf_text(const fs::path& pdf) {
    std::string out;
    FILE* pipe = popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    // The buffer has no terminating null, so the length read is passed along; a count of 0 means
    // the output has ended.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
    return out;
}

// Setting the first and last page to the same number limits the extraction to that page. The
// result is empty if the pipe cannot be opened.
std::string page_text(const fs::path& pdf, int page) {
    std::string out;
    const std::string n = std::to_string(page);
    FILE* pipe = popen(
        ("pdftotext -f " + n + " -l " + n + " '" + pdf.string() + "' - 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    for (std::size_t k; (k = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, k);
    pclose(pipe);
    return out;
}

// The page a text is on (1-based), 0 when on none.
int page_of(const fs::path& pdf, const std::string& what, int pages) {
    // Runs pdftotext once per page and stops at the first match, so text found on several pages
    // reports the earliest.
    for (int p = 1; p <= pages; ++p)
        if (page_text(pdf, p).find(what) != std::string::npos) return p;
    return 0;
}

// The smallest font size Ghostscript finds in the file's text.
double smallest_font(const fs::path& pdf) {
    std::string xml;
    FILE* pipe = popen(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 "
                        "-sOutputFile=- '" +
                        pdf.string() + "' 2>/dev/null")
                           .c_str(),
                       "r");
    if (!pipe) return 0;
    char buf[4096];
    for (std::size_t k; (k = fread(buf, 1, sizeof buf, pipe)) > 0;) xml.append(buf, k);
    pclose(pipe);
    // Starts above any real size, so a file in which no size is found returns 1e9, while a pipe
    // that fails returns 0.
    double least = 1e9;
    const std::string key = " size=\"";
    // The search lands on the attribute name; skipping the key leaves the number in front, and
    // stod stops at the closing quote.
    for (auto at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1))
        least = std::min(least, std::stod(xml.substr(at + key.size())));
    return least;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moving on by one character also counts overlapping matches: "aa" is found twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A table longer than a page goes on over the next ones, its header again at the top of each,
// and every page is A4 portrait with its number at the foot.
TEST(ReportDocument, LongTablesBreakAcrossA4PagesRepeatingTheirHeader) {
    const fs::path file = fs::path(VANTORA_TEST_TMP) / "report_document" / "long.pdf";
    // Does nothing if the directory exists, so the tests sharing it can run in any order.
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
    // There is one MediaBox per page, so the size of this list serves as the page count below.
    const auto boxes = file_checks::numbers_after(file_checks::read_file(file), "/MediaBox");
    ASSERT_GE(boxes.size(), 3u);
    for (const auto& b : boxes) {
        // A4 is 210 by 297 mm; at 72 points to 25.4 mm that makes 595.276 by 841.89 points.
        EXPECT_NEAR(b[2], 595.276, 0.01);
        EXPECT_NEAR(b[3], 841.89, 0.01);
    }
    const std::string text = pdf_text(file);
    // One header per page also shows that the table starts on the first page, below the title and
    // the paragraph.
    EXPECT_EQ(count(text, "Row label"), boxes.size()) << "the header on every page";
    EXPECT_EQ(count(text, "Footer text · page "), boxes.size());
    // Row 149 is the last of the 150, so nothing was cut off at the end.
    EXPECT_NE(text.find("row 149"), std::string::npos);
    EXPECT_NE(text.find("Some italic and H"), std::string::npos) << "markup read, not shown";
    EXPECT_EQ(text.find("<i>"), std::string::npos);
}

// Headings go with the block after them, a table that fits a page is kept whole, and a note
// stays under its table's last row, however the blocks fall on the pages.
TEST(ReportDocument, HeadingsAndNotesStayWithWhatTheyBelongTo) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "report_document";
    fs::create_directories(dir);
    // Made of one letter only, so it can never match a text that page_of looks for.
    const std::string filler(300, 'x');
    const auto table_of = [](int rows, const std::string& name, const std::string& note) {
        ReportTable t;
        t.headers = {"Parameter", "Value"};
        // The last row gets its own name so that it can be found: 20 rows called "short" run from
        // "short 0" to "short 18" and end with "last short".
        for (int i = 0; i < rows; ++i)
            t.rows.push_back(
                {i + 1 == rows ? "last " + name : name + " " + std::to_string(i), "1.0"});
        t.note = note;
        return t;
    };
    // Each case fills the first page to `fill` paragraphs, then adds a heading and its block.
    for (const int fill : {5, 9, 11, 12}) {
        SCOPED_TRACE(fill);
        const fs::path file = dir / ("keep_" + std::to_string(fill) + ".pdf");
        {
            ReportDocument doc(file, "Test", "Footer");
            for (int i = 0; i < fill; ++i) doc.paragraph(filler);
            doc.heading("Kept heading");
            doc.table(table_of(20, "short", "Short table note."));
            doc.heading("Long table heading");
            // With 90 rows, the first and last row may be on different pages, so the heading is
            // compared with the first row and the note with the last.
            doc.table(table_of(90, "long", "Long table note."));
            doc.heading("Closing heading");
            doc.paragraph("Closing paragraph " + filler);
            doc.close();
        }
        const int pages = static_cast<int>(
            file_checks::numbers_after(file_checks::read_file(file), "/MediaBox").size());
        const int kept = page_of(file, "Kept heading", pages);
        // page_of gives 0 for missing text; this makes sure the comparisons with kept refer to a
        // real page.
        EXPECT_GT(kept, 0);
        EXPECT_EQ(page_of(file, "short 0", pages), kept) << "the heading on its table's page";
        // First row, last row and note all on the heading's page means that the short table was
        // not split.
        EXPECT_EQ(page_of(file, "last short", pages), kept) << "a table of a page is whole";
        EXPECT_EQ(page_of(file, "Short table note.", pages), kept);
        EXPECT_EQ(page_of(file, "Long table heading", pages), page_of(file, "long 0", pages));
        EXPECT_EQ(page_of(file, "Long table note.", pages), page_of(file, "last long", pages));
        EXPECT_EQ(page_of(file, "Closing heading", pages),
                  page_of(file, "Closing paragraph", pages));
    }
}

// Subscripts set for small text stay legible in print and one word for text extraction.
TEST(ReportDocument, SymbolsKeepTheirSubscriptsLegibleAndWhole) {
    const fs::path file = fs::path(VANTORA_TEST_TMP) / "report_document" / "symbols.pdf";
    fs::create_directories(file.parent_path());
    {
        ReportDocument doc(file, "Test", "Footer");
        // The size goes to both the symbol and its paragraph, so the subscript is set for the text
        // around it.
        for (const double size : {7.0, 8.0, 10.0})
            doc.markup_paragraph(
                "The age-stage survival rate (" + plot_utils::symbol_markup("s", "xj", size) +
                    ") and net maternity " + plot_utils::symbol_markup("l", "x", size) +
                    plot_utils::symbol_markup("m", "x", size) + " by age.",
                size);
        doc.close();
    }
    const std::string text = pdf_text(file);
    // Each of the three paragraphs holds the symbol once. A subscript extracted as a separate word
    // or on another line would lower the count.
    EXPECT_EQ(count(text, "(sxj)"), 3u) << text;
    EXPECT_EQ(count(text, "lxmx"), 3u) << text;
    // This is the minimum over the whole file, so the 7 point paragraph is the hard case: a
    // subscript at 70 percent would be 4.9 and fail.
    EXPECT_GE(smallest_font(file), 6.0);
}

// The missing directory is not created here, and the error must come from the constructor, before
// any content is added.
TEST(ReportDocument, AnUnwritablePlaceIsAnError) {
    EXPECT_THROW(
        ReportDocument(fs::path(VANTORA_TEST_TMP) / "no_such_dir" / "x" / "r.pdf", "t", "f"),
        lifetable_core::Error);
}

}  // namespace
