// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core unit is the life-table engine: tables of cells, column standardisation, life
// tables and number texts. It uses only the C++ standard library.
// This header: standardised columns, one treatment's life table and the analysis by treatment.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/params.h"
#include "core/table.h"

namespace lifetable_core {

// The parameters of one treatment's life table; `classic_params()` describes them.
struct LifeTableParams {
    double R0 = 0;
    double T = 0;
    double rm = 0;
    double lambda = 1;
    double DT = 0;
    double e0 = 0;
    double vida_media = 0;
    std::int64_t n_individuos = 0;
};

// A row of the summary table: a treatment's label and its parameters.
struct SummaryRow : LifeTableParams {
    std::string Tratamento;
};

// Every parameter of the summary table, in table order.
ParamList<LifeTableParams> classic_params();
// The parameters the bootstrap resamples and compares, in their order: R0, T, rm, lambda, DT.
ParamList<LifeTableParams> boot_params();

// Internal column names, in table order, and their external forms in the window and workbooks.
const std::vector<std::string>& summary_columns();
const std::vector<std::string>& summary_external_columns();

struct Series {
    std::vector<std::int64_t> age;
    std::vector<double> lx;
    std::vector<double> mx;
    std::vector<double> ex;
};

// Treatment label to value, kept sorted in treatment order (code-point order of the label).
template <class V>
using TreatmentMap = std::vector<std::pair<std::string, V>>;
using SeriesMap = TreatmentMap<Series>;

struct Analysis {
    std::vector<SummaryRow> summary;
    SeriesMap series_map;
};

// Renames Portuguese columns to canonical ones, checks the column sets and turns every
// Treatment value into its text form. Returns new tables; the inputs are not changed.
std::pair<Table, Table> standardize_columns(const Table& df_ind, const Table& df_eggs);

// The rows of one treatment in standardized tables, each list in table order.
struct TreatmentRows {
    std::string label;
    std::vector<std::size_t> individuals;
    std::vector<std::size_t> eggs;
};

// The treatments of standardized tables (those of the individuals, in treatment order) with
// their rows. Egg rows whose label no individual carries belong to none.
std::vector<TreatmentRows> rows_by_treatment(const Table& ind, const Table& eggs);

// Every treatment's series runs from day 0 to its longest lifespan: one age-day per entry.
// Their sum over all treatments is bounded, which keeps the series of any accepted table
// (and the charts, sheets and texts made from them) within a few tens of megabytes.
inline constexpr std::int64_t kMaxSeriesAgeDays = 500'000;

// The life table and population parameters of every treatment, in treatment order.
// Throws Error when the treatments' series together would exceed kMaxSeriesAgeDays.
Analysis analyze_by_treatment(const Table& df_ind, const Table& df_eggs);

// ---- Typed records: what one treatment's life table is computed from. ----

// One individual: its lifespan (truncated immature + truncated adult days), its immature
// days as read (missing as 0, untruncated: they enter the mean behind avg_imm) and its sex.
struct IndividualObs {
    std::int64_t lifespan = 0;
    double immature = 0;
    bool female = false;
};

// One egg row: the truncated adult day (missing as 0) and the egg count (NaN when missing).
struct EggObs {
    std::int64_t adult_day = 0;
    double eggs = 0;
};

IndividualObs make_individual(const CellValue& sex, const CellValue& immature_days,
                              const CellValue& adult_days);
EggObs make_egg(const CellValue& adult_day, const CellValue& eggs);

// Reusable buffers, so that repeated life tables (the bootstrap) allocate nothing once warm.
struct LifeTableScratch {
    std::vector<double> lx;
    std::vector<double> mx;
    std::vector<double> ex;
    std::vector<double> egg_sum;
    std::vector<std::int64_t> deaths;
    std::vector<double> lxmx;
    std::vector<double> lxmx_age;
};

// The life table of one treatment from its individuals and egg rows, in table order.
// When `series` is given it receives age, lx, mx and ex.
LifeTableParams lifetable_params(std::span<const IndividualObs> ind, std::span<const EggObs> eggs,
                                 LifeTableScratch& scratch, Series* series = nullptr);

// The row and curves of one treatment from its standardized individuals and egg rows.
std::pair<SummaryRow, Series> lifetable_for_treatment(const Table& ind, const Table& eggs);

}  // namespace lifetable_core
