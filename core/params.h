// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameters of an analysis, described once: every table, writer and view of the
// program walks such a list instead of naming the parameters itself. An analysis adds a
// parameter with one entry here and its computation.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lifetable_core {

// How a parameter's value is kept and shown: a real number, or a count shown as a whole number
// wherever the surface distinguishes the two (report page, JSON).
enum class NumberRule { real, count };

struct ParamDesc {
    std::string_view internal_name;  // column of the engine's tables and of the PDF summary
    std::string_view external_name;  // header in the window, the workbooks and the command line
    NumberRule rule = NumberRule::real;
    // Header of the formatted means ± SE table ("λ" for lambda); the internal name when empty.
    std::string_view symbol = {};
    // Means and errors over its replicates count only values above 0 (a doubling time).
    bool positive_only = false;

    std::string_view shown_symbol() const { return symbol.empty() ? internal_name : symbol; }
};

// One parameter of a record type `Values`: its description and how to read it.
template <class Values>
struct ParamField {
    ParamDesc desc;
    double (*value)(const Values&);
};

template <class Values>
using ParamList = std::span<const ParamField<Values>>;

// The label column that heads every per-treatment table.
inline constexpr ParamDesc kTreatmentColumn{"Tratamento", "Treatment"};

// The texts a row's numbers take: `display` six significant digits (window, command line);
// `report` rounded to 4 places, counts as whole numbers (the PDF summary page).
enum class CellForm { display, report };

std::string param_cell(double value, NumberRule rule, CellForm form);

// "Tratamento"/"Treatment" followed by every parameter's internal or external name.
template <class Values>
std::vector<std::string> param_columns(ParamList<Values> params, bool external) {
    std::vector<std::string> out{
        std::string(external ? kTreatmentColumn.external_name : kTreatmentColumn.internal_name)};
    for (const auto& p : params)
        out.emplace_back(external ? p.desc.external_name : p.desc.internal_name);
    return out;
}

// The label followed by the text of every parameter of `values`.
template <class Values>
std::vector<std::string> param_cells(const std::string& label,
                                     const std::type_identity_t<Values>& values,
                                     ParamList<Values> params, CellForm form) {
    std::vector<std::string> out{label};
    for (const auto& p : params) out.push_back(param_cell(p.value(values), p.desc.rule, form));
    return out;
}

}  // namespace lifetable_core
