#include "workbook/loader.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <stdexcept>
#include <string_view>

#include "core/error.h"
#include "workbook/cell_parse.h"
#include "workbook/xlsx_reader.h"

namespace workbook {
namespace {

using lifetable_core::Error;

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

enum class ColumnKind { treatment, as_read, sex, number };

ColumnKind kind_of(std::string_view column) {
    if (column == "Treatment") return ColumnKind::treatment;
    if (column == "Sex") return ColumnKind::sex;
    if (column == "ID" || column == "FemaleID") return ColumnKind::as_read;
    return ColumnKind::number;
}

struct SheetKind {
    const char* title;  // first word of the missing-columns message
    const std::vector<std::string>& columns;
    const std::array<Alias, 12>& aliases;
};

SheetKind sheet_kind(const std::string& which) {
    if (which == "individuals")
        return {"Individuals", lifetable_core::individuals_columns(), individuals_aliases};
    if (which == "eggs") return {"Eggs", lifetable_core::eggs_columns(), eggs_aliases};
    throw std::invalid_argument("unknown sheet kind: " + which);
}

// For each canonical column, the sheet column that feeds it. Throws the missing-columns
// message when a canonical column has no header.
std::vector<std::size_t> assign_columns(const Table& as_read, const SheetKind& kind) {
    std::map<std::string, std::size_t>
        column_of_key;  // a repeated key stands for its right-most column
    for (std::size_t i = 0; i < as_read.columns.size(); ++i)
        column_of_key[keyize(CellValue(as_read.columns[i]))] = i;
    std::map<std::string_view, std::size_t> assigned;
    for (const Alias& alias : kind.aliases) {
        const auto found = column_of_key.find(std::string(alias.key));
        if (found != column_of_key.end()) assigned[alias.column] = found->second;
    }
    std::vector<std::size_t> sources;
    std::string missing;
    for (const std::string& column : kind.columns) {
        const auto found = assigned.find(column);
        if (found == assigned.end()) {
            missing += (missing.empty() ? "'" : ", '") + column + "'";
            continue;
        }
        sources.push_back(found->second);
    }
    if (!missing.empty())
        throw Error(std::string(kind.title) + " sheet is missing required columns: [" + missing +
                    "]");
    return sources;
}

CellValue normalized_sex(CellValue value) {
    const std::string word = lower_text(trim_text(lifetable_core::cell_text(value)));
    if (word == "f" || word == "female" || word == "f\xC3\xAAmea" || word == "femea")
        return std::string("F");
    if (word == "m" || word == "male" || word == "macho") return std::string("M");
    return value;
}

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
Table normalize_taking(Table&& as_read, const std::string& which) {
    const SheetKind kind = sheet_kind(which);
    const std::vector<std::size_t> sources = assign_columns(as_read, kind);
    std::vector<ColumnKind> kinds;
    for (const std::string& column : kind.columns) kinds.push_back(kind_of(column));
    // Each row is rebuilt in its own storage: canonical columns never share a sheet column,
    // and a sheet row is as wide as its header, so no row is reallocated. A shorter row
    // handed in by a caller reads as empty cells.
    std::vector<CellValue> picked(sources.size());
    for (auto& row : as_read.rows) {
        for (std::size_t c = 0; c < sources.size(); ++c) {
            CellValue cell = sources[c] < row.size() ? std::move(row[sources[c]]) : CellValue{};
            picked[c] = normalized(std::move(cell), kinds[c]);
        }
        row.resize(sources.size());
        std::move(picked.begin(), picked.end(), row.begin());
    }
    return Table{kind.columns, std::move(as_read.rows)};
}

void load_into(const std::filesystem::path& path, LoadResult& result) {
    XlsxReader reader(path);
    const auto& names = reader.sheet_names();
    const auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (!has("individuals") || !has("eggs"))
        throw Error("Sheets must be 'individuals' and 'eggs'.");

    result.df_ind = reader.read_sheet("individuals");
    result.df_ind = normalize_taking(std::move(*result.df_ind), "individuals");
    result.df_eggs = reader.read_sheet("eggs");
    result.df_eggs = normalize_taking(std::move(*result.df_eggs), "eggs");
}

}  // namespace

std::string keyize(const CellValue& header) {
    std::string key = lower_text(trim_text(lifetable_core::cell_text(header)));
    std::erase_if(key, [](char c) { return c == ' ' || c == '_'; });
    return key;
}

Table _normalize_headers(const Table& as_read, const std::string& which) {
    return normalize_taking(Table(as_read), which);
}

LoadResult load_workbook(const std::filesystem::path& path) {
    LoadResult result;
    try {
        load_into(path, result);
    } catch (const std::bad_alloc&) {
        // A table may be half moved: report nothing stored, so the caller keeps its own.
        result.df_ind.reset();
        result.df_eggs.reset();
        result.error = "Not enough memory to load the workbook.";
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

std::string loaded_message(const LoadResult& result) {
    const auto rows = [](const std::optional<Table>& t) { return t ? t->rows.size() : 0; };
    return "Loaded: " + std::to_string(rows(result.df_ind)) + " individuals, " +
           std::to_string(rows(result.df_eggs)) + " eggs.";
}

}  // namespace workbook
