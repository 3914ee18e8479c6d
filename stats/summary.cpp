// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/summary.h"

#include <cmath>
#include <stdexcept>

#include "core/number_format.h"
#include "stats/compare.h"

namespace stats_bootstrap {
namespace {

// Reduces each treatment's bootstrap replicates to a mean and standard error per parameter, adds
// letter groups, and renders the result as text cells. summarize_boot makes one row per map entry,
// with the parameters in boot_list() order, and add_letters finds them again by that same index,
// so the two must keep one order. build_means_se_tables runs them in turn and formats last,
// because a cell contains the finished letter. NaN stands for a value that cannot be computed and
// ends up as a dash in the text.
struct MeanSe {
    double mean;
    double se;
};

// Mean and sample standard deviation of the finite values (for DT: of the positive ones).
MeanSe mean_se(const std::vector<double>& values, bool positive_only) {
    double sum = 0;
    std::size_t count = 0;
    for (double x : values) {
        // Infinities go out along with NaN. With positive_only, the values 2, 4, -1 and infinity
        // leave 2 and 4: mean 3, squares 2, se sqrt(2 / 1) = 1.41.
        if (!std::isfinite(x) || (positive_only && !(x > 0))) continue;
        sum += x;
        ++count;
    }
    const double nan = std::nan("");
    if (count == 0) return {nan, nan};
    const double mean = sum / static_cast<double>(count);
    // A single value has a mean but no spread, and count - 1 would divide by zero.
    if (count < 2) return {mean, nan};
    double squares = 0;
    for (double x : values) {
        // This filter has to match the one in the first loop, since count from there is the
        // divisor here.
        if (!std::isfinite(x) || (positive_only && !(x > 0))) continue;
        squares += (x - mean) * (x - mean);
    }
    return {mean, std::sqrt(squares / static_cast<double>(count - 1))};
}

lifetable_core::ParamList<lifetable_core::LifeTableParams> boot_list() {
    return lifetable_core::boot_params();
}

std::string formatted_cell(double mean, double se, const std::string& letters) {
    // Either NaN blanks the whole cell, so a lone usable replicate shows a dash although its mean
    // exists.
    if (std::isnan(mean) || std::isnan(se)) return "\u2013";
    std::string cell = lifetable_core::format_g3(mean) + " \u00b1 " + lifetable_core::format_g3(se);
    if (!letters.empty()) cell += " " + letters;
    return cell;
}

const LetterTable* known_letters(const KnownLetters& known, const std::string& param) {
    for (const auto& [p, letters] : known)
        if (p == param) return &letters;
    return nullptr;
}

// Takes the known letters as given and compares only the remaining parameters. missing_pairs holds
// tables for those alone, so m counts separately from p: if only params[1] is known, params[2]
// reads missing_pairs[1].
void add_letters(MeansTable& means, const BootMap& boot_map, double alpha, unsigned threads,
                 const KnownLetters& known) {
    std::vector<std::string> params, missing;
    for (const auto& p : boot_list()) {
        params.emplace_back(p.desc.internal_name);
        if (!known_letters(known, params.back())) missing.push_back(params.back());
    }
    const auto missing_pairs = pairwise_compare_all(boot_map, missing, threads);
    for (std::size_t p = 0, m = 0; p < params.size(); ++p) {
        // Declared outside the branch below because letters may point to it until the rows are
        // filled.
        LetterTable made;
        const LetterTable* letters = known_letters(known, params[p]);
        if (!letters) {
            const PairwiseTable& pairs = missing_pairs[m++];
            // Without pairs, made stays empty and the rows keep their empty letters.
            if (!pairs.empty())
                made = cld_from_pmatrix(mean_order(boot_map, params[p]), pairs, alpha);
            letters = &made;
        }
        for (auto& row : means)
            for (const auto& l : *letters)
                if (l.Tratamento == row.Tratamento) row.params[p].letter = l.Letras;
    }
}

}  // namespace

const ParamMeanSe& MeanSeRow::of(std::string_view param) const {
    // The first bound covers a row not yet filled: it throws for any name instead of reading past
    // params.
    for (std::size_t p = 0; p < params.size() && p < boot_list().size(); ++p)
        if (boot_list()[p].desc.internal_name == param) return params[p];
    throw std::out_of_range("No parameter " + std::string(param) + " in the means table.");
}

const std::vector<std::string>& means_se_columns() {
    // Built once, on the first call; the returned reference stays valid for later callers.
    static const std::vector<std::string> cols = [] {
        std::vector<std::string> out{std::string(lifetable_core::kTreatmentColumn.internal_name)};
        for (const auto& p : boot_list()) {
            out.push_back(std::string(p.desc.internal_name) + "_mean");
            out.push_back(std::string(p.desc.internal_name) + "_se");
        }
        for (const auto& p : boot_list())
            out.push_back(std::string(p.desc.internal_name) + "_letter");
        return out;
    }();
    return cols;
}

const std::vector<std::string>& formatted_columns() {
    static const std::vector<std::string> cols = [] {
        std::vector<std::string> out{std::string(lifetable_core::kTreatmentColumn.external_name)};
        for (const auto& p : boot_list())
            out.push_back(std::string(p.desc.shown_symbol()) + " (\u00b1SE)");
        return out;
    }();
    return cols;
}

MeansTable summarize_boot(const BootMap& boot_map) {
    MeansTable out;
    for (const auto& [label, rep] : boot_map) {
        MeanSeRow row;
        row.Tratamento = label;
        for (const auto& p : boot_list()) {
            // The column pointer is dereferenced directly, so each name in boot_list() must be a
            // column of the replicates.
            const MeanSe m =
                mean_se(*rep.column(std::string(p.desc.internal_name)), p.desc.positive_only);
            row.params.push_back({m.mean, m.se, {}});
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<BootTables> build_means_se_tables(const std::optional<BootMap>& boot_map,
                                                double alpha) {
    if (!boot_map) return std::nullopt;
    return build_means_se_tables(*boot_map, alpha);
}

std::optional<BootTables> build_means_se_tables(const BootMap& boot_map, double alpha,
                                                unsigned threads, const KnownLetters& known) {
    BootTables tables{summarize_boot(boot_map), {}};
    // An empty map ends here, before any comparison is started.
    if (tables.means.empty()) return std::nullopt;
    add_letters(tables.means, boot_map, alpha, threads, known);
    for (const auto& row : tables.means) {
        std::vector<std::string> cells{row.Tratamento};
        for (const auto& p : row.params) cells.push_back(formatted_cell(p.mean, p.se, p.letter));
        tables.formatted.push_back(std::move(cells));
    }
    return tables;
}

}  // namespace stats_bootstrap
