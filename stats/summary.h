#pragma once
// The stats unit summarises bootstrap replicates; it uses core and the standard library.
// This header: means ± SE per parameter and their formatted table.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stats/bootstrap.h"

namespace stats_bootstrap {

struct MeanSeRow {
    std::string Tratamento;
    double R0_mean = 0, R0_se = 0;
    double T_mean = 0, T_se = 0;
    double rm_mean = 0, rm_se = 0;
    double lambda_mean = 0, lambda_se = 0;
    double DT_mean = 0, DT_se = 0;
    std::string R0_letter, T_letter, rm_letter, lambda_letter, DT_letter;
};
using MeansTable = std::vector<MeanSeRow>;

// The 16 column names of the means table ("Tratamento", "R0_mean", "R0_se", ...,
// "DT_se", "R0_letter", ..., "DT_letter").
const std::vector<std::string>& means_se_columns();

// Header of the formatted table: "Treatment", "R0 (±SE)", "T (±SE)", "rm (±SE)",
// "λ (±SE)", "DT (±SE)".
const std::vector<std::string>& formatted_columns();

// Six texts per row.
using FormattedTable = std::vector<std::vector<std::string>>;

// Mean and standard error of every parameter per treatment (letters left empty).
MeansTable summarize_boot(const BootMap& boot_cache);

struct BootTables {
    MeansTable means;
    FormattedTable formatted;
};

// Means ± SE with letter groups and the formatted table; nothing when there is no map or
// the map has no treatments.
std::optional<BootTables> build_means_se_tables(const std::optional<BootMap>& boot_cache,
                                                double alpha);
// The same for a map at hand, which it reads in place (no copy of the replicates).
std::optional<BootTables> build_means_se_tables(const BootMap& boot_cache, double alpha);

}  // namespace stats_bootstrap
