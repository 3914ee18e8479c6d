// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>

#include "core/error.h"
#include "core/lifetable.h"

namespace lifetable_core {
namespace {

// Brings the individuals and eggs tables to one set of English column names and to text treatment
// labels. Each table is copied, and the copy is renamed only when all of its Portuguese headers
// are present; otherwise all the canonical ones must already be there, or Error is thrown. Extra
// columns and the column order stay as they are.
struct Rename {
    const char* portuguese;
    const char* canonical;
};

constexpr std::array<Rename, 5> kIndividuals{{{"Tratamento", "Treatment"},
                                              {"ID", "ID"},
                                              {"Sexo", "Sex"},
                                              {"DiasImaturos", "ImmatureDays"},
                                              {"DiasAdulto", "AdultDays"}}};
constexpr std::array<Rename, 4> kEggs{{{"Tratamento", "Treatment"},
                                       {"ID_femea", "FemaleID"},
                                       {"DiaAdulto", "AdultDay"},
                                       {"Ovos", "Eggs"}}};

bool has_column(const Table& t, const char* name) {
    return t.column_index(name).has_value();
}

template <std::size_t N>
Table standardize(const Table& in, const std::array<Rename, N>& names, const char* message) {
    Table out = in;
    // A mix is refused: "Tratamento" beside "Sex", without the other names, passes neither test.
    const bool portuguese = std::all_of(
        names.begin(), names.end(), [&](const Rename& r) { return has_column(in, r.portuguese); });
    if (portuguese) {
        for (auto& col : out.columns)
            for (const auto& r : names)
                if (col == r.portuguese) col = r.canonical;
    } else if (!std::all_of(names.begin(), names.end(),
                            [&](const Rename& r) { return has_column(in, r.canonical); })) {
        throw Error(message);
    }
    // Both accepted cases leave a "Treatment" column, so the lookup has a value here.
    const std::size_t trt = *out.column_index("Treatment");
    // A label typed as a number becomes text, so labels compare as strings; rows too short to
    // reach the column are left alone.
    for (auto& row : out.rows)
        if (trt < row.size() && !is_text(row[trt])) row[trt] = cell_text(row[trt]);
    return out;
}

}  // namespace

std::pair<Table, Table> standardize_columns(const Table& df_ind, const Table& df_eggs) {
    Table ind = standardize(df_ind, kIndividuals, "Individuals sheet has unexpected columns.");
    Table eggs = standardize(df_eggs, kEggs, "Eggs sheet has unexpected columns.");
    return {std::move(ind), std::move(eggs)};
}

}  // namespace lifetable_core
