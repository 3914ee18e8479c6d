// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Seeded generator of realistic rearing experiments: the example workbook, the benchmark
// workbooks and test inputs. The same options always give the same tables.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/table.h"

namespace example_data {

struct ExperimentOptions {
    int treatments = 4;
    int individuals = 40;  // per treatment
    std::uint64_t seed = 2024;
};

// Canonical individuals and eggs tables: one row per individual, one row per female and
// adult day with her egg count.
std::pair<lifetable_core::Table, lifetable_core::Table> make_experiment(
    const ExperimentOptions& opt);

// Treatment labels of the generator: named treatments first, then "T05", "T06", ...
std::vector<std::string> treatment_labels(int count);

// The pre-adult stages of every individual of `ind` (Egg, L1, L2, Pupa, at least a day each,
// adding up to its ImmatureDays), drawn from their own generator so that the other tables of
// an experiment stay as they are.
lifetable_core::Table make_stages(const lifetable_core::Table& ind, std::uint64_t seed);

// What a predator of `ind` ate on each day it fed (one row per individual and feeding day,
// whole prey counts): its larval stages and its adult life when `stages` (of make_stages) is
// given, else its pre-adult days after the first third and its adult life; eggs and pupae do
// not feed. Drawn from its own generator.
lifetable_core::Table make_consumption(const lifetable_core::Table& ind,
                                       const lifetable_core::Table* stages, std::uint64_t seed);

// Writes the two tables as an input workbook with the sheets "individuals" and "eggs", and
// "stages" and "consumption" when given.
void write_input_workbook(const std::filesystem::path& file, const lifetable_core::Table& ind,
                          const lifetable_core::Table& eggs,
                          const lifetable_core::Table* stages = nullptr,
                          const lifetable_core::Table* consumption = nullptr);

// Writes each table as a sheet of that name, in order: numbers as numbers, texts as texts,
// empty cells left out.
void write_workbook(const std::filesystem::path& file,
                    const std::vector<std::pair<std::string, lifetable_core::Table>>& sheets);

// The blank template: both sheets with their canonical headers, ready to fill.
void write_template_workbook(const std::filesystem::path& file);

}  // namespace example_data
