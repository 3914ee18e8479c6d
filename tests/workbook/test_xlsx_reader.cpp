// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>

#include "core/error.h"
#include "workbook/xlsx_reader.h"
#include "xlsx_test_files.h"

namespace {

using lifetable_core::CellValue;
using lifetable_core::Table;
using testing::HasSubstr;
using testing::StartsWith;
using workbook::ReaderLimits;
using workbook::XlsxReader;
using namespace xlsx_test_files;

// A default CellValue stands for a cell without a value. The reader must return it for cells with
// no content and for short rows padded to the header's width.
const CellValue empty{};
CellValue text(const char* s) {
    return std::string(s);
}

// The text goes into the XML as it is, so the caller must escape characters such as "&". Inline
// strings keep the sheet independent of a shared string table.
std::string inline_cell(const std::string& ref, const std::string& s) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + s + "</t></is></c>";
}

Table read_only_sheet(const std::vector<Part>& parts, const std::string& sheet = "data") {
    const auto file = temp_path("book.xlsx");
    write_zip(file, parts);
    XlsxReader reader(file);
    return reader.read_sheet(sheet);
}

// The message a workbook fails with when its sheet is read, or "" when it reads.
std::string failure_of(const std::filesystem::path& file, const std::string& sheet = "data",
                       ReaderLimits limits = {}) {
    // Opening and reading both sit inside the try, so a test need not know which of the two steps
    // refuses the file. Exceptions of other types pass through and fail the test.
    try {
        XlsxReader reader(file, limits);
        reader.read_sheet(sheet);
    } catch (const lifetable_core::Error& e) {
        return e.what();
    }
    return "";
}

TEST(XlsxReader, ReadsEveryKindOfCell) {
    // Cells refer to these strings by position, 0 to 3. String 1 joins its runs, and string 2
    // drops the phonetic text in rPh. In string 3, _x000D_ is an escaped carriage return, while
    // _x005F_ is an escaped underscore that keeps the following x0041_ from being decoded to "A".
    const std::string shared =
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>rich </t></r><r><t xml:space=\"preserve\">text</t></r></si>"
        "<si><t>\xE6\xBC\xA2\xE5\xAD\x97</t><rPh sb=\"0\" eb=\"2\"><t>kanji</t></rPh></si>"
        "<si><t>line_x000D_break &amp; _x005F_x0041_</t></si>";
    // Each case is one cell and the value it must give. The pair _xD83D__xDE00_ joins into one
    // character, U+1F600. A styled date stays the serial number 45356, while an ISO date is
    // converted: 5 March 2024 at noon gives 45356.5. Booleans and errors become text, and an empty
    // string or a formula without a result counts as no value.
    const std::vector<std::pair<std::string, CellValue>> cases{
        {"<c t=\"s\"><v>0</v></c>", text("plain")},
        {"<c t=\"s\"><v>1</v></c>", text("rich text")},
        {"<c t=\"s\"><v>2</v></c>", text("\xE6\xBC\xA2\xE5\xAD\x97")},
        {"<c t=\"s\"><v>3</v></c>", text("line\rbreak & _x0041_")},
        {"<c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c>",
         text("inline")},
        {"<c t=\"inlineStr\"><is><t>&#233;_xD83D__xDE00_&#x1F600;</t></is></c>",
         text("\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
        {"<c t=\"inlineStr\"><is><t><![CDATA[a<b]]></t></is></c>", text("a<b")},
        // Bytes that are no UTF-8 (a stray byte, an overlong form, a surrogate) each become
        // U+FFFD, so that no writer or display downstream meets malformed text.
        {"<c t=\"inlineStr\"><is><t>A\xFF\xC0\xAF\xED\xA0\x80Z</t></is></c>",
         text("A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDZ")},
        {"<c t=\"e\"><v>#N/A\xFE</v></c>", text("#N/A\xEF\xBF\xBD")},
        {"<c t=\"inlineStr\"><is><t></t></is></c>", empty},
        {"<c><v>2.5</v></c>", 2.5},
        {"<c t=\"n\" s=\"3\"><v> 1E-3 </v></c>", 0.001},
        {"<c s=\"1\"><v>45356</v></c>", 45356.0},
        {"<c t=\"d\"><v>2024-03-05T12:00:00Z</v></c>", 45356.5},
        {"<c t=\"b\"><v>1</v></c>", text("TRUE")},
        {"<c t=\"b\"><v>0</v></c>", text("FALSE")},
        {"<c t=\"e\"><v>#N/A</v></c>", text("#N/A")},
        {"<c t=\"str\"><f>A1&amp;\"x\"</f><v>joined</v></c>", text("joined")},
        {"<c><f>1/0</f><v></v></c>", empty},
        {"<c t=\"str\"><f>\"\"</f><v/></c>", empty},
        {"<c s=\"2\"/>", empty},
    };
    std::string rows = "<row>" + inline_cell("A1", "case") + inline_cell("B1", "value") + "</row>";
    // The first column holds the case number, so a row whose tested cell is empty still counts as
    // a record. Without it such rows would be skipped, and row i would no longer match case i.
    // Neither cell has a reference, so they fall into columns A and B by order.
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows += "<row><c><v>" + std::to_string(i) + "</v></c>" + cases[i].first + "</row>";
    const Table table = read_only_sheet(raw_workbook({{"data", rows}}, shared));

    ASSERT_EQ(table.columns, (std::vector<std::string>{"case", "value"}));
    // Fatal, as the loop below indexes the rows by case number.
    ASSERT_EQ(table.rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(table.rows[i][1], cases[i].second) << cases[i].first;
}

TEST(XlsxReader, PlacesCellsByReference) {
    // Header on row 2 from column B; C has no reference; D's header is empty, so D is left
    // out; AA is beyond Z. Cells right of the header are dropped, rows with nothing in the
    // kept columns are skipped, short rows are padded.
    const std::string rows =
        "<row r=\"2\">" + inline_cell("B2", "h1") + "<c><v>2024</v></c>" + inline_cell("E2", "h5") +
        inline_cell("AA2", "hAA") +
        "</row>"
        "<row><c r=\"B3\"><v>1</v></c><c r=\"D3\"><v>99</v></c><c r=\"AA3\"><v>27</v></c>"
        "<c r=\"AB3\"><v>5</v></c></row>"
        "<row r=\"5\"><c r=\"D5\"><v>7</v></c></row>"
        "<row r=\"6\"/>"
        "<row r=\"7\"><c r=\"A7\"><v>8</v></c><c><v>9</v></c></row>"
        "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c><c r=\"E1048576\"><v>3</v></c></row>";
    // The header cell without a reference follows B2 and so belongs to column C. Its number 2024
    // becomes the column name "2024".
    const Table table = read_only_sheet(raw_workbook({{"data", rows}}));

    EXPECT_EQ(table.columns, (std::vector<std::string>{"h1", "2024", "h5", "hAA"}));
    // In row 3, D and AB have no header and are dropped, leaving B and AA. Row 5 has a value only
    // in D and so disappears. In row 7 the cell without a reference follows A7 and lands in B,
    // giving 9, while A7 lies left of the header. In the last row XFD comes before E, so cells
    // need not be in column order.
    const std::vector<std::vector<CellValue>> expected{
        {1.0, empty, empty, 27.0}, {9.0, empty, empty, empty}, {empty, empty, 3.0, empty}};
    EXPECT_EQ(table.rows, expected);
}

TEST(XlsxReader, FollowsPrefixesAndAbsoluteTargets) {
    // The elements carry the prefix "x:", which the reader must see past. Only the first cell has
    // a reference; the row after it follows by order.
    const std::string sheet =
        std::string("<x:worksheet xmlns:x=\"") + main_ns +
        "\"><x:sheetData><x:row x:r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c></x:row>"
        "<x:row><x:c "
        "t=\"inlineStr\"><x:is><x:t>v</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    const std::string workbook =
        std::string("<x:workbook xmlns:x=\"") + main_ns + "\" xmlns:rel=\"" + rel_ns +
        "\"><x:sheets><x:sheet name=\"notes\" sheetId=\"1\" rel:id=\"r1\"/>"
        "<x:sheet name=\"a &amp; b\" sheetId=\"2\" rel:id=\"r2\"/></x:sheets></x:workbook>";
    // A target that begins with "/" counts from the root of the package. Others are relative to
    // the folder of the workbook part: "./sub/../worksheets/two.xml" seen from xl/book.xml is
    // xl/worksheets/two.xml. The external hyperlink names no part in the archive and must not
    // disturb the reading.
    const std::string rels =
        std::string(
            "<pr:Relationships "
            "xmlns:pr=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
        "<pr:Relationship Id=\"r1\" Type=\"" + rel_ns +
        "/worksheet\" Target=\"/xl/worksheets/one.xml\"/>" + "<pr:Relationship Id=\"r2\" Type=\"" +
        rel_ns + "/worksheet\" Target=\"./sub/../worksheets/two.xml\"/>" +
        "<pr:Relationship Id=\"r3\" Type=\"" + rel_ns +
        "/sharedStrings\" Target=\"/xl/strings.xml\"/>" + "<pr:Relationship Id=\"r4\" Type=\"" +
        rel_ns +
        "/hyperlink\" Target=\"http://example.org\" TargetMode=\"External\"/></pr:Relationships>";
    const auto file = temp_path("prefixed.xlsx");
    // The workbook and the shared strings have unusual part names, so they can be found only by
    // following the relationships.
    write_zip(file, {{"_rels/.rels", package_rels("/xl/book.xml")},
                     {"xl/book.xml", workbook},
                     {"xl/_rels/book.xml.rels", rels},
                     {"xl/worksheets/one.xml", "<worksheet/>"},
                     {"xl/worksheets/two.xml", sheet},
                     {"xl/strings.xml", std::string("<x:sst xmlns:x=\"") + main_ns +
                                            "\"><x:si><x:t>head</x:t></x:si></x:sst>"}});
    XlsxReader reader(file);
    // Names come in workbook order with entities decoded, and the decoded form is the one
    // read_sheet expects.
    EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{"notes", "a & b"}));
    const Table table = reader.read_sheet("a & b");
    EXPECT_EQ(table.columns, (std::vector<std::string>{"head"}));
    EXPECT_EQ(table.rows, (std::vector<std::vector<CellValue>>{{text("v")}}));
    // A worksheet without any rows is no error; it reads as an empty table.
    EXPECT_EQ(reader.read_sheet("notes"), Table{});
}

TEST(XlsxReader, ReadsWhatLibxlsxwriterWrites) {
    const auto file = temp_path("written.xlsx");
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "data");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_write_string(sheet, 0, 0, "label", nullptr);
    // libxlsxwriter counts rows and columns from 0, so 29 is the 30th column, AD. The header there
    // is a number and comes back as the name "7". The columns between A and AD have no header and
    // are left out.
    worksheet_write_number(sheet, 0, 29, 7, nullptr);  // column AD
    lxw_rich_string_tuple first{bold, const_cast<char*>("Fê")};
    lxw_rich_string_tuple second{nullptr, const_cast<char*>("mea")};
    // libxlsxwriter finds the end of the list by the null pointer, so it has to stay last.
    lxw_rich_string_tuple* runs[] = {&first, &second, nullptr};
    worksheet_write_rich_string(sheet, 1, 0, runs, nullptr);
    // The library does not calculate formulas. The last argument is the result stored in the file,
    // and that is what the reader returns.
    worksheet_write_formula_str(sheet, 2, 0, "=\"x\"&\"y\"", nullptr, "xy");
    worksheet_write_boolean(sheet, 3, 0, 1, nullptr);
    lxw_datetime date{2024, 3, 5, 0, 0, 0};
    lxw_format* date_format = workbook_add_format(wb);
    format_set_num_format(date_format, "yyyy-mm-dd");
    // A date is stored as a serial number that only its format shows as a date, so the reader is
    // expected to return 45356 and not a text.
    worksheet_write_datetime(sheet, 4, 0, &date, date_format);
    worksheet_write_number(sheet, 5, 29, -0.25, nullptr);
    worksheet_write_string(sheet, 6, 0, "line\r\nnext", nullptr);
    // The file is written and the workbook freed only here, so the reader must be opened after
    // this call, and neither wb nor its sheets and formats may be used again.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    XlsxReader reader(file);
    const Table table = reader.read_sheet("data");
    EXPECT_EQ(table.columns, (std::vector<std::string>{"label", "7"}));
    // The blank fields come from padding: each row has two values, one for "label" and one for
    // "7". The CR LF in the last text must survive both the writing and the reading.
    const std::vector<std::vector<CellValue>> expected{{text("F\xC3\xAAmea"), empty},
                                                       {text("xy"), empty},
                                                       {text("TRUE"), empty},
                                                       {45356.0, empty},
                                                       {empty, -0.25},
                                                       {text("line\r\nnext"), empty}};
    EXPECT_EQ(table.rows, expected);
}

TEST(XlsxReader, RefusesWhatIsNotAWorkbook) {
    const auto missing = temp_path("absent.xlsx");
    EXPECT_EQ(failure_of(missing), "File not found: " + missing.string());
    const auto folder = temp_path("").parent_path();
    EXPECT_EQ(failure_of(folder), "Not a file: " + folder.string());
    // A pipe with no writer would block the first read forever.
    const auto pipe = temp_path("pipe.xlsx");
    // mkfifo fails when the name already exists, so a pipe left by an earlier run has to go first.
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_THAT(failure_of(pipe), StartsWith("Not a regular file: " + pipe.string()));

    const auto plain = temp_path("plain.xlsx");
    // A text table with the wrong extension and, below, an empty file both get the plain message
    // about the missing ZIP archive.
    write_bytes(plain, "Treatment,ID\nA,1\n");
    EXPECT_EQ(failure_of(plain), "Not an XLSX workbook (not a ZIP archive).");
    write_bytes(plain, "");
    EXPECT_EQ(failure_of(plain), "Not an XLSX workbook (not a ZIP archive).");
    // A file that starts with these eight bytes gets a message of its own, which tells the user
    // more than that the ZIP archive is missing.
    write_bytes(plain, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
    EXPECT_THAT(failure_of(plain), StartsWith("Not an XLSX workbook (an encrypted workbook or"));

    const auto other_zip = temp_path("other.zip");
    // The archive itself is sound here, so the refusal comes from looking for a workbook part and
    // not from the ZIP layer.
    write_zip(other_zip, {{"readme.txt", "hello"}});
    EXPECT_EQ(failure_of(other_zip), "Not an XLSX workbook (the archive holds no workbook part).");
}

TEST(XlsxReader, ReportsDamagedFiles) {
    const std::string good_row =
        "<row>" + inline_cell("A1", "h") + "</row><row><c><v>1</v></c></row>";
    struct Case {
        const char* what;
        std::vector<Part> parts;
        const char* message;
    };
    // Takes the parts by value, so `good` stays intact for the other cases. A name that matches no
    // part would leave a readable workbook, and the case would then fail with an empty message.
    auto without_part = [](std::vector<Part> parts, const std::string& name) {
        std::erase_if(parts, [&](const Part& p) { return p.first == name; });
        return parts;
    };
    // Replaces the content of one part and keeps its place in the archive. As in without_part, the
    // caller's list is not changed.
    auto with_part = [](std::vector<Part> parts, const std::string& name,
                        const std::string& content) {
        for (auto& p : parts)
            if (p.first == name) p.second = content;
        return parts;
    };
    const std::vector<Part> good = raw_workbook({{"data", good_row}});
    // Where a sheet is given with `true`, its text stands for the whole part, root element
    // included; otherwise it is just the rows. The numeric cases sit right at the edge: the last
    // row of a sheet is 1048576 and the last column XFD, so 1048577 and XFE are the first ones
    // refused. Shared string 3 is asked for although the table holds only string 0.
    const std::vector<Case> cases{
        {"mismatched tags", raw_workbook({{"data", "<row><c><v>1</v></row>"}}),
         "Damaged workbook: part 'xl/worksheets/sheet1.xml' is not well-formed XML (mismatched end "
         "tag"},
        {"cut short", raw_workbook({{"data", "<worksheet><sheetData><row><c><v>1</v>", true}}),
         "Damaged workbook: part 'xl/worksheets/sheet1.xml' is not well-formed XML (unexpected "
         "end"},
        {"unknown entity", raw_workbook({{"data", "<row><c t=\"str\"><v>&nbsp;</v></c></row>"}}),
         "Damaged workbook: part 'xl/worksheets/sheet1.xml' is not well-formed XML (unknown "
         "entity"},
        {"document type",
         raw_workbook({{"data", "<!DOCTYPE x [<!ENTITY a \"b\">]><worksheet/>", true}}),
         "Damaged workbook: part 'xl/worksheets/sheet1.xml' is not well-formed XML (unsupported "
         "markup"},
        {"two roots", raw_workbook({{"data", "<worksheet/><worksheet/>", true}}),
         "Damaged workbook: part 'xl/worksheets/sheet1.xml' is not well-formed XML (a second root"},
        {"broken workbook part",
         with_part(good, "xl/workbook.xml", "<workbook><sheets></workbook>"),
         "Damaged workbook: part 'xl/workbook.xml' is not well-formed XML"},
        {"missing sheet part", without_part(good, "xl/worksheets/sheet1.xml"),
         "Damaged workbook: the part of sheet 'data' (xl/worksheets/sheet1.xml) is missing."},
        {"missing workbook relationships", without_part(good, "xl/_rels/workbook.xml.rels"),
         "Damaged workbook: sheet 'data' has no part in the workbook."},
        {"shared string out of range",
         raw_workbook({{"data", "<row><c t=\"s\"><v>3</v></c></row>"}}, "<si><t>a</t></si>"),
         "Damaged workbook: sheet 'data' has a shared string that does not exist in row 1."},
        {"number cell with text", raw_workbook({{"data", "<row><c><v>12abc</v></c></row>"}}),
         "Damaged workbook: sheet 'data' has a number cell holding \"12abc\" in row 1."},
        {"rows out of order", raw_workbook({{"data", "<row r=\"3\"/><row r=\"2\"/>"}}),
         "Damaged workbook: sheet 'data' has its rows out of order (row 2 after row 3)."},
        {"row past the last", raw_workbook({{"data", "<row r=\"1048577\"/>"}}),
         "Damaged workbook: sheet 'data' has a row numbered \"1048577\"."},
        {"column past XFD", raw_workbook({{"data", "<row><c r=\"XFE1\"><v>1</v></c></row>"}}),
         "Damaged workbook: sheet 'data' has a cell reference \"XFE1\" in row 1."},
    };
    for (const Case& c : cases) {
        const auto file = temp_path("damaged.xlsx");
        write_zip(file, c.parts);
        // Only the start is compared, since the XML errors go on with details such as a byte
        // position.
        EXPECT_THAT(failure_of(file), StartsWith(c.message)) << c.what;
    }
}

TEST(XlsxReader, ReportsBrokenArchives) {
    const auto file = temp_path("book.xlsx");
    write_workbook(file, {{"data", {{text("h")}, {1.0}}}});
    // Kept as the sound original, from which each damaged variant is made.
    const std::string bytes = read_bytes(file);

    // A ZIP archive keeps its directory at the end, so the first half alone has lost it.
    write_bytes(file, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(failure_of(file),
              "Damaged workbook: the file is truncated or its ZIP structure is broken.");

    // Flipped bits in the sheet's compressed data: the inflater or its checksum notices.
    std::string flipped = bytes;
    // The first occurrence of the name is taken as the entry's local header, which stands directly
    // before its data. The name is 24 characters long, so an offset of 40 starts 16 bytes after
    // its end, within the compressed data.
    const auto sheet_at = flipped.find("xl/worksheets/sheet1.xml");
    // Inverts 20 bytes without changing the length, so the archive's structure stays valid and
    // only the content is wrong.
    for (std::size_t i = sheet_at + 40; i < sheet_at + 60; ++i)
        flipped[i] = static_cast<char>(~flipped[i]);
    write_bytes(file, flipped);
    // Which check fires first depends on the damaged bytes, so only the common start of the
    // message is fixed.
    EXPECT_THAT(failure_of(file), StartsWith("Damaged workbook: "));
}

TEST(XlsxReader, NeverInflatesMoreThanAPartDeclares) {
    const std::string rows = "<row>" + inline_cell("A1", "h") + "</row><row><c><v>1</v></c></row>";
    const auto file = temp_path("forged.xlsx");
    const std::string part = "xl/worksheets/sheet1.xml";

    // The archive is built anew before each forgery, so that one changed size does not carry over
    // into the next step.
    write_zip(file, raw_workbook({{"data", rows}}));
    // Declares 40 bytes for a part that holds more. Inflating has to stop at the declared size, as
    // the memory set aside can be no larger than that.
    forge_declared_size(file, part, 40);
    EXPECT_EQ(failure_of(file),
              "Damaged workbook: part '" + part + "' holds more data than it declares.");

    write_zip(file, raw_workbook({{"data", rows}}));
    // 300 MiB is above the default limit of 256 MiB, so the declared size alone is enough for the
    // refusal.
    forge_declared_size(file, part, 300u << 20);
    EXPECT_EQ(failure_of(file),
              "Workbook part too large: '" + part + "' inflates to 300 MiB (at most 256 MiB).");

    write_zip(file, raw_workbook({{"data", rows}}));
    // 100 MiB is below the size limit, but the part has only a few compressed bytes. This refusal
    // rests on the relation between the compressed and the declared size.
    forge_declared_size(file, part, 100u << 20);
    EXPECT_THAT(failure_of(file),
                StartsWith("Workbook part too large: '" + part + "' claims to inflate from "));

    // A true bomb: megabytes of blanks that deflate to almost nothing.
    write_zip(file, raw_workbook({{"data", rows + std::string(4u << 20, ' ')}}));
    // The declared size is true this time. The rows add a little to the 4 MiB of blanks, which the
    // message still shows as 4 MiB, against a limit lowered to 1 MiB.
    EXPECT_EQ(failure_of(file, "data", {.max_part_bytes = 1u << 20}),
              "Workbook part too large: '" + part + "' inflates to 4 MiB (at most 1 MiB).");
}

TEST(XlsxReader, RefusesASheetTooLargeToHold) {
    std::string rows = "<row>" + inline_cell("A1", "a") + inline_cell("B1", "b") + "</row>";
    // Six records in two columns make 12 cells. The header row is not counted, otherwise there
    // would be 14 and the first check below would fail.
    for (int i = 0; i < 6; ++i) rows += "<row><c><v>1</v></c><c><v>2</v></c></row>";
    const auto file = temp_path("tall.xlsx");
    write_zip(file, raw_workbook({{"data", rows}}));
    // The limit is inclusive: exactly 12 cells still load, while a limit of 11 refuses the same
    // sheet.
    EXPECT_EQ(failure_of(file, "data", {.max_sheet_cells = 12}), "");
    EXPECT_EQ(failure_of(file, "data", {.max_sheet_cells = 11}),
              "Sheet 'data' is too large to load (more than 11 cells).");
}

}  // namespace

namespace {

TEST(XlsxReader, TellsWhereRowsAndFormulasWithoutResultsAre) {
    // Header on row 2 (row 1 holds only a formula without a result), a blank row and a row of
    // empty cells between the records; formulas without results in a kept column, in a
    // dropped one (D has no header) and with an empty <v>; one with a result is a value.
    const std::string rows =
        "<row r=\"1\"><c r=\"B1\"><f>A9</f></c></row>"
        "<row r=\"2\">" +
        inline_cell("A2", "a") + inline_cell("B2", "b") + inline_cell("C2", "c") +
        "</row>"
        "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><f>A3*2</f></c></row>"
        "<row r=\"5\"><c r=\"A5\" s=\"1\"/><c r=\"D5\"><f>1</f></c></row>"
        "<row r=\"6\"><c r=\"C6\" t=\"str\"><f>\"x\"</f><v></v></c>"
        "<c r=\"A6\"><f>1+1</f><v>2</v></c></row>";
    const auto file = temp_path("origins.xlsx");
    write_zip(file, raw_workbook({{"data", rows}}));
    XlsxReader reader(file);
    // Returns the table together with its origins in the sheet, so that a message about a record
    // can name the row the user sees.
    const workbook::SheetContents sheet = reader.read_sheet_contents("data");

    EXPECT_EQ(sheet.table.columns, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(sheet.table.rows,
              (std::vector<std::vector<CellValue>>{{1.0, empty, empty}, {2.0, empty, empty}}));
    // Row numbers are those of the sheet, counted from 1. Row 1 holds no value, so the search for
    // the header goes on to row 2.
    EXPECT_EQ(sheet.header_row, 2);
    // One entry for each record, in the order of table.rows. Row 4 is absent and row 5 has no
    // value, so the second record comes from row 6.
    EXPECT_EQ(sheet.source_rows, (std::vector<int>{3, 6}));
    const auto& f = sheet.formulas_without_value;
    // Fatal, because the loop below uses the size of f to index the expected list.
    ASSERT_EQ(f.size(), 4u);
    // Each triple is the sheet row and column, both counted from 1, then the table column counted
    // from 0, or -1 for none. B1 has -1 although column B is kept, because it stands above the
    // header; D5 has -1 because D has no header. A6 is not listed, as it has a result.
    const std::vector<std::array<int, 3>> expected{{1, 2, -1}, {3, 2, 1}, {5, 4, -1}, {6, 3, 2}};
    for (std::size_t i = 0; i < f.size(); ++i)
        EXPECT_EQ((std::array<int, 3>{f[i].row, f[i].column, f[i].table_column}), expected[i]);
    // Both ways of reading must agree on the table, with or without the origins.
    EXPECT_EQ(reader.read_sheet("data"), sheet.table);
}

// Columns count from 1 and the letters have no zero, so the carry comes after Z: 26 is Z and 27 is
// AA; 702 = 26 * 26 + 26 is ZZ and 703 is AAA. XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last
// column of a sheet.
TEST(XlsxReader, NamesColumnsAsSpreadsheetsDo) {
    const std::vector<std::pair<int, std::string>> cases{
        {1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [column, name] : cases) EXPECT_EQ(workbook::column_name(column), name);
}

// One shared string of 4 MiB that every record shows: were each cell its own copy counted
// by cells alone, 400 records would take 1.6 GB. In a dropped column it costs nothing.
TEST(XlsxReader, BoundsTheBytesOfASheetNotOnlyItsCells) {
    // String 0 is the large one and string 1, "h", serves as the header, so the header itself adds
    // almost nothing to the byte count.
    const std::string shared =
        "<si><t>" + std::string(4u << 20, 'x') + "</t></si><si><t>h</t></si>";
    std::string rows = "<row><c t=\"s\"><v>1</v></c></row>";
    for (int i = 0; i < 400; ++i) rows += "<row><c t=\"s\"><v>0</v></c></row>";
    const auto file = temp_path("one_string.xlsx");
    write_zip(file, raw_workbook({{"data", rows}}, shared));
    // At 4 MiB for each cell, the 41st record passes the default of 160 MiB at the latest, so the
    // reader stops long before the 400th.
    EXPECT_EQ(failure_of(file), "Sheet 'data' is too large to load (more than 160 MiB of cells).");
    // Ten copies take 40 MiB and the eleventh passes 41 MiB. The lower limit shows that both the
    // check and the message follow the value given in ReaderLimits.
    EXPECT_EQ(failure_of(file, "data", {.max_sheet_bytes = 41u << 20}),
              "Sheet 'data' is too large to load (more than 41 MiB of cells).");

    // The header covers column A only. The large string now stands in column B, which is dropped,
    // so the same 400 references must load under the default limits.
    std::string dropped = "<row><c t=\"s\"><v>1</v></c></row>";
    for (int i = 0; i < 400; ++i) dropped += "<row><c><v>1</v></c><c t=\"s\"><v>0</v></c></row>";
    write_zip(file, raw_workbook({{"data", dropped}}, shared));
    XlsxReader reader(file);
    const Table table = reader.read_sheet("data");
    EXPECT_EQ(table.rows.size(), 400u);
}

TEST(XlsxReader, RefusesDeepNestingAndOverlongTokens) {
    // Builds `depth` elements inside one another and closes them all, so that the depth is the
    // only thing that can be wrong with the part.
    const auto nested = [](std::size_t depth) {
        std::string part;
        for (std::size_t i = 0; i < depth; ++i) part += "<a>";
        for (std::size_t i = 0; i < depth; ++i) part += "</a>";
        return part;
    };
    // The limit for one tag or text is 32 MiB. This string breaks it alone, while half_cap at 17
    // MiB passes alone and breaks it only when two are joined to 34 MiB.
    const std::string over_cap(33u << 20, 'x');
    const std::string half_cap(17u << 20, 'x');
    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::string message;  // "" when the sheet reads
    };
    const std::string xml_error =
        "Damaged workbook: part 'xl/worksheets/sheet1.xml' is not well-formed XML (";
    // Each opening tag takes 3 bytes, so the 257th begins at byte 256 * 3 = 768, the position in
    // the message. The long tokens are stopped by the XML parser. The last two cases consist of
    // pieces that the parser accepts one by one, so the length has to be checked again where the
    // pieces are joined. The shared string is refused although no cell uses it.
    const std::vector<Case> cases{
        {"nested to the limit", raw_workbook({{"data", nested(256), true}}), ""},
        {"nested past it", raw_workbook({{"data", nested(257), true}}),
         xml_error + "elements nested more than 256 deep at byte 768)."},
        {"long text",
         raw_workbook({{"data", "<row><c t=\"str\"><v>" + over_cap + "</v></c></row>"}}),
         xml_error + "a tag or text longer than 32 MiB"},
        {"long tag", raw_workbook({{"data", "<row><c t=\"" + over_cap + "\"/></row>"}}),
         xml_error + "a tag or text longer than 32 MiB"},
        {"long comment", raw_workbook({{"data", "<!--" + over_cap + "-->"}}),
         xml_error + "a tag or text longer than 32 MiB"},
        {"long cell in pieces",
         raw_workbook({{"data", "<row><c t=\"str\"><v>" + half_cap + "<![CDATA[" + half_cap +
                                    "]]></v></c></row>"}}),
         "Damaged workbook: sheet 'data' has a text longer than 32 MiB in row 1."},
        {"long shared string in runs",
         raw_workbook({{"data", ""}},
                      "<si><r><t>" + half_cap + "</t></r><r><t>" + half_cap + "</t></r></si>"),
         "Damaged workbook: part 'xl/sharedStrings.xml' holds a string longer than 32 MiB."},
    };
    for (const Case& c : cases) {
        const auto file = temp_path("hostile.xlsx");
        write_zip(file, c.parts);
        if (c.message.empty())
            EXPECT_EQ(failure_of(file), "") << c.what;
        else
            EXPECT_THAT(failure_of(file), StartsWith(c.message)) << c.what;
    }
}

}  // namespace
