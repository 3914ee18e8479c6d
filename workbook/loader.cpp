// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/loader.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/error.h"
#include "core/twosex_cohort.h"
#include "workbook/cell_parse.h"
#include "workbook/xlsx_reader.h"

namespace workbook {
namespace {

using lifetable_core::Error;

// Turns the sheets of an input workbook, or three tables already in memory, into tables with
// canonical columns, and keeps track of where their rows came from. Header cells are reduced to
// keys, the alias lists lead from keys to canonical columns, and the cells of the chosen columns
// are then moved out and normalised by the kind of their column. Columns must be assigned before
// cells move, and the same assignment later places the formula cells. A failure in a required
// sheet ends the load, while one in an optional sheet stays in that sheet's own result.
struct Alias {
    std::string_view key;
    std::string_view column;
};

// Several aliases may name one column; of those present in a sheet, the lowest row wins.
constexpr std::array<Alias, 12> individuals_aliases{{
    {"treatment", "Treatment"},
    {"tratamento", "Treatment"},
    {"id", "ID"},
    {"sex", "Sex"},
    {"sexo", "Sex"},
    {"immaturedays", "ImmatureDays"},
    {"immatureday", "ImmatureDays"},
    {"diasimaturos", "ImmatureDays"},
    {"juveniledays", "ImmatureDays"},
    {"adultdays", "AdultDays"},
    {"adultday", "AdultDays"},
    {"diasadulto", "AdultDays"},
}};

// Keys must be written as header_key leaves them, in lower case without spaces or underscores:
// "Female_ID" is looked up as "femaleid", and a key spelled "female_id" here would match nothing.
constexpr std::array<Alias, 12> eggs_aliases{{
    {"treatment", "Treatment"},
    {"tratamento", "Treatment"},
    {"femaleid", "FemaleID"},
    {"femeaid", "FemaleID"},
    {"idfemea", "FemaleID"},
    {"idfemale", "FemaleID"},
    {"adultday", "AdultDay"},
    {"diaadulto", "AdultDay"},
    {"diadulto", "AdultDay"},
    {"dayadult", "AdultDay"},
    {"eggs", "Eggs"},
    {"ovos", "Eggs"},
}};

// The escaped bytes are the UTF-8 form of an accented a. A hex escape takes in any hex digit after
// it, so the letter that follows matters: g ends it, an "e" would not.
constexpr std::array<Alias, 9> stages_aliases{{
    {"treatment", "Treatment"},
    {"tratamento", "Treatment"},
    {"id", "ID"},
    {"stage", "Stage"},
    {"estagio", "Stage"},
    {"est\xC3\xA1gio", "Stage"},
    {"fase", "Stage"},
    {"days", "Days"},
    {"dias", "Days"},
}};

// With both "amount" and "consumo" in a sheet, the column headed "consumo" feeds Amount, as its
// row comes later here.
constexpr std::array<Alias, 9> consumption_aliases{{
    {"treatment", "Treatment"},
    {"tratamento", "Treatment"},
    {"id", "ID"},
    {"age", "Age"},
    {"idade", "Age"},
    {"amount", "Amount"},
    {"consumption", "Amount"},
    {"consumo", "Amount"},
    {"quantidade", "Amount"},
}};

// `as_read` keeps an ID's type, so a numeric ID stays a number and a text ID keeps its spaces.
enum class ColumnKind { treatment, as_read, sex, number };

// Stage shares the treatment kind because both are labels kept as trimmed text. Any column not
// named here counts as a number, so a new text column must be added or its texts turn into NaN.
ColumnKind kind_of(std::string_view column) {
    if (column == "Treatment" || column == "Stage") return ColumnKind::treatment;
    if (column == "Sex") return ColumnKind::sex;
    if (column == "ID" || column == "FemaleID") return ColumnKind::as_read;
    return ColumnKind::number;
}

// Owns neither its columns nor its aliases: the list and the array behind them must outlive it.
struct SheetKind {
    const char* title;  // first word of the missing-columns message
    const std::vector<std::string>& columns;
    std::span<const Alias> aliases;
};

// The same word names the sheet to the reader and picks its rules here. An unknown one comes from
// the calling code, not from a workbook, and throws std::invalid_argument.
SheetKind sheet_kind(const std::string& which) {
    if (which == "individuals")
        return {"Individuals", lifetable_core::individuals_columns(), individuals_aliases};
    if (which == "eggs") return {"Eggs", lifetable_core::eggs_columns(), eggs_aliases};
    if (which == "stages") return {"Stages", stages_columns(), stages_aliases};
    if (which == "consumption") return {"Consumption", consumption_columns(), consumption_aliases};
    throw std::invalid_argument("unknown sheet kind: " + which);
}

// For each canonical column, the sheet column that feeds it, and the canonical columns no
// header names, in canonical order.
struct ColumnAssignment {
    // Runs parallel to the canonical columns only while `missing` is empty. A missing column
    // leaves no gap, so later entries shift down; callers check `missing` before using this.
    std::vector<std::size_t> sources;
    std::vector<std::string> missing;
};

ColumnAssignment assign_columns(const Table& as_read, const SheetKind& kind) {
    std::map<std::string, std::size_t>
        column_of_key;  // a repeated key stands for its right-most column
    // Headers "ID" in column 0 and "id" in column 3 share the key "id"; the second assignment
    // overwrites the first and leaves 3.
    for (std::size_t i = 0; i < as_read.columns.size(); ++i)
        column_of_key[header_key(CellValue(as_read.columns[i]))] = i;
    std::map<std::string_view, std::size_t> assigned;
    // Walks the aliases in their listed order and overwrites, which is what lets a later row win
    // over an earlier one for the same canonical column.
    for (const Alias& alias : kind.aliases) {
        const auto found = column_of_key.find(std::string(alias.key));
        if (found != column_of_key.end()) assigned[alias.column] = found->second;
    }
    ColumnAssignment out;
    // Following the canonical order here gives both the sources and the missing names that order,
    // whatever the order in the sheet.
    for (const std::string& column : kind.columns) {
        const auto found = assigned.find(column);
        if (found == assigned.end())
            out.missing.push_back(column);
        else
            out.sources.push_back(found->second);
    }
    return out;
}

// With ID and Sex missing from individuals the text ends in "required columns: ['ID', 'Sex']".
[[noreturn]] void missing_columns(const SheetKind& kind, const std::vector<std::string>& missing) {
    std::string list;
    for (const std::string& column : missing) list += (list.empty() ? "'" : ", '") + column + "'";
    throw Error(std::string(kind.title) + " sheet is missing required columns: [" + list + "]");
}

// Compares a trimmed, lower-cased copy, so " Female " becomes "F". A word it does not know comes
// back as it was read, spaces included, rather than being emptied.
CellValue normalized_sex(CellValue value) {
    const std::string word = lower_text(trim_text(lifetable_core::cell_text(value)));
    if (word == "f" || word == "female" || word == "f\xC3\xAAmea" || word == "femea")
        return std::string("F");
    if (word == "m" || word == "male" || word == "macho") return std::string("M");
    return value;
}

// An empty cell, or a text that parse_number_text rejects, becomes NaN, so the column holds no
// text afterwards. The rejected text must therefore be saved before this runs.
CellValue normalized_number(const CellValue& value) {
    if (lifetable_core::is_number(value)) return value;
    if (const auto* text = std::get_if<std::string>(&value))
        if (const auto number = parse_number_text(*text)) return *number;
    return std::nan("");
}

CellValue normalized(CellValue value, ColumnKind kind) {
    switch (kind) {
        case ColumnKind::treatment:
            return trim_text(lifetable_core::cell_text(value));
        case ColumnKind::sex:
            return normalized_sex(std::move(value));
        case ColumnKind::number:
            return normalized_number(value);
        case ColumnKind::as_read:
            break;
    }
    return value;
}

// Normalises a sheet that is no longer needed as read, in place, so that a large sheet is
// held once. On a missing-columns error the sheet is left untouched.
// The texts of number cells that read as no number go to `unread` when it is given.
Table normalize_taking(Table&& as_read, const SheetKind& kind,
                       const std::vector<std::size_t>& sources,
                       std::vector<UnreadNumber>* unread = nullptr) {
    // Built in canonical order, so kinds[c] and sources[c] speak of the same column.
    std::vector<ColumnKind> kinds;
    for (const std::string& column : kind.columns) kinds.push_back(kind_of(column));
    // Each row is rebuilt in its own storage: canonical columns never share a sheet column,
    // and a sheet row is as wide as its header, so no row is reallocated. A shorter row
    // handed in by a caller reads as empty cells.
    std::vector<CellValue> picked(sources.size());
    for (std::size_t r = 0; r < as_read.rows.size(); ++r) {
        auto& row = as_read.rows[r];
        // The cells gather in `picked` first because the columns may change places. With sources
        // {2, 0, 1}, writing straight into the row would overwrite cell 0 before canonical column
        // 1 had read it.
        for (std::size_t c = 0; c < sources.size(); ++c) {
            CellValue cell = sources[c] < row.size() ? std::move(row[sources[c]]) : CellValue{};
            // Looks at the text before normalized() replaces it with NaN. Empty cells hold no text
            // and so are not listed as unread.
            if (unread && kinds[c] == ColumnKind::number)
                if (const auto* text = std::get_if<std::string>(&cell);
                    text && !parse_number_text(*text))
                    unread->push_back({r, static_cast<int>(c), *text});
            picked[c] = normalized(std::move(cell), kinds[c]);
        }
        // Resized only after the wanted cells are out: a wider row loses its unused cells here, a
        // shorter one gains empty ones.
        row.resize(sources.size());
        std::move(picked.begin(), picked.end(), row.begin());
    }
    return Table{kind.columns, std::move(as_read.rows)};
}

// Finds the columns itself and lists no unread numbers, for callers that want just the table. The
// check comes before the move, so the table is still whole when the error is thrown.
Table normalize_taking(Table&& as_read, const std::string& which) {
    const SheetKind kind = sheet_kind(which);
    const ColumnAssignment assignment = assign_columns(as_read, kind);
    if (!assignment.missing.empty()) missing_columns(kind, assignment.missing);
    return normalize_taking(std::move(as_read), kind, assignment.sources);
}

// The origin of a sheet read, its formula cells placed in the canonical columns.
SheetOrigin origin_of(SheetContents& read, const std::vector<std::size_t>& sources) {
    // Moves the row numbers and formula cells out of `read`, so it can serve once for a sheet.
    SheetOrigin origin{
        read.header_row, std::move(read.source_rows), std::move(read.formulas_without_value), {}};
    for (FormulaCell& cell : origin.formulas_without_value) {
        const auto found =
            std::find(sources.begin(), sources.end(), static_cast<std::size_t>(cell.table_column));
        // Translates a sheet column into its canonical place: with sources {2, 0, 1}, sheet column
        // 0 becomes 1. The test for a negative column is needed on its own, since the cast above
        // turns -1 into a huge index.
        cell.table_column = cell.table_column < 0 || found == sources.end()
                                ? -1
                                : static_cast<int>(found - sources.begin());
    }
    return origin;
}

// Reads and normalises one of the two required sheets into `table`, storing the sheet as
// read first (it stays there when its headers are incomplete).
void load_sheet(XlsxReader& reader, const std::string& which, std::optional<Table>& table,
                SheetOrigin& origin) {
    SheetContents read = reader.read_sheet_contents(which);
    const SheetKind kind = sheet_kind(which);
    const ColumnAssignment assignment = assign_columns(read.table, kind);
    table = std::move(read.table);
    if (!assignment.missing.empty()) missing_columns(kind, assignment.missing);
    std::vector<UnreadNumber> unread;
    table = normalize_taking(std::move(*table), kind, assignment.sources, &unread);
    // Moving the table out of `read` left its header row, row numbers and formula cells in place,
    // so they can still be used here.
    origin = origin_of(read, assignment.sources);
    origin.unread_numbers = std::move(unread);
}

// Reports a reading failure or missing headers in the returned sheet instead of throwing, so the
// tables already loaded are kept.
OptionalSheet read_optional(XlsxReader& reader, const std::string& which) {
    OptionalSheet sheet;
    const SheetKind kind = sheet_kind(which);
    // Set before anything can fail, so that an ignored sheet still has its canonical columns.
    sheet.table.columns = kind.columns;
    try {
        SheetContents read = reader.read_sheet_contents(which);
        ColumnAssignment assignment = assign_columns(read.table, kind);
        // Stored ahead of the missing-columns return, which leaves the rest of the origin empty.
        sheet.origin.header_row = read.header_row;
        if (!assignment.missing.empty()) {
            sheet.missing_columns = std::move(assignment.missing);
            return sheet;
        }
        std::vector<UnreadNumber> unread;
        sheet.table = normalize_taking(std::move(read.table), kind, assignment.sources, &unread);
        sheet.origin = origin_of(read, assignment.sources);
        sheet.origin.unread_numbers = std::move(unread);
    } catch (const std::bad_alloc&) {
        // Only the rows are cleared, which leaves the column names in place.
        sheet.table.rows.clear();
        sheet.origin = {};
        sheet.error = lifetable_core::out_of_memory_message("reading the " + which + " sheet");
    } catch (const std::exception& e) {
        sheet.origin = {};
        sheet.error = e.what();
    }
    return sheet;
}

void load_into(const std::filesystem::path& path, LoadResult& result) {
    XlsxReader reader(path);
    const auto& names = reader.sheet_names();
    const auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Checked before any sheet is read, so both tables stay unset when one is absent. The names
    // must match exactly, including case.
    if (!has("individuals") || !has("eggs"))
        throw Error("Sheets must be 'individuals' and 'eggs'.");

    // Individuals are stored before eggs are read: if the eggs sheet then fails, the result still
    // holds the individuals beside the error.
    load_sheet(reader, "individuals", result.df_ind, result.ind_origin);
    load_sheet(reader, "eggs", result.df_eggs, result.eggs_origin);
    if (has("stages")) result.stages = read_optional(reader, "stages");
    if (has("consumption")) result.consumption = read_optional(reader, "consumption");
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference kept in a
// SheetKind stays valid.
const std::vector<std::string>& stages_columns() {
    static const std::vector<std::string> columns{"Treatment", "ID", "Stage", "Days"};
    return columns;
}

const std::vector<std::string>& consumption_columns() {
    return lifetable_core::consumption_columns();
}

// "Adult_Days " gives "adultdays". Only plain spaces and underscores are removed from inside the
// text.
std::string header_key(const CellValue& header) {
    std::string key = lower_text(trim_text(lifetable_core::cell_text(header)));
    std::erase_if(key, [](char c) { return c == ' ' || c == '_'; });
    return key;
}

// Works on a copy, because the normalisation consumes the table it is given.
Table normalize_headers(const Table& as_read, const std::string& which) {
    return normalize_taking(Table(as_read), which);
}

LoadResult load_workbook(const std::filesystem::path& path) {
    LoadResult result;
    try {
        // The result is filled step by step, so what was stored before an ordinary error survives
        // it. std::bad_alloc derives from std::exception, so its handler has to come first.
        load_into(path, result);
    } catch (const std::bad_alloc&) {
        // A table may be half moved: report nothing stored, so the caller keeps its own.
        result.df_ind.reset();
        result.df_eggs.reset();
        result.ind_origin = {};
        result.eggs_origin = {};
        result.stages.reset();
        result.records.reset();
        result.error = lifetable_core::out_of_memory_message("loading the workbook");
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

// Has no handler of its own: a missing-columns error passes to the caller, unlike in
// load_workbook, which turns it into result.error.
LoadResult load_tables(Table individuals, Table eggs, Table stages) {
    LoadResult result;
    // Builds the origin a file would have given: the header in row 1 and table row r in
    // spreadsheet row r + 2, so the first record is in row 2.
    const auto origin = [](const Table& table) {
        SheetContents read;
        read.header_row = 1;
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            read.source_rows.push_back(static_cast<int>(r) + 2);
        return read;
    };
    const auto take = [&](Table&& table, const std::string& which, SheetOrigin& out) {
        const SheetKind kind = sheet_kind(which);
        // Must run before the table is moved from below, since it counts the rows.
        SheetContents read = origin(table);
        const ColumnAssignment assignment = assign_columns(table, kind);
        if (!assignment.missing.empty()) missing_columns(kind, assignment.missing);
        std::vector<UnreadNumber> unread;
        Table normal = normalize_taking(std::move(table), kind, assignment.sources, &unread);
        out = origin_of(read, assignment.sources);
        out.unread_numbers = std::move(unread);
        return normal;
    };
    result.df_ind = take(std::move(individuals), "individuals", result.ind_origin);
    result.df_eggs = take(std::move(eggs), "eggs", result.eggs_origin);
    StagesSheet sheet;
    sheet.table = take(std::move(stages), "stages", sheet.origin);
    result.stages = std::move(sheet);
    return result;
}

// A table that was not stored counts as 0. The second figure is the number of rows in the eggs
// table, not a sum of eggs laid.
std::string loaded_message(const LoadResult& result) {
    const auto rows = [](const std::optional<Table>& t) { return t ? t->rows.size() : 0; };
    return "Loaded: " + std::to_string(rows(result.df_ind)) + " individuals, " +
           std::to_string(rows(result.df_eggs)) + " eggs.";
}

}  // namespace workbook
