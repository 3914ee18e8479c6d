// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stats unit summarises bootstrap replicates; it uses core and the standard library.
// This header: means ± SE per parameter and their formatted table.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/bootstrap.h"
#include "stats/compare.h"

namespace stats_bootstrap {

// Mean, standard error and letter group of one parameter's replicates in one treatment.
struct ParamMeanSe {
    double mean = 0;
    double se = 0;
    std::string letter;
};

// One treatment of the means table: an entry per parameter of lifetable_core::boot_params(),
// in its order.
struct MeanSeRow {
    std::string Tratamento;
    std::vector<ParamMeanSe> params;

    // The entry of a parameter by its internal name; throws std::out_of_range for another name.
    const ParamMeanSe& of(std::string_view param) const;
};
using MeansTable = std::vector<MeanSeRow>;

// The column names of the means table: "Tratamento", then "<p>_mean", "<p>_se" of every
// parameter, then "<p>_letter" of every parameter.
const std::vector<std::string>& means_se_columns();

// Header of the formatted table: "Treatment", then "<symbol> (±SE)" of every parameter
// ("R0 (±SE)", ..., "λ (±SE)", "DT (±SE)").
const std::vector<std::string>& formatted_columns();

// The label and one text per parameter in every row.
using FormattedTable = std::vector<std::vector<std::string>>;

// Mean and standard error of every parameter per treatment (letters left empty).
MeansTable summarize_boot(const BootMap& boot_map);

struct BootTables {
    MeansTable means;
    FormattedTable formatted;
};

// Means ± SE with letter groups and the formatted table; nothing when there is no map or
// the map has no treatments.
std::optional<BootTables> build_means_se_tables(const std::optional<BootMap>& boot_map,
                                                double alpha);
// Letters of some parameters made beforehand, by cld_from_pmatrix of their pairs at the same
// alpha (empty when they have no pairs): the tables take them as they are.
using KnownLetters = std::vector<std::pair<std::string, LetterTable>>;

// The same for a map at hand, which it reads in place (no copy of the replicates); the pairs
// behind the letters not known are compared on up to `threads` threads (0: every core).
std::optional<BootTables> build_means_se_tables(const BootMap& boot_map, double alpha,
                                                unsigned threads = 1,
                                                const KnownLetters& known = {});

}  // namespace stats_bootstrap
