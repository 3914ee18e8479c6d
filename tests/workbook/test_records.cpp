// SPDX-License-Identifier: GPL-3.0-or-later
// Records files (one row per individual): the text dialects, the header refusals, the row rules
// with their findings, and the identity of records with the long workbook they are converted to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "workbook/cell_parse.h"
#include "workbook/data_check.h"
#include "workbook/delimited_text.h"
#include "workbook/records.h"
#include "xlsx_test_files.h"

namespace {

using lifetable_core::CellValue;
using lifetable_core::Table;
using workbook::InputFile;
using namespace xlsx_test_files;

// A file of the test's own folder under exactly this name: a name can be a treatment's label.
std::filesystem::path own_path(const std::string& name) {
    // current_test_info is null outside a running test, so this and the helpers built on it may be
    // called from test bodies only. Suite and test name form the folder, which lets two tests use
    // the same file name without touching each other's files.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::path(VANTORA_TEST_TMP) / "records" /
                     (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(dir);
    return dir / name;
}

std::filesystem::path file_with(const std::string& name, const std::string& bytes) {
    const auto path = own_path(name);
    write_bytes(path, bytes);
    return path;
}

// The second member is the name under which the file appears in messages such as "h.csv: ..." and
// in a finding's file field.
InputFile input(const std::filesystem::path& path) {
    return {path, path.filename().string()};
}

// A table as text, row by row: "cell|cell|..." joined by "; ", numbers marked with '#', so that
// a number and a text of the same spelling differ.
std::string shown(const Table& table) {
    // Column names are left out, so comparing two of these texts says nothing about headers. An
    // empty cell and an empty text look the same, too. As text, two NaN cells can match, which ==
    // on the tables would deny.
    std::string out;
    for (const auto& row : table.rows) {
        if (!out.empty()) out += "; ";
        for (std::size_t c = 0; c < row.size(); ++c)
            out += (c ? "|" : "") + std::string(std::holds_alternative<double>(row[c]) ? "#" : "") +
                   lifetable_core::cell_text(row[c]);
    }
    return out;
}

std::string shown(const std::vector<workbook::Finding>& findings) {
    // One finding reads kind@cell, for instance days_missing@D2, and the findings keep the order
    // in which data_check returned them. A changed order therefore fails the comparisons as well.
    std::string out;
    for (const auto& f : findings)
        out += (out.empty() ? "" : " ") + f.kind + "@" + f.column + std::to_string(f.row);
    return out;
}

// ---- Text files ----

TEST(DelimitedText, DecodesByMarkOrByContent) {
    // Some literals are split because a hex escape would swallow a following letter "a" as one
    // more digit. The UTF-16 bytes contain zeros, so their length is given. Behind a mark,
    // whatever does not decode becomes U+FFFD: the stray byte FF, the lone surrogate D800, the odd
    // last byte. D83D with DE00 is a valid pair and gives one character. Without a mark, a single
    // invalid sequence makes the whole text be read as Windows-1252.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "a\xC3\xA9\xFF",
         "a\xC3\xA9\xEF\xBF\xBD"},
        {std::string("\xFF\xFE"
                     "a\0\xE9\0\x3D\xD8\x00\xDE\x00\xD8",
                     12),
         "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {std::string("\xFE\xFF\0a\0\xE9\0", 7), "a\xC3\xA9\xEF\xBF\xBD"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        // Not UTF-8 (an overlong form): every byte by Windows-1252, the unassigned ones as is.
        {"\xC0\xAF\x80\x81\xE9", "\xC3\x80\xC2\xAF\xE2\x82\xAC\xC2\x81\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(workbook::decode_text_bytes(c.bytes), c.text) << c.bytes;
}

TEST(DelimitedText, FindsTheSeparatorOnTheFirstRowOutsideQuotes) {
    // The more frequent character on the first row wins: "a,b;c,d" has two commas against one
    // semicolon, and the semicolons of the second row do not count. Tab wins the tie in the third
    // case, and comma is the answer when there is no separator. A line break inside quotes does
    // not end the first row, so the last case still finds its semicolon.
    const struct {
        const char* text;
        char separator;
    } cases[] = {
        {"a,b;c,d\n;;;;", ','},      {"a;b;c,d", ';'}, {"a\tb;c", '\t'},
        {"\"a;b;c\",d\ne;f;g", ','}, {"abc", ','},     {"\"a\nb\";c", ';'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workbook::detect_separator(c.text), c.separator) << c.text;
}

TEST(DelimitedText, SplitsRowsAndQuotedFields) {
    using Rows = std::vector<std::vector<std::string>>;
    // CR LF, LF and a lone CR each end a row, and a line end at the very end adds none. A blank
    // line stays as a row with one empty field, which keeps row numbers in step with the file.
    // Quotes have a meaning only at the start of a field: text after the closing quote is
    // appended, giving 2,5kg, and the quote within a"b is an ordinary character.
    const struct {
        const char* text;
        Rows rows;
    } cases[] = {
        {"a,b\r\nc,d\re\n", {{"a", "b"}, {"c", "d"}, {"e"}}},
        {"a\n\n b ,\n", {{"a"}, {""}, {" b ", ""}}},
        {"\"x,\"\"y\"\"\nz\",w", {{"x,\"y\"\nz", "w"}}},
        {"\"2,5\"kg,a\"b", {{"2,5kg", "a\"b"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workbook::split_delimited(c.text, ',', 100), c.rows) << c.text;
    try {
        workbook::split_delimited("a\nb\n\"c\nd", ',', 100);
        // Without this line the test would pass if split_delimited accepted the text and threw
        // nothing.
        ADD_FAILURE() << "an unclosed quote was read";
    } catch (const lifetable_core::Error& e) {
        EXPECT_STREQ(e.what(), "the quoted field that starts in row 3 is never closed.");
    }
    // The limit applies to rows times the widest row: 2 rows by 3 columns make 6, although only 5
    // fields exist. Exactly 6 is still allowed, and the next test refuses the same text under a
    // limit of 5.
    EXPECT_NO_THROW(workbook::split_delimited("a,b\nc,d,e\n", ',', 6));
}

TEST(DelimitedText, RefusesWhatCannotBeReadOrIsTooLarge) {
    // Opening a named pipe for reading waits until something writes to it. The reader has to
    // reject it by its file type, or this test would hang.
    const auto fifo = own_path("pipe.csv");
    // The folder survives between runs, and mkfifo fails when the name already exists.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // At most 1 MiB and 5 cells. big.csv is a single byte over the first limit.
    const workbook::TextFileLimits small{1u << 20, 5};
    const struct {
        std::filesystem::path file;
        const char* message;
    } cases[] = {
        {own_path("missing.csv"), "the file cannot be opened (No such file or directory)."},
        {fifo, "not a regular file."},
        {file_with("big.csv", std::string((1u << 20) + 1, 'a')), "the file is larger than 1 MiB."},
        {file_with("wide.csv", "a,b\nc,d,e\n"), "more than 5 cells (rows x columns)."},
    };
    for (const auto& c : cases) {
        try {
            workbook::read_delimited_file(c.file, small);
            ADD_FAILURE() << c.file << " was read";
        } catch (const lifetable_core::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// ---- The header ----

std::string refusal(const std::string& csv, const std::string& name = "h.csv") {
    // A header that is accepted by mistake gives "(loaded)", which no expected message equals, so
    // the failure shows what happened.
    const auto loaded = workbook::load_inputs({input(file_with(name, csv))});
    return loaded.error.value_or("(loaded)");
}

TEST(RecordsHeader, RefusesWithTheFirstFaultInOrder) {
    // Each text yields a single message, even where more could be said. An egg column without a
    // header takes the day after the one before it: in "1,,3,3.0" the days are 1, 2, 3, and then
    // 3.0 fails because days must rise. Stage names are compared without outer blanks, so "L1" and
    // " L1 " clash. In the case with the unnamed column C, the NA in row 3 is no value, but the 5
    // in row 4 is.
    const struct {
        const char* csv;
        const char* message;
    } cases[] = {
        {"Egg,Adult\n", "the header row lacks required columns: ['ID', 'Sex']"},
        {"", "the header row lacks required columns: ['ID', 'Adult', 'Sex']"},
        {"ID,Egg,Adult,Sex,Gender\n", "columns D and E both mean 'Sex'."},
        {"ID,Egg,Sex,Adult\n",
         "the columns must come in this order: ID, the stages, Adult, Sex, the eggs (a "
         "Treatment column anywhere before Adult)."},
        {"ID,Egg,Adult,Treatment,Sex\n",
         "the columns must come in this order: ID, the stages, Adult, Sex, the eggs (a "
         "Treatment column anywhere before Adult)."},
        {"ID,Treatment,Adult,Sex\n", "no stage column between ID and Adult."},
        {"ID,Egg,Male,Adult,Sex\n", "stage column C is named 'Male', the name of an adult stage."},
        {"ID,L1, L1 ,Adult,Sex\n", "stage columns B and C are both named 'L1'."},
        {"ID,Egg,Adult,Sex,1,Total\n",
         "column F after Sex is headed 'Total'; an egg column's header is empty or the number "
         "of its adult day."},
        {"ID,Egg,Adult,Sex,0\n",
         "column E after Sex is headed '0'; an egg column's header is empty or the number of "
         "its adult day."},
        {"ID,Egg,Adult,Sex,1,,3,3.0\n",
         "egg column H is headed 3, which does not come after day 3 of the column before it."},
        {"ID,Egg,Adult,Sex,4,3\n",
         "egg column F is headed 3, which does not come after day 4 of the column before it."},
        {"ID,Egg,,Adult,Note,,Sex\n1,2,,3,x,,F\n2,2,NA,3,,7,F\n3,2,5,3,,,F\n",
         "column C has no header but holds a value in row 4."},
        {"ID,Egg,Adult,Sex\n1,\"2\n", "the quoted field that starts in row 2 is never closed."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.csv), std::string("h.csv: ") + c.message);
}

TEST(RecordsHeader, SeveralFilesRefuseLongWorkbooksAndSharedLabels) {
    // This file has no Treatment column, so its label is the file name without extension,
    // "control". That collides with the label written in a cell of b.csv, and the message gives
    // both file names.
    const auto a = file_with("control.csv", "ID,Egg,Adult,Sex\n1,3,2,F\n");
    const auto b =
        file_with("b.csv", "Treatment,ID,Egg,Adult,Sex\nneem,1,3,2,F\ncontrol,2,3,2,M\n");
    const auto long_book = own_path("long.xlsx");
    write_workbook(long_book, {{"individuals", {{std::string("ID")}}}, {"eggs", {}}});
    EXPECT_EQ(*workbook::load_inputs({input(a), input(b)}).error,
              "Treatment 'control' is in two files: control.csv and b.csv.");
    EXPECT_EQ(*workbook::load_inputs({input(a), input(long_book)}).error,
              "long.xlsx: not a records file (a CSV, TSV or TXT file, or a workbook with a "
              "'records' sheet); a workbook with the sheets 'individuals' and 'eggs' opens alone.");
    // Alone, a workbook without either layout keeps the long layout's message.
    const auto neither = own_path("neither.xlsx");
    write_workbook(neither, {{"data", {}}});
    EXPECT_EQ(*workbook::load_inputs({input(neither)}).error,
              "Sheets must be 'individuals' and 'eggs'.");
    // Only the choice of layout is checked. The individuals sheet has nothing but an ID header, so
    // the test does not claim that the load succeeds; it asks that no records were made from the
    // book.
    EXPECT_TRUE(workbook::load_inputs({input(long_book)}).records == nullptr);
}

// ---- The rows ----

struct Converted {
    // What a records file became, as text, so that a test can compare whole tables in one line.
    std::string individuals, eggs, stages, findings;
};

Converted convert(const std::string& csv, const std::string& name = "t.csv") {
    const auto loaded = workbook::load_inputs({input(file_with(name, csv))});
    // When the load fails, the message takes the place of the individuals. A comparison then fails
    // with the reason in its output, and nothing is read through the unset records.
    if (!loaded.ok()) return {*loaded.error, "", "", ""};
    const auto& r = *loaded.records;
    return {shown(r.individuals), shown(r.eggs), shown(r.stages),
            shown(workbook::data_check(loaded))};
}

TEST(RecordsRows, BecomeIndividualsEggsAndStages) {
    const Converted got = convert(
        "ID,Egg,Larva,Pupa,Adult,Sex,,,,,,\n"
        "1,4,9,7,5,F,0,12,20,9,3\n"
        "2,4,10,7,4,M\n"
        "3,4,8,,,N\n"
        "4,5,9,6,6,F,3,15,11,6,0,0\n");
    // ImmatureDays is the sum of the stage days: 4 + 9 + 7 = 20 for the first individual. The
    // third has no Pupa days and no adult days, so its sum is 4 + 8 = 12 and AdultDays stays
    // empty. The label "t" comes from the file name.
    EXPECT_EQ(got.individuals, "t|#1|F|#20|#5; t|#2|M|#21|#4; t|#3|N|#12|; t|#4|F|#20|#6");
    // The egg columns have no headers and are numbered from day 1. Zeros within a female's adult
    // days are kept, as on days 5 and 6 of individual 4, who lived 6 days. The empty cells of the
    // other individuals give no rows.
    EXPECT_EQ(got.eggs,
              "t|#1|#1|#0; t|#1|#2|#12; t|#1|#3|#20; t|#1|#4|#9; t|#1|#5|#3; t|#4|#1|#3; "
              "t|#4|#2|#15; t|#4|#3|#11; t|#4|#4|#6; t|#4|#5|#0; t|#4|#6|#0");
    // Stage rows are ordered by stage first and by individual second. An empty stage cell gives no
    // row, so individual 3 has none for Pupa.
    EXPECT_EQ(got.stages,
              "t|#1|Egg|#4; t|#2|Egg|#4; t|#3|Egg|#4; t|#4|Egg|#5; t|#1|Larva|#9; t|#2|Larva|#10; "
              "t|#3|Larva|#8; t|#4|Larva|#9; t|#1|Pupa|#7; t|#2|Pupa|#7; t|#4|Pupa|#6");
    EXPECT_EQ(got.findings, "");
}

TEST(RecordsRows, LabelsIdsDaysAndEggsFollowTheirRules) {
    // A few results need working out. In m.csv the second 5 would be renamed "5 (row 3)", but row
    // 5 already holds that ID, so the suffix is added twice. In z.csv the egg days are 2, 4, 5 and
    // 6: the female lived 4 days, so her zero on day 5 is dropped, while the text x on day 6
    // stays. Fractions of a day are cut off in ImmatureDays, so 1.5 gives 1 and "2,7" gives 2.
    const struct {
        const char* name;
        const char* csv;
        const char* individuals;
        const char* eggs;
    } cases[] = {
        // The label above fills empty Treatment cells, heading rows included; blanks and NA.
        {"data.v2.csv", "Treatment,ID,Egg,Adult,Sex,1\ncold\n,1, 2 ,NA,M\n hot ,a ,1.5,2,f,NA\n",
         "cold|#1|M|#2|; hot|a |f|#1|#2", ""},
        // No Treatment column: the file's name without its last extension.
        {"data.v2.csv", "ID,Egg,Adult,Sex\n1,2,3,F\n", "data.v2|#1|F|#2|#3", ""},
        // A name that is all extension is still a text file, and its own label.
        {".CSV", "ID,Egg,Adult,Sex\n1,2,3,F\n", ".CSV|#1|F|#2|#3", ""},
        // Empty and repeated IDs get made IDs; a made ID already taken is extended.
        {"m.csv", "ID,Egg,Adult,Sex\n5,1,1,M\n5,1,1,M\n,1,1,M\n5 (row 3),1,1,M\n",
         "m|#5|M|#1|#1; m|5 (row 3) (row 3)|M|#1|#1; m|(row 4)|M|#1|#1; m|5 (row 3)|M|#1|#1", ""},
        // Zeros: kept on a female's adult days, dropped on a male and past her days; texts kept.
        {"z.csv", "ID,Egg,Adult,Sex,2,4,,\n1,1,4,F,0,0,0,x\n2,1,1,M,0,3\n",
         "z|#1|F|#1|#4; z|#2|M|#1|#1", "z|#1|#2|#0; z|#1|#4|#0; z|#1|#6|x; z|#2|#4|#3"},
        // Decimal commas read in a semicolon file; negative and text days count as 0.
        {"s.csv", "ID;Egg;L2;Adult;Sex\n1;2,7;-1;x;F\n", "s|#1|F|#2|x", ""},
    };
    for (const auto& c : cases) {
        // Several cases share a file name, so the file's text is what tells them apart in a
        // failure message.
        SCOPED_TRACE(c.csv);
        const Converted got = convert(c.csv, c.name);
        EXPECT_EQ(got.individuals, c.individuals);
        EXPECT_EQ(got.eggs, c.eggs);
    }
}

constexpr const char* kEveryFinding =
    "Treatment,ID,Egg,Larva,Adult,Sex,1,2\n"
    "A,1,3,x,2,F,5,1.5\n"
    ",2,-1,2,3,M,4,0\n"
    ",2,2.5,2,2,F,,\n"
    ",3,,4,1,U,,\n"
    ",4,2,3,,M,,\n"
    ",5,,,,,,\n"
    ",6,2,2,1,,,\n"
    "\n"
    ",7,2,,2,F,1,-3,9\n"
    ",8,,,2,M\n";

TEST(RecordsRows, EveryCaseHasItsFindingOnItsCell) {
    // One cell can have more than one finding behind its row: row 11 lacks its stage days, which
    // is reported at the ID and again at the first empty stage cell. Row 6 is a male without adult
    // days, which is reported at the Adult cell, E6.
    EXPECT_EQ(convert(kEveryFinding).findings,
              "days_missing@D2 egg_count_fractional@H2 days_negative@C3 egg_of_male@G3 "
              "id_duplicate@B4 days_fractional@C4 stage_skipped@C5 sex_unrecognised@F5 "
              "sex_without_adult_days@E6 row_without_data@B7 adult_sex_empty@F8 "
              "stage_skipped@D10 egg_count_negative@H10 egg_day_outside@I10 "
              "stages_missing_individual@B11 days_missing@C11");
    // An empty label: one finding for the individual and its egg rows.
    EXPECT_EQ(convert("Treatment,ID,Egg,Adult,Sex,1,2\n,1,3,2,F,4,4\n").findings,
              "treatment_empty@A2");
    // Loaded again because convert() returns the findings as text only, without file, sheet or
    // severity.
    const auto loaded = workbook::load_inputs({input(file_with("t.csv", kEveryFinding))});
    const auto findings = workbook::data_check(loaded);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].file, "t.csv");
    EXPECT_EQ(findings[0].sheet, "");
    EXPECT_EQ(workbook::count_findings(findings).note, 2u);
}

// NA in an empty day or egg cell and a 0 on a male's egg cell change nothing, findings included.
TEST(RecordsRows, NaAndAZeroOnAMaleChangeNothing) {
    std::string variant;
    std::size_t line_start = 0;
    const std::string text = kEveryFinding;
    for (int line = 0; line_start < text.size(); ++line) {
        const std::size_t end = text.find('\n', line_start);
        std::string row = text.substr(line_start, end - line_start);
        // The text ends in a line break, so each search finds one, and the loop stops once
        // line_start reaches the end.
        line_start = end + 1;
        // The header and the blank line are copied unchanged; the blank line must remain to keep
        // the row numbers of the findings.
        if (line > 0 && !row.empty()) {
            std::vector<std::string> fields;
            for (std::size_t at = 0;;) {
                const std::size_t comma = row.find(',', at);
                // At the last field comma is npos, which gives a huge length that substr cuts to
                // the rest of the row.
                fields.push_back(row.substr(at, comma - at));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            // Short rows are filled up to the header's 8 columns so that their missing cells can
            // take a value too. Row 10 already has 9 fields and keeps them.
            fields.resize(std::max<std::size_t>(fields.size(), 8));
            // This has to come before the NA loop, which would otherwise fill the cell first. It
            // applies to individual 4, and to individual 8, whose egg cell exists only because of
            // the resize.
            if (fields[5] == "M" && fields[6].empty()) fields[6] = "0";
            // Starts at the first stage column and skips index 5, so Treatment, ID and Sex are
            // left as they are; NA is tried in day and egg cells only. Odd and even columns get
            // different spellings, to cover case and outer blanks.
            for (std::size_t c = 2; c < fields.size(); ++c)
                if (c != 5 && fields[c].empty()) fields[c] = c % 2 ? " na" : "NA ";
            row.clear();
            for (std::size_t c = 0; c < fields.size(); ++c) row += (c ? "," : "") + fields[c];
        }
        variant += row + "\n";
    }
    const Converted plain = convert(kEveryFinding);
    const Converted with_na = convert(variant);
    EXPECT_EQ(with_na.individuals, plain.individuals);
    EXPECT_EQ(with_na.eggs, plain.eggs);
    EXPECT_EQ(with_na.stages, plain.stages);
    EXPECT_EQ(with_na.findings, plain.findings);
}

TEST(RecordsSheet, ReadsCellsByPositionWithFormulasReported) {
    // E1 does not exist, so column E is an egg column without header and means day 1; F is day 2
    // and G day 3. The formula in C2 has a stored result and is used like a number. F2 has none,
    // so it gives no egg row but a finding. Booleans become the texts TRUE and FALSE, even as an
    // ID, and the text 007 is not turned into 7. H4 lies to the right of the headers and is still
    // reported.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>Egg</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>Adult</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>Sex</t></is></c>"
        "<c r=\"F1\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>007</t></is></c><c r=\"B2\"><v>3</v></c>"
        "<c r=\"C2\"><f>1+2</f><v>3</v></c><c r=\"D2\" t=\"inlineStr\"><is><t>F</t></is></c>"
        "<c r=\"E2\"><v>4</v></c><c r=\"F2\"><f>E2*2</f></c><c r=\"G2\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"b\"><v>0</v></c><c r=\"B4\"><f>1</f></c>"
        "<c r=\"C4\"><v>1</v></c><c r=\"D4\" t=\"inlineStr\"><is><t>M</t></is></c>"
        "<c r=\"H4\"><f>G2</f></c></row>";
    const auto path = own_path("sheet.xlsx");
    write_zip(path, raw_workbook({{"notes", ""}, {"records", rows}}));
    const auto loaded = workbook::load_inputs({input(path)});
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    EXPECT_EQ(shown(loaded.records->individuals), "sheet|007|F|#3|#3; sheet|FALSE|M||#1");
    EXPECT_EQ(shown(loaded.records->eggs), "sheet|007|#1|#4; sheet|007|#3|TRUE");
    const auto findings = workbook::data_check(loaded);
    EXPECT_EQ(shown(findings),
              "formula_without_value@F2 stages_missing_individual@A4 days_missing@B4 "
              "formula_without_value@B4 formula_without_value@H4");
    EXPECT_EQ(findings[0].sheet, "records");
}

// ---- Identity with the conversion ----

// A seeded cohort of three treatments as records rows: Treatment, ID, Egg, L1, Pupa, Adult, Sex,
// eggs of days 1 to 8, numbers with decimals among them.
std::vector<std::vector<std::string>> cohort_rows() {
    // The standard fixes the numbers that mt19937 yields for a seed, but not those of the
    // library's distributions. Taking the remainder keeps the cohort the same on every platform.
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::vector<std::string>> rows{
        {"Treatment", "ID", "Egg", "L1", "Pupa", "Adult", "Sex", "", "", "", "", "", "", "", ""}};
    // The third label holds two characters outside ASCII, both of which Windows-1252 can express,
    // so that a wrong decoding changes a treatment's name.
    const char* labels[] = {"T15", "T25", "Caf\xC3\xA9 \xE2\x80\x94 5"};
    for (int i = 0; i < 60; ++i) {
        std::vector<std::string> row{labels[i % 3], std::to_string(i + 1),
                                     std::to_string(2 + pick(3)), std::to_string(3 + pick(4))};
        // About one in six dies before Pupa and gets empty Pupa and Adult cells and sex N. Adult
        // days run from 1 to 8.
        const bool dies = pick(6) == 0;
        row.push_back(dies ? "" : std::to_string(4 + pick(3)));
        row.push_back(dies ? "" : std::to_string(1 + pick(8)));
        row.push_back(dies ? "N" : pick(2) ? "F" : "M");
        // Only females get egg cells, so the other rows end at Sex. About one cell in five is
        // empty, and some hold 2.5, which gives the decimal comma something to change.
        if (row.back() == "F")
            for (int d = 0; d < 8; ++d)
                row.push_back(pick(5) == 0 ? "" : pick(7) == 0 ? "2.5" : std::to_string(pick(30)));
        rows.push_back(row);
    }
    return rows;
}

std::string encoded(const std::string& utf8, const std::string& how) {
    if (how == "utf8") return utf8;
    if (how == "bom") return "\xEF\xBB\xBF" + utf8;
    // Only the two special characters of the cohort are translated. Each takes several UTF-8 bytes
    // but one here, so i moves on by the extra ones; other bytes are copied as they are.
    if (how == "cp1252") {
        std::string out;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            if (utf8.compare(i, 2, "\xC3\xA9") == 0) {
                out += '\xE9';
                ++i;
            } else if (utf8.compare(i, 3, "\xE2\x80\x94") == 0) {
                out += '\x97';
                i += 2;
            } else {
                out += utf8[i];
            }
        }
        return out;
    }
    // UTF-16 of text whose only non-ASCII characters are U+00E9 and U+2014.
    const bool little = how == "utf16le";
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Going through unsigned char keeps a byte of 0x80 or more from turning into a negative
        // value when it is widened.
        char16_t u = static_cast<unsigned char>(utf8[i]);
        if (utf8.compare(i, 2, "\xC3\xA9") == 0) {
            u = 0xE9;
            ++i;
        } else if (utf8.compare(i, 3, "\xE2\x80\x94") == 0) {
            u = 0x2014;
            i += 2;
        }
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        // The braces build a string of exactly two bytes, a zero byte included. U+2014 becomes 14
        // 20 in little-endian and 20 14 in big-endian order.
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

std::string delimited(const std::vector<std::vector<std::string>>& rows, char separator,
                      bool decimal_comma, const std::string& line_end) {
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::string field = row[c];
            // Treatment and ID, columns 0 and 1, keep their points. This step must come before the
            // quoting below: in a comma-separated file 2.5 becomes 2,5 and only then needs quotes.
            if (decimal_comma && field.find('.') != std::string::npos && c > 1)
                field[field.find('.')] = ',';
            if (field.find(separator) != std::string::npos) field = "\"" + field + "\"";
            out += (c ? std::string(1, separator) : "") + field;
        }
        out += line_end;
    }
    return out;
}

TEST(RecordsIdentity, EveryEncodingDialectAndTheSheetGiveOneConversion) {
    const auto rows = cohort_rows();
    const struct {
        const char* how;
        char separator;
        bool decimal_comma;
        const char* line_end;
    } dialects[] = {
        {"utf8", ',', false, "\n"},       {"bom", ';', true, "\r\n"},
        {"utf16le", '\t', false, "\r\n"}, {"utf16be", ',', true, "\r"},
        {"cp1252", ';', false, "\n"},
    };
    // Entry 0 is the plain UTF-8 file, against which the other encodings and the workbook are
    // compared. The rows bring their own Treatment column, so the differing file names do not show
    // up as labels.
    std::vector<workbook::RecordsOrigin> read;
    for (const auto& d : dialects) {
        const auto path =
            file_with(std::string(d.how) + ".txt",
                      encoded(delimited(rows, d.separator, d.decimal_comma, d.line_end), d.how));
        read.push_back(workbook::read_records({input(path)}));
    }
    Rows sheet;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        sheet.emplace_back();
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // Below the header and right of Treatment, whatever parses as a number becomes a
            // numeric cell, as a spreadsheet would hold it. Headers stay texts, and empty fields
            // become empty cells.
            const auto number = workbook::parse_number_text(rows[r][c]);
            sheet.back().push_back(r > 0 && c > 0 && number ? CellValue(*number)
                                   : rows[r][c].empty()     ? CellValue{}
                                                            : CellValue(rows[r][c]));
        }
    }
    const auto book = own_path("records.xlsx");
    write_workbook(book, {{"records", sheet}});
    read.push_back(workbook::read_records({input(book)}));
    // Guards against a hollow pass: if nothing were read, the comparisons below would find only
    // empty texts that agree.
    ASSERT_GT(read[0].eggs.rows.size(), 50u);
    for (std::size_t k = 1; k < read.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shown(read[k].individuals), shown(read[0].individuals));
        EXPECT_EQ(shown(read[k].eggs), shown(read[0].eggs));
        EXPECT_EQ(shown(read[k].stages), shown(read[0].stages));
    }
}

// The records load exactly as the workbook convert writes for them: tables and check alike.
TEST(RecordsIdentity, RecordsLoadAsTheirWrittenConversion) {
    for (const std::string& csv :
         {std::string(kEveryFinding), delimited(cohort_rows(), ',', false, "\n")}) {
        const auto loaded = workbook::load_inputs({input(file_with("t.csv", csv))});
        ASSERT_TRUE(loaded.ok());
        const auto out = own_path("conversion.xlsx");
        workbook::write_long_workbook(out, *loaded.records);
        const auto reread = workbook::load_workbook(out);
        ASSERT_TRUE(reread.ok()) << *reread.error;
        EXPECT_EQ(shown(*reread.df_ind), shown(*loaded.df_ind));
        EXPECT_EQ(shown(*reread.df_eggs), shown(*loaded.df_eggs));
        EXPECT_EQ(shown(reread.stages->table), shown(loaded.stages->table));
        // The row numbers of loaded records are those of the written workbook's sheet, not of the
        // CSV file. This equality is what keeps the two in step.
        EXPECT_EQ(reread.ind_origin.source_rows, loaded.ind_origin.source_rows);
        workbook::LoadResult as_long = loaded;
        // With records set, data_check places its findings on the cells of the records file.
        // Clearing the pointer in a copy makes it check the tables as a long workbook, so that
        // cells and messages can be compared with those of the reread file.
        as_long.records.reset();
        const auto expected = workbook::data_check(reread);
        const auto got = workbook::data_check(as_long);
        // Must stop on a mismatch, because the loop indexes both lists by the length of one.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].kind);
            EXPECT_EQ(got[i].row, expected[i].row);
            EXPECT_EQ(got[i].column, expected[i].column);
            EXPECT_EQ(got[i].message, expected[i].message);
        }
    }
}

}  // namespace
