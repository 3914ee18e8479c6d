// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "workbook/cell_parse.h"
#include "workbook/loader.h"
#include "xlsx_test_files.h"

namespace {

using lifetable_core::CellValue;
using lifetable_core::Table;
using namespace xlsx_test_files;

const CellValue empty{};
// NaN never equals itself, so tables that hold this cell have to be compared through same() and
// not with ==.
const CellValue nan_cell{std::nan("")};
// Building a std::string first makes the text alternative the one that is stored, whatever else a
// character pointer could convert to.
CellValue text(const char* s) {
    return std::string(s);
}

// Two NaN cells count as equal here, because NaN marks a number that could not be read and the
// expected tables contain it. Other pairs go to the variant's own ==, which also compares the kind
// held: the number 1 and the text "1" differ.
bool same(const CellValue& a, const CellValue& b) {
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (x && y && std::isnan(*x) && std::isnan(*y)) return true;
    return a == b;
}

// Quotes around texts and a word for empty cells keep look-alikes apart in a failure message: the
// number 2 prints bare, the text "2" in quotes, and an empty text as a pair of quotes.
std::string shown(const CellValue& v) {
    if (lifetable_core::is_empty(v)) return "<empty>";
    if (lifetable_core::is_text(v)) return "\"" + std::get<std::string>(v) + "\"";
    return lifetable_core::cell_text(v);
}

// The two ASSERT lines guard the indexing that follows them. An ASSERT returns from this helper
// only, so the calling test carries on after a size mismatch. Differing column names do not stop
// the cell comparison. The expected rows must not be wider than expected.columns, since the
// failure message looks up the column name by cell index.
void expect_table(const Table& actual, const Table& expected) {
    EXPECT_EQ(actual.columns, expected.columns);
    ASSERT_EQ(actual.rows.size(), expected.rows.size());
    for (std::size_t r = 0; r < expected.rows.size(); ++r) {
        ASSERT_EQ(actual.rows[r].size(), expected.rows[r].size()) << "row " << r;
        for (std::size_t c = 0; c < expected.rows[r].size(); ++c)
            EXPECT_TRUE(same(actual.rows[r][c], expected.rows[r][c]))
                << "row " << r << ", column " << expected.columns[c] << ": "
                << shown(actual.rows[r][c]) << " instead of " << shown(expected.rows[r][c]);
    }
}

// Turns the outcome of normalize_headers into a string that a case can compare. No throw gives an
// empty string, which differs from every message the cases expect. An exception of another type
// passes through and fails the test.
std::string missing_message(const Table& table, const std::string& which) {
    try {
        workbook::normalize_headers(table, which);
    } catch (const lifetable_core::Error& e) {
        return e.what();
    }
    return "";
}

TEST(HeaderKey, TrimsLowersAndDropsBlanksAndUnderscores) {
    // Blanks inside a header vanish, but an inner tab stays: "Se<tab>x" keeps it, while the tab
    // and newline around "Sex" are trimmed. The no-break space and the ideographic space are
    // trimmed at the ends as well. Accented letters are lowered but keep their accent, so a header
    // with and one without it give two different keys.
    const std::vector<std::pair<std::string, std::string>> cases{
        {" Adult_Days ", "adultdays"},
        {"Dias  Adulto", "diasadulto"},
        {"F\xC3\x8A"
         "MEA",
         "f\xC3\xaa"
         "mea"},
        {"\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C\xC3\x87\xC5\x81",
         "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC\xC3\xA7\xC5\x82"},
        {"\tSex\n", "sex"},
        {"Se\tx", "se\tx"},
        {"\xC2\xA0ID\xE3\x80\x80", "id"},
        {"_ID_", "id"},
    };
    for (const auto& [header, key] : cases)
        EXPECT_EQ(workbook::header_key(CellValue(header)), key) << header;
    // A numeric header takes the text of its number, and a whole number gets no decimal part:
    // 2024.0 gives "2024", 1.5 gives "1.5".
    EXPECT_EQ(workbook::header_key(2024.0), "2024");
    EXPECT_EQ(workbook::header_key(1.5), "1.5");
    EXPECT_EQ(workbook::header_key(empty), "");
}

// A one-row sheet whose cell in column i is the number i, so the normalised row tells which
// sheet column fed each canonical column.
Table numbered_sheet(const std::vector<std::string>& headers) {
    Table t;
    t.columns = headers;
    std::vector<CellValue> row;
    // The index goes in as a double because the expected sources are doubles too. An empty header
    // list gives one row without cells.
    for (std::size_t i = 0; i < headers.size(); ++i) row.emplace_back(static_cast<double>(i));
    t.rows.push_back(std::move(row));
    return t;
}

// Two rules meet here. Between different aliases of one column, position does not matter:
// Tratamento beats Treatment from column 1 in the first case and from column 0 in the second.
// Between headers with the same key the right-most wins: "Sex" in column 1 and "sex" in column 3
// feed Sex from 3.
TEST(NormalizeHeaders, LowestAliasWinsAndARepeatedKeyIsItsRightMostColumn) {
    struct Case {
        const char* which;
        std::vector<std::string> headers;
        std::vector<double> sources;  // sheet column feeding each canonical column
    };
    const std::vector<Case> cases{
        {"individuals",
         {"Treatment", "Tratamento", "ID", "Sex", "ImmatureDays", "AdultDays"},
         {1, 2, 3, 4, 5}},
        {"individuals",
         {"Tratamento", "Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"},
         {0, 2, 3, 4, 5}},
        {"individuals",
         {"AdultDays", "Sex", "ImmatureDays", "sex", "ID", "treatment"},
         {5, 4, 3, 2, 0}},
        {"individuals",
         {"Treatment", "ID", "SEXO", "Sex", "juvenile days", "Immature_Days", "adult_days"},
         {0, 1, 2, 4, 6}},
        {"individuals",
         {"Treatment", "ID", "sex", "DiasImaturos", "Dias Adulto", "AdultDay"},
         {0, 1, 2, 3, 4}},
        {"eggs",
         {"Treatment", "Female ID", "idfemale", "ID_Femea", "AdultDay", "Eggs"},
         {0, 2, 4, 5}},
        {"eggs",
         {"Tratamento", "femea id", "Day Adult", "Dia Adulto", "Ovos", "eggs"},
         {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        const Table out = workbook::normalize_headers(numbered_sheet(c.headers), c.which);
        // The name is wrapped in a std::string because == on two character pointers would compare
        // addresses instead of letters.
        const auto& canonical = std::string(c.which) == "eggs"
                                    ? lifetable_core::eggs_columns()
                                    : lifetable_core::individuals_columns();
        // This has to stop the test on a mismatch, since the loop indexes the output row and the
        // sources by canonical position.
        ASSERT_EQ(out.columns, canonical);
        for (std::size_t k = 0; k < canonical.size(); ++k) {
            // Treatment is the one column that normalising turns into text, so a source index of 1
            // arrives as "1". The other columns keep the number.
            const CellValue expected = canonical[k] == "Treatment"
                                           ? CellValue(lifetable_core::cell_text(c.sources[k]))
                                           : CellValue(c.sources[k]);
            EXPECT_EQ(out.rows[0][k], expected)
                << c.which << " " << canonical[k] << " from " << c.headers[0];
        }
    }
}

TEST(NormalizeHeaders, NamesTheMissingColumnsInCanonicalOrder) {
    // The message follows the canonical order and ignores the order in the sheet: with AdultDays
    // first and both ID and Sex absent it still lists ID before Sex. The eggs cases also show near
    // misses: AdultDays does not stand in for AdultDay, and a plain ID does not stand in for
    // FemaleID.
    const std::vector<std::tuple<const char*, std::vector<std::string>, const char*>> cases{
        {"individuals",
         {"Treatment", "id", "AdultDays", "ImmatureDays"},
         "Individuals sheet is missing required columns: ['Sex']"},
        {"individuals",
         {"AdultDays", "Treatment", "ImmatureDays"},
         "Individuals sheet is missing required columns: ['ID', 'Sex']"},
        {"individuals",
         {},
         "Individuals sheet is missing required columns: ['Treatment', 'ID', 'Sex', "
         "'ImmatureDays', 'AdultDays']"},
        {"eggs",
         {"Treatment", "FemaleID", "AdultDays", "Eggs"},
         "Eggs sheet is missing required columns: ['AdultDay']"},
        {"eggs",
         {"Treatment", "AdultDay"},
         "Eggs sheet is missing required columns: ['FemaleID', 'Eggs']"},
        {"eggs",
         {"Treatment", "ID", "AdultDay", "Eggs"},
         "Eggs sheet is missing required columns: ['FemaleID']"},
    };
    for (const auto& [which, headers, message] : cases)
        EXPECT_EQ(missing_message(numbered_sheet(headers), which), message);
}

// Each column has its own rule. Treatment becomes trimmed text with its case kept, so " A " and
// "a" stay two treatments, and an empty cell becomes an empty text. ID passes through untouched,
// blanks included. Sex becomes F or M when the trimmed word is known in any case; otherwise the
// cell stays exactly as it was, as with " x " or the number 1. Day cells become numbers, and
// whatever is no plain decimal, an empty cell included, becomes NaN.
TEST(NormalizeHeaders, ConvertsSexNumbersAndTreatments) {
    const Table sheet{
        {"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays", "Notes"},
        {
            {text(" A "), text(" 7 "), text(" F\xC3\x8AMEA "), 7.5, text("12")},
            {text("a"), 3.0, text("\tMacho\n"), text(" -3.5e2 "), text("7,5")},
            {2.0, empty, text("Female"), text("+.5"), text("5.")},
            {1.5, text("x"), text("femea"), text("1,234.5"), text("1.234,5")},
            {empty, text("y"), text("MALE"), text("inf"), text("nan")},
            {text("B"), text("z"), text(" x "), text("0x1A"), text("1e")},
            {text("B"), text("z"), text("f\xC3\xAAmeas"), text("1 000"), text("1_000")},
            {text("B"), text("z"), 1.0, text("1e999"), text("TRUE")},
            {text("B"), text("z"), empty, text("#N/A"), empty},
            {text("B"), text("z"), text("TRUE"), text("\xD9\xA1"), text("1,2,3")},
        }};
    const Table expected{lifetable_core::individuals_columns(),
                         {
                             {text("A"), text(" 7 "), text("F"), 7.5, 12.0},
                             {text("a"), 3.0, text("M"), -350.0, 7.5},
                             {text("2"), empty, text("F"), 0.5, 5.0},
                             {text("1.5"), text("x"), text("F"), nan_cell, nan_cell},
                             {text(""), text("y"), text("M"), nan_cell, nan_cell},
                             {text("B"), text("z"), text(" x "), nan_cell, nan_cell},
                             {text("B"), text("z"), text("f\xC3\xAAmeas"), nan_cell, nan_cell},
                             {text("B"), text("z"), 1.0, nan_cell, nan_cell},
                             {text("B"), text("z"), empty, nan_cell, nan_cell},
                             {text("B"), text("z"), text("TRUE"), nan_cell, nan_cell},
                         }};
    Table padded = sheet;
    // The literal rows have five cells for six headers, so they are filled up to a full sheet row.
    // The sixth column, Notes, belongs to no canonical column and is gone from the expected table.
    for (auto& row : padded.rows) row.resize(padded.columns.size());
    const Table before = padded;
    expect_table(workbook::normalize_headers(padded, "individuals"), expected);
    // Normalising must return a new table and leave its argument alone. Plain == is enough here
    // because the input has no NaN number, only the text "nan".
    EXPECT_EQ(padded, before);
}

// One separator, point or comma, may appear once, and digits may be missing on one side of it:
// ",5" and "1." are numbers, "." is none. Range is judged by the value and not by the exponent
// alone: 0.0001e313 is 1e309, above the largest double, and gives no number. The comparison uses
// ==, for which -0.0 equals 0.0, so the sign of the tiny negative case is not checked.
TEST(ParseNumberText, AcceptsPlainDecimalsOnly) {
    const std::vector<std::pair<const char*, std::optional<double>>> cases{
        {"12", 12.0},
        {"-0.5", -0.5},
        {"+3", 3.0},
        {" 1e3 ", 1000.0},
        {"2.5E-1", 0.25},
        {",5", 0.5},
        {"7,25", 7.25},
        {"007", 7.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.", 1.0},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2.3", std::nullopt},
        {"Infinity", std::nullopt},
        {"NaN", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"--1", std::nullopt},
        {"1d", std::nullopt},
        // Beyond the range of a double: tiny values round to zero, huge ones are no number.
        {"1e-400", 0.0},
        {"-0,00012e-330", -0.0},
        {"123e-999999999999", 0.0},
        {"1e400", std::nullopt},
        {"0.0001e313", std::nullopt},
    };
    for (const auto& [s, value] : cases)
        EXPECT_EQ(workbook::parse_number_text(s), value) << '"' << s << '"';
}

// The folder comes from a macro that the build has to define; without it the file does not
// compile.
std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(VANTORA_FIXTURES_DIR) / name;
}

TEST(LoadWorkbook, ReadsTheWorkedExampleWrittenByOpenpyxl) {
    const auto result = workbook::load_workbook(fixture("worked_example_openpyxl.xlsx"));
    // Stops before the tables are dereferenced below. The streamed *result.error is evaluated only
    // when the assertion fails, which is when there is an error to show.
    ASSERT_TRUE(result.ok()) << *result.error;
    expect_table(*result.df_ind, {lifetable_core::individuals_columns(),
                                  {{text("A"), 1.0, text("F"), 2.0, 3.0},
                                   {text("A"), 2.0, text("F"), 3.0, 2.0},
                                   {text("A"), 3.0, text("M"), 2.0, 1.0},
                                   {text("A"), 4.0, text("M"), 3.0, 1.0}}});
    expect_table(*result.df_eggs, {lifetable_core::eggs_columns(),
                                   {{text("A"), 1.0, 1.0, 4.0},
                                    {text("A"), 1.0, 2.0, 6.0},
                                    {text("A"), 2.0, 1.0, 2.0},
                                    {text("A"), 2.0, 2.0, 4.0},
                                    {text("A"), 2.0, 3.0, 2.0}}});
    EXPECT_EQ(workbook::loaded_message(result), "Loaded: 4 individuals, 5 eggs.");
    EXPECT_FALSE(result.stages);
}

TEST(LoadWorkbook, ReadsLoosePortugueseHeadersWrittenByLibreOffice) {
    // Unreadable numbers do not cost a row its place: the rows with NaN are still in the tables
    // and in the counts of 7 and 9. The loader does not match the sheets against each other
    // either, since the eggs of treatment "Other" load although no individual has that treatment.
    const auto result = workbook::load_workbook(fixture("portuguese_loose_libreoffice.xlsx"));
    ASSERT_TRUE(result.ok()) << *result.error;
    expect_table(*result.df_ind, {lifetable_core::individuals_columns(),
                                  {{text("Controle"), 1.0, text("F"), 10.0, 12.0},
                                   {text("Controle"), 2.0, text("M"), 11.0, 9.0},
                                   {text("Controle"), 3.0, text("F"), 9.5, 7.5},
                                   {text("Controle"), 4.0, text("x"), nan_cell, 4.0},
                                   {text("Neem"), 1.0, text("F"), 12.0, 15.0},
                                   {text("Neem"), 2.0, text("M"), 12.0, 3.0},
                                   {text("Neem"), 3.0, text("F"), 13.0, nan_cell}}});
    expect_table(*result.df_eggs, {lifetable_core::eggs_columns(),
                                   {{text("Controle"), 1.0, 1.0, 5.0},
                                    {text("Controle"), 1.0, 2.0, 8.0},
                                    {text("Controle"), 1.0, 3.0, nan_cell},
                                    {text("Controle"), 3.0, 1.0, 4.0},
                                    {text("Controle"), 3.0, 2.0, 6.0},
                                    {text("Neem"), 1.0, 1.0, 2.0},
                                    {text("Neem"), 1.0, 2.0, 3.0},
                                    {text("Neem"), text("x"), 1.0, 1.0},
                                    {text("Other"), 9.0, 1.0, 50.0}}});
    EXPECT_EQ(workbook::loaded_message(result), "Loaded: 7 individuals, 9 eggs.");
    EXPECT_FALSE(result.stages);
}

// A failed load keeps what was reached before the failure. The steps below move the failure from
// the sheet names to the individuals' headers, the eggs' headers, a damaged eggs sheet and finally
// the archive itself, and check each time which tables are set.
TEST(LoadWorkbook, StopsWhereTheWorkbookFails) {
    const Rows individuals{
        {text("Treatment"), text("ID"), text("Sex"), text("ImmatureDays"), text("AdultDays")},
        {text("A"), 1.0, text("f"), 2.0, 3.0}};
    const Rows eggs{{text("Treatment"), text("FemaleID"), text("AdultDay"), text("Eggs")},
                    {text("A"), 1.0, 1.0, 4.0}};
    const Rows incomplete_individuals{{text("Treatment"), text("Sexo"), text("Dias_Adulto")},
                                      {text("A"), text("m"), 3.0}};
    const Rows incomplete_eggs{{text("Treatment"), text("AdultDay")}, {text("A"), 1.0}};
    const Table normalized_ind{lifetable_core::individuals_columns(),
                               {{text("A"), 1.0, text("F"), 2.0, 3.0}}};
    const auto file = temp_path("book.xlsx");

    // Sheet names are matched with their case: "Individuals" does not count as 'individuals', and
    // no table is read.
    write_workbook(file, {{"Individuals", individuals}, {"eggs", eggs}});
    auto result = workbook::load_workbook(file);
    EXPECT_EQ(result.error, "Sheets must be 'individuals' and 'eggs'.");
    EXPECT_FALSE(result.df_ind || result.df_eggs);

    // The eggs sheet stands first in the book, yet the individuals are dealt with first: their
    // error is reported and df_eggs stays unset. The individuals table comes back with the headers
    // as written in the sheet, because normalising it failed.
    write_workbook(file, {{"eggs", eggs}, {"individuals", incomplete_individuals}});
    result = workbook::load_workbook(file);
    EXPECT_EQ(result.error,
              "Individuals sheet is missing required columns: ['ID', 'ImmatureDays']");
    ASSERT_TRUE(result.df_ind);
    expect_table(*result.df_ind,
                 {{"Treatment", "Sexo", "Dias_Adulto"}, {{text("A"), text("m"), 3.0}}});
    EXPECT_FALSE(result.df_eggs);

    // Here the individuals have already been normalised, so "f" has become "F", while the eggs
    // table is still the raw one.
    write_workbook(file, {{"individuals", individuals}, {"eggs", incomplete_eggs}});
    result = workbook::load_workbook(file);
    EXPECT_EQ(result.error, "Eggs sheet is missing required columns: ['FemaleID', 'Eggs']");
    ASSERT_TRUE(result.df_ind && result.df_eggs);
    expect_table(*result.df_ind, normalized_ind);
    expect_table(*result.df_eggs, {{"Treatment", "AdultDay"}, {{text("A"), 1.0}}});

    // The individuals sheet is sound but has a header only, which gives zero rows and no error.
    // The eggs sheet leaves its cell element open, so its XML cannot be parsed, and the message
    // names the second sheet's part.
    write_zip(file, raw_workbook({{"individuals",
                                   "<row><c t=\"inlineStr\"><is><t>Treatment</t></is></c>"
                                   "<c t=\"inlineStr\"><is><t>ID</t></is></c>"
                                   "<c t=\"inlineStr\"><is><t>Sex</t></is></c>"
                                   "<c t=\"inlineStr\"><is><t>ImmatureDays</t></is></c>"
                                   "<c t=\"inlineStr\"><is><t>AdultDays</t></is></c></row>"},
                                  {"eggs", "<row><c><v>1</v></row>"}}));
    result = workbook::load_workbook(file);
    EXPECT_THAT(*result.error,
                testing::StartsWith("Damaged workbook: part 'xl/worksheets/sheet2.xml'"));
    ASSERT_TRUE(result.df_ind);
    EXPECT_EQ(result.df_ind->columns, lifetable_core::individuals_columns());
    EXPECT_TRUE(result.df_ind->rows.empty());
    EXPECT_FALSE(result.df_eggs);

    write_bytes(file, "not a workbook");
    result = workbook::load_workbook(file);
    EXPECT_EQ(result.error, "Not an XLSX workbook (not a ZIP archive).");
    EXPECT_FALSE(result.df_ind || result.df_eggs);
}

TEST(LoadWorkbook, SheetsWithHeadersOnlyLoadEmpty) {
    const auto file = temp_path("headers_only.xlsx");
    // The extra "notes" sheet in first place is passed over. In the eggs sheet the blank row gives
    // no record, and the row that ends before its Eggs cell is filled with NaN, so 2 egg rows are
    // counted.
    write_workbook(
        file,
        {{"notes", {{text("x")}}},
         {"individuals",
          {{text("Treatment"), text("ID"), text("Sex"), text("ImmatureDays"), text("AdultDays")}}},
         {"eggs",
          {{text("Treatment"), text("FemaleID"), text("AdultDay"), text("Eggs")},
           {text("A"), 1.0, 1.0, 4.0},
           {},
           {text("A"), 1.0, 2.0}}}});
    const auto result = workbook::load_workbook(file);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(workbook::loaded_message(result), "Loaded: 0 individuals, 2 eggs.");
    expect_table(*result.df_eggs, {lifetable_core::eggs_columns(),
                                   {{text("A"), 1.0, 1.0, 4.0}, {text("A"), 1.0, 2.0, nan_cell}}});
}

}  // namespace

namespace {

// The cells carry no r attribute, so their column follows from their order in the row. The texts
// go into the XML unescaped and must not contain & or <.
std::string text_cells(const std::vector<std::string>& texts) {
    std::string row = "<row>";
    for (const auto& t : texts) row += "<c t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    return row + "</row>";
}

// A valid eggs sheet with one record, shared by the tests below. Its rows have no number either,
// so the record stands in row 2.
const std::string eggs_sheet = text_cells({"Treatment", "FemaleID", "AdultDay", "Eggs"}) +
                               "<row><c t=\"inlineStr\"><is><t>A</t></is></c><c><v>1</v></c>"
                               "<c><v>1</v></c><c><v>4</v></c></row>";

TEST(LoadWorkbook, TellsWhereRecordsCameFromAndReadsTheStagesSheet) {
    // Individuals: a blank row and a row of empty cells between the records, an AdultDays
    // formula without a result (row 4) and one in a column no canonical column takes (F5).
    const std::string individuals =
        text_cells({"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays", "Note"}) +
        "<row r=\"2\"><c t=\"inlineStr\"><is><t>A</t></is></c><c><v>1</v></c>"
        "<c t=\"inlineStr\"><is><t>f</t></is></c><c><v>3</v></c><c><v>5</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>A</t></is></c><c><v>2</v></c>"
        "<c t=\"inlineStr\"><is><t>m</t></is></c><c><v>4</v></c><c><f>B4*2</f></c></row>"
        "<row r=\"5\"><c r=\"C5\" s=\"1\"/><c r=\"F5\"><f>1</f><v></v></c></row>"
        "<row r=\"7\"><c t=\"inlineStr\"><is><t>A</t></is></c><c><v>3</v></c>"
        "<c t=\"inlineStr\"><is><t>F</t></is></c><c><v>3</v></c><c><v>2</v></c></row>";
    // The records start in row 3, so a row number cannot be mistaken for a record's index. The
    // expected table further down shows the cleaning: " A " and "Egg " lose their blanks, "1,5" is
    // read as 1.5, and the formula without a result gives NaN.
    const std::string stages =
        text_cells({"Tratamento", "ID", "Est\xC3\xA1gio", "Dias"}) +
        "<row r=\"3\"><c t=\"inlineStr\"><is><t> A </t></is></c><c><v>1</v></c>"
        "<c t=\"inlineStr\"><is><t>Egg </t></is></c><c><v>2</v></c></row>"
        "<row r=\"4\"><c t=\"inlineStr\"><is><t>A</t></is></c><c><v>1</v></c>"
        "<c t=\"inlineStr\"><is><t>L1</t></is></c><c t=\"inlineStr\"><is><t>1,5</t></is></c>"
        "</row>"
        "<row r=\"5\"><c t=\"inlineStr\"><is><t>A</t></is></c><c><v>2</v></c>"
        "<c t=\"inlineStr\"><is><t>Egg</t></is></c><c><f>1+1</f></c></row>";
    const auto file = temp_path("origins.xlsx");
    write_zip(file, raw_workbook(
                        {{"individuals", individuals}, {"eggs", eggs_sheet}, {"stages", stages}}));
    const auto result = workbook::load_workbook(file);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(workbook::loaded_message(result), "Loaded: 3 individuals, 1 eggs.");
    expect_table(*result.df_ind, {lifetable_core::individuals_columns(),
                                  {{text("A"), 1.0, text("F"), 3.0, 5.0},
                                   {text("A"), 2.0, text("M"), 4.0, nan_cell},
                                   {text("A"), 3.0, text("F"), 3.0, 2.0}}});
    EXPECT_EQ(result.ind_origin.header_row, 1);
    // Row numbers count from 1 as in the sheet. There is no row 3, and row 5 holds no value, so
    // neither leaves an entry; entry i belongs to row i of the normalised table.
    EXPECT_EQ(result.ind_origin.source_rows, (std::vector<int>{2, 4, 7}));
    const auto& formulas = result.ind_origin.formulas_without_value;
    // The list includes F5 although row 5 gave no record, so its length is independent of the
    // records. An empty value element, as in F5, counts as no value.
    ASSERT_EQ(formulas.size(), 2u);
    EXPECT_EQ(formulas[0].row, 4);
    EXPECT_EQ(workbook::column_name(formulas[0].column), "E");
    // table_column is a position in the normalised table, whereas column is the one in the sheet.
    // It is signed because -1 stands for a column that feeds nothing, such as Note; -1 must not
    // reach this cast, where it would become a huge index.
    EXPECT_EQ(result.df_ind->columns[static_cast<std::size_t>(formulas[0].table_column)],
              "AdultDays");
    EXPECT_EQ(formulas[1].row, 5);
    EXPECT_EQ(workbook::column_name(formulas[1].column), "F");
    EXPECT_EQ(formulas[1].table_column, -1);
    EXPECT_EQ(result.eggs_origin.source_rows, (std::vector<int>{2}));
    EXPECT_TRUE(result.eggs_origin.formulas_without_value.empty());

    ASSERT_TRUE(result.stages);
    const workbook::StagesSheet& s = *result.stages;
    EXPECT_FALSE(s.error);
    EXPECT_TRUE(s.missing_columns.empty());
    expect_table(s.table, {{"Treatment", "ID", "Stage", "Days"},
                           {{text("A"), 1.0, text("Egg"), 2.0},
                            {text("A"), 1.0, text("L1"), 1.5},
                            {text("A"), 2.0, text("Egg"), nan_cell}}});
    EXPECT_EQ(s.origin.source_rows, (std::vector<int>{3, 4, 5}));
    ASSERT_EQ(s.origin.formulas_without_value.size(), 1u);
    EXPECT_EQ(s.origin.formulas_without_value[0].row, 5);
    EXPECT_EQ(s.origin.formulas_without_value[0].table_column, 3);
}

TEST(LoadWorkbook, AStagesSheetNeverMakesALoadFail) {
    const std::string individuals =
        text_cells({"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"}) +
        "<row><c t=\"inlineStr\"><is><t>A</t></is></c><c><v>1</v></c>"
        "<c t=\"inlineStr\"><is><t>f</t></is></c><c><v>3</v></c><c><v>5</v></c></row>";
    const auto file = temp_path("stages.xlsx");
    // Checks for each variant that the load succeeds with the same counts, then hands back the
    // result for the details. It uses EXPECT because an ASSERT needs a function that returns void.
    const auto load = [&](const std::vector<SheetSpec>& sheets) {
        write_zip(file, raw_workbook(sheets));
        auto result = workbook::load_workbook(file);
        EXPECT_TRUE(result.ok()) << *result.error;
        EXPECT_EQ(workbook::loaded_message(result), "Loaded: 1 individuals, 1 eggs.");
        return result;
    };

    EXPECT_FALSE(load({{"individuals", individuals}, {"eggs", eggs_sheet}}).stages);
    // "Stages" with a capital is not taken for the stages sheet, so the result is the same as
    // without one.
    EXPECT_FALSE(load({{"individuals", individuals}, {"eggs", eggs_sheet}, {"Stages", ""}}).stages);

    // Lacking columns: one name per missing column, in canonical order, and no rows.
    auto result = load({{"individuals", individuals},
                        {"eggs", eggs_sheet},
                        {"stages", text_cells({"Fase", "treatment"}) +
                                       "<row><c t=\"inlineStr\"><is><t>Egg</t></is></c></row>"}});
    ASSERT_TRUE(result.stages);
    // "Fase" is accepted as Stage, which leaves ID and Days. The table still has its canonical
    // columns, and the Egg row is not loaded.
    EXPECT_EQ(result.stages->missing_columns, (std::vector<std::string>{"ID", "Days"}));
    EXPECT_EQ(result.stages->table.columns, workbook::stages_columns());
    EXPECT_TRUE(result.stages->table.rows.empty());
    EXPECT_EQ(result.stages->origin.header_row, 1);

    // An empty sheet differs from an absent one: stages is set and lists each of its columns as
    // missing.
    result = load({{"individuals", individuals}, {"eggs", eggs_sheet}, {"stages", ""}});
    ASSERT_TRUE(result.stages);
    EXPECT_EQ(result.stages->missing_columns, workbook::stages_columns());

    // The same damage that makes the load fail in an eggs sheet is kept inside stages here, as its
    // own error, with no rows and no missing columns.
    result = load(
        {{"individuals", individuals}, {"eggs", eggs_sheet}, {"stages", "<row><c><v>1</v></row>"}});
    ASSERT_TRUE(result.stages && result.stages->error);
    EXPECT_THAT(*result.stages->error, testing::StartsWith("Damaged workbook: part "));
    EXPECT_TRUE(result.stages->table.rows.empty() && result.stages->missing_columns.empty());
}

}  // namespace
