#include "stats/summary.h"

#include <cmath>

#include "core/number_format.h"
#include "stats/compare.h"

namespace stats_bootstrap {
namespace {

struct MeanSe {
    double mean;
    double se;
};

// Mean and sample standard deviation of the finite values (for DT: of the positive ones).
MeanSe mean_se(const std::vector<double>& values, bool positive_only) {
    double sum = 0;
    std::size_t count = 0;
    for (double x : values) {
        if (!std::isfinite(x) || (positive_only && !(x > 0))) continue;
        sum += x;
        ++count;
    }
    const double nan = std::nan("");
    if (count == 0) return {nan, nan};
    const double mean = sum / static_cast<double>(count);
    if (count < 2) return {mean, nan};
    double squares = 0;
    for (double x : values) {
        if (!std::isfinite(x) || (positive_only && !(x > 0))) continue;
        squares += (x - mean) * (x - mean);
    }
    return {mean, std::sqrt(squares / static_cast<double>(count - 1))};
}

// The mean, standard error and letter fields of one parameter in a row.
struct Fields {
    double MeanSeRow::*mean;
    double MeanSeRow::*se;
    std::string MeanSeRow::*letter;
};

constexpr std::array<Fields, 5> kFields{{
    {&MeanSeRow::R0_mean, &MeanSeRow::R0_se, &MeanSeRow::R0_letter},
    {&MeanSeRow::T_mean, &MeanSeRow::T_se, &MeanSeRow::T_letter},
    {&MeanSeRow::rm_mean, &MeanSeRow::rm_se, &MeanSeRow::rm_letter},
    {&MeanSeRow::lambda_mean, &MeanSeRow::lambda_se, &MeanSeRow::lambda_letter},
    {&MeanSeRow::DT_mean, &MeanSeRow::DT_se, &MeanSeRow::DT_letter},
}};

std::string formatted_cell(double mean, double se, const std::string& letters) {
    if (std::isnan(mean) || std::isnan(se)) return "\u2013";
    std::string cell = lifetable_core::format_g3(mean) + " \u00b1 " + lifetable_core::format_g3(se);
    if (!letters.empty()) cell += " " + letters;
    return cell;
}

void add_letters(MeansTable& means, const BootMap& boot_cache, double alpha) {
    for (std::size_t p = 0; p < kParams.size(); ++p) {
        const PairwiseTable pairs = pairwise_compare(boot_cache, kParams[p]);
        if (pairs.empty()) continue;
        const LetterTable letters =
            cld_from_pmatrix(mean_order(boot_cache, kParams[p]), pairs, alpha);
        for (auto& row : means)
            for (const auto& l : letters)
                if (l.Tratamento == row.Tratamento) row.*kFields[p].letter = l.Letras;
    }
}

}  // namespace

const std::vector<std::string>& means_se_columns() {
    static const std::vector<std::string> cols{
        "Tratamento", "R0_mean",     "R0_se",         "T_mean",   "T_se",  "rm_mean",
        "rm_se",      "lambda_mean", "lambda_se",     "DT_mean",  "DT_se", "R0_letter",
        "T_letter",   "rm_letter",   "lambda_letter", "DT_letter"};
    return cols;
}

const std::vector<std::string>& formatted_columns() {
    static const std::vector<std::string> cols{"Treatment",         "R0 (\u00b1SE)",
                                               "T (\u00b1SE)",      "rm (\u00b1SE)",
                                               "\u03bb (\u00b1SE)", "DT (\u00b1SE)"};
    return cols;
}

MeansTable summarize_boot(const BootMap& boot_cache) {
    MeansTable out;
    for (const auto& [label, rep] : boot_cache) {
        MeanSeRow row;
        row.Tratamento = label;
        for (std::size_t p = 0; p < kParams.size(); ++p) {
            const bool is_dt = p + 1 == kParams.size();
            const MeanSe m = mean_se(*rep.column(kParams[p]), is_dt);
            row.*kFields[p].mean = m.mean;
            row.*kFields[p].se = m.se;
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<BootTables> build_means_se_tables(const std::optional<BootMap>& boot_cache,
                                                double alpha) {
    if (!boot_cache) return std::nullopt;
    return build_means_se_tables(*boot_cache, alpha);
}

std::optional<BootTables> build_means_se_tables(const BootMap& boot_cache, double alpha) {
    BootTables tables{summarize_boot(boot_cache), {}};
    if (tables.means.empty()) return std::nullopt;
    add_letters(tables.means, boot_cache, alpha);
    for (const auto& row : tables.means) {
        std::vector<std::string> cells{row.Tratamento};
        for (const auto& f : kFields)
            cells.push_back(formatted_cell(row.*f.mean, row.*f.se, row.*f.letter));
        tables.formatted.push_back(std::move(cells));
    }
    return tables;
}

}  // namespace stats_bootstrap
