// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the committed assets and examples, or a benchmark workbook of any size:
//   make_assets example  OUT.xlsx
//   make_assets awkward  OUT.xlsx
//   make_assets template OUT.xlsx
//   make_assets icon     OUT.png
//   make_assets workbook OUT.xlsx TREATMENTS INDIVIDUALS [SEED]
//   make_assets long-lived OUT.xlsx TREATMENTS DAYS
//   make_assets every-finding OUT.xlsx
//   make_assets predator OUT.xlsx
//   make_assets every-consumption-finding OUT.xlsx
#include <cairo.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "core/twosex_cohort.h"
#include "tools/example_data.h"

namespace {

// The stages of the example come from a generator of their own, so the individuals and eggs
// sheets stay the ones the example always had.
constexpr std::uint64_t kExampleStagesSeed = 4202;
// The predator example: its own experiment, stages and prey counts.
constexpr std::uint64_t kPredatorSeed = 2031, kPredatorStagesSeed = 2032,
                        kPredatorConsumptionSeed = 2033;

// A rounded tile with a falling survivorship curve and its markers.
void write_icon(const std::string& file) {
    const int size = 256;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const double r = 44, m = 8, w = size - 2 * m;
    cairo_new_sub_path(cr);
    cairo_arc(cr, m + w - r, m + r, r, -M_PI / 2, 0);
    cairo_arc(cr, m + w - r, m + w - r, r, 0, M_PI / 2);
    cairo_arc(cr, m + r, m + w - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, m + r, m + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.16, 0.45, 0.40);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.07, 0.27, 0.30);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);

    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, 6);
    cairo_move_to(cr, 48, 40);
    cairo_line_to(cr, 48, 208);
    cairo_line_to(cr, 216, 208);
    cairo_stroke(cr);

    const double xs[] = {52, 84, 116, 148, 180, 208};
    const double ys[] = {56, 62, 84, 130, 178, 200};
    cairo_set_source_rgb(cr, 1.0, 0.80, 0.25);
    cairo_set_line_width(cr, 12);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, xs[0], ys[0]);
    for (int i = 1; i < 6; ++i) cairo_line_to(cr, xs[i], ys[i]);
    cairo_stroke(cr);
    for (int i = 0; i < 6; ++i) {
        cairo_arc(cr, xs[i], ys[i], 11, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Labels that file systems and spreadsheet sheet names refuse, or that coincide once cut or
// compared without case: the export paths must cope with all of them.
void write_awkward(const std::string& file) {
    auto [ind, eggs] = example_data::make_experiment({9, 20, 7});
    const std::vector<std::string> labels{"A/B",
                                          "..",
                                          "CON",
                                          "25\u00b0C/70%RH",
                                          "a",
                                          "A",
                                          "overlay",
                                          "Neem extract 0.5% (field strain)",
                                          "Neem extract 0.5% (lab strain)"};
    const auto old = example_data::treatment_labels(9);
    auto relabel = [&](lifetable_core::Table& t) {
        for (auto& row : t.rows) {
            const auto& label = std::get<std::string>(row[0]);
            for (std::size_t i = 0; i < old.size(); ++i)
                if (label == old[i]) row[0] = labels[i];
        }
    };
    relabel(ind);
    relabel(eggs);
    example_data::write_input_workbook(file, ind, eggs);
}

// Treatments of two individuals each, a female living DAYS days in all (laying on her first
// adult days) and a short-lived male: the longest series a table may ask for.
void write_long_lived(const std::string& file, int treatments, double days) {
    using lifetable_core::CellValue;
    lifetable_core::Table ind{lifetable_core::individuals_columns(), {}};
    lifetable_core::Table eggs{lifetable_core::eggs_columns(), {}};
    const auto labels = example_data::treatment_labels(treatments);
    for (const auto& name : labels) {
        const CellValue label{name};
        ind.rows.push_back({label, CellValue{1.0}, CellValue{std::string("F")}, CellValue{20.0},
                            CellValue{days - 20}});
        ind.rows.push_back(
            {label, CellValue{2.0}, CellValue{std::string("M")}, CellValue{20.0}, CellValue{30.0}});
        for (int d = 1; d <= 3; ++d)
            eggs.rows.push_back({label, CellValue{1.0}, CellValue{double(d)}, CellValue{5.0}});
    }
    example_data::write_input_workbook(file, ind, eggs);
}

using lifetable_core::CellValue;
using lifetable_core::Table;

// The text a cell gets where the workbook is to hold a formula without a stored result, which
// no writer produces on request: write_every_finding puts the formula in afterwards.
constexpr const char* kFormulaMark = "=SUM(D2:D3)";

// Replaces every cell that shows kFormulaMark in the sheet part `part` of `file` by that
// formula with no result, as a program that does not compute formulas would save it.
void put_formulas_without_value(const std::string& file, const std::string& part) {
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), 0, &error);
    if (!zip) throw std::runtime_error("cannot open " + file);
    zip_stat_t stat;
    zip_file_t* in =
        zip_stat(zip, part.c_str(), 0, &stat) == 0 ? zip_fopen(zip, part.c_str(), 0) : nullptr;
    if (!in) throw std::runtime_error("no part " + part);
    std::string xml(stat.size, '\0');
    const auto got = zip_fread(in, xml.data(), stat.size);
    zip_fclose(in);
    if (got != static_cast<zip_int64_t>(stat.size)) throw std::runtime_error("cannot read " + part);
    // A text cell as the writer puts it, <c r="D12" t="inlineStr"><is><t>=SUM(..)</t></is></c>,
    // becomes <c r="D12"><f>SUM(..)</f></c>.
    const std::string text_open = "\" t=\"inlineStr\"><is><t>=", text_close = "</t></is></c>";
    std::string patched = xml;
    for (std::size_t at = patched.find(text_open); at != std::string::npos;
         at = patched.find(text_open, at)) {
        const std::size_t close = patched.find(text_close, at);
        const std::string formula =
            patched.substr(at + text_open.size(), close - at - text_open.size());
        patched.replace(at, close + text_close.size() - at, "\"><f>" + formula + "</f></c>");
    }
    if (patched == xml) throw std::runtime_error("no formula mark in " + part);
    zip_source_t* source = zip_source_buffer(zip, patched.data(), patched.size(), 0);
    if (!source || zip_file_add(zip, part.c_str(), source, ZIP_FL_OVERWRITE) < 0 ||
        zip_close(zip) != 0)
        throw std::runtime_error("cannot write " + file);
}

std::vector<CellValue> cells(std::initializer_list<CellValue> values) {
    return values;
}

// A workbook holding one case of every finding of the data check that a usable stages sheet
// allows (a sheet that lacks a column is ignored, with nothing else to find in it).
void write_every_finding(const std::string& file) {
    const CellValue none;
    const std::string F = "F", M = "M";
    Table ind{lifetable_core::individuals_columns(),
              {
                  cells({"A", 1.0, F, 10.0, 20.0}),              // lays the eggs below
                  cells({"A", 2.0, M, 10.0, 15.0}),              // a male
                  cells({"A", 3.0, "Fem", 10.0, 12.0}),          // sex_unrecognised
                  cells({"A", 4.0, none, 10.0, 8.0}),            // adult_sex_empty
                  cells({"A", 5.0, F, 6.0, none}),               // died before emerging
                  cells({"A", 1.0, M, 9.0, 10.0}),               // id_duplicate
                  cells({"A", 6.0, F, "abc", 10.0}),             // days_missing
                  cells({"A", 7.0, F, -2.0, 10.0}),              // days_negative
                  cells({"A", 8.0, F, 10.5, 10.0}),              // days_fractional
                  cells({"A", 9.0, M, 10.0, "x"}),               // days_missing
                  cells({"A", 10.0, F, 10.0, -3.0}),             // days_negative
                  cells({"A", 11.0, F, 10.0, 7.5}),              // days_fractional
                  cells({"B", 1.0, F, 10.0, 10.0}),              // stages add up
                  cells({"B", 2.0, M, 10.0, 10.0}),              // stages_sum_differs
                  cells({"B", 3.0, F, 10.0, 10.0}),              // stages_missing_individual
                  cells({"  ", "see notes", none, none, none}),  // treatment_empty, days_missing
              }};
    Table eggs{lifetable_core::eggs_columns(),
               {
                   cells({"A", 1.0, 1.0, 5.0}),           // counted
                   cells({"A", 1.0, 2.0, 2.5}),           // egg_count_fractional
                   cells({"C", 1.0, 1.0, 5.0}),           // egg_treatment_without_individuals
                   cells({"A", none, 1.0, 5.0}),          // egg_female_id_empty
                   cells({"A", 77.0, 1.0, 5.0}),          // egg_female_unknown
                   cells({"A", 2.0, 1.0, 5.0}),           // egg_of_male
                   cells({"A", 3.0, 1.0, 5.0}),           // egg_of_unsexed
                   cells({"A", 5.0, 1.0, 5.0}),           // egg_of_preadult_death
                   cells({"A", 1.0, 25.0, 5.0}),          // egg_day_outside
                   cells({"A", 1.0, 3.0, -1.0}),          // egg_count_negative
                   cells({"A", 1.0, 4.0, kFormulaMark}),  // formula_without_value
                   cells({"A", 88.0, 30.0, -2.5}),        // only egg_female_unknown
                   cells({"", 1.0, 1.0, 3.0}),            // treatment_empty, egg_female_unknown
               }};
    Table stages{{"Treatment", "ID", "Stage", "Days"},
                 {
                     cells({"B", 1.0, "Egg", 3.0}),   // 3 + 4 + 3 = 10 days
                     cells({"B", 1.0, "L1", 4.0}),    // of individual B 1
                     cells({"B", 1.0, "Pupa", 3.0}),  // of individual B 1
                     cells({"B", 2.0, "Egg", 3.0}),   // 3 + 4 + 4 = 11 days
                     cells({"B", 2.0, "L1", 4.0}),    // of individual B 2
                     cells({"B", 2.0, "Pupa", 4.0}),  // of individual B 2
                     cells({"B", 99.0, "Egg", 2.0}),  // stages_unknown_id
                 }};
    example_data::write_workbook(file, {{"individuals", ind}, {"eggs", eggs}, {"stages", stages}});
    put_formulas_without_value(file, "xl/worksheets/sheet2.xml");
}

// One case of every consumption finding of a usable consumption sheet (a sheet that lacks a
// column is ignored, with nothing else to find in it). Individual A 1 lives ages 0-6 (Egg 0-1,
// Larva 2-3, Female 4-6), A 2 ages 0-5 (Egg 0-1, Larva 2-3, Male 4-5); B has no counted row.
void write_every_consumption_finding(const std::string& file) {
    const CellValue none;
    Table ind{lifetable_core::individuals_columns(),
              {
                  cells({"A", 1.0, "F", 4.0, 3.0}),
                  cells({"A", 2.0, "M", 4.0, 2.0}),  // no row at age 3: consumption_days_missing
                  cells({"B", 1.0, "F", 3.0, 2.0}),  // consumption_treatment_missing
              }};
    Table eggs{lifetable_core::eggs_columns(), {cells({"A", 1.0, 2.0, 5.0})}};
    Table stages{{"Treatment", "ID", "Stage", "Days"},
                 {
                     cells({"A", 1.0, "Egg", 2.0}),
                     cells({"A", 1.0, "Larva", 2.0}),
                     cells({"A", 2.0, "Egg", 2.0}),
                     cells({"A", 2.0, "Larva", 2.0}),
                 }};
    Table eaten{lifetable_core::consumption_columns(),
                {
                    cells({"A", 1.0, 2.0, 3.0}),           // counted
                    cells({"A", 1.0, 3.0, 3.0}),           // counted
                    cells({"A", 1.0, 4.0, 5.0}),           // counted
                    cells({"A", 1.0, 5.0, 5.0}),           // counted
                    cells({"A", 1.0, 6.0, 5.0}),           // counted
                    cells({"Z", 1.0, 2.0, 1.0}),           // treatment_without_individuals
                    cells({"A", none, 2.0, 1.0}),          // id_empty
                    cells({"A", 9.0, 2.0, 1.0}),           // id_unknown
                    cells({"A", 1.0, "abc", 1.0}),         // age_missing
                    cells({"A", 1.0, 7.0, 1.0}),           // age_outside
                    cells({"A", 1.0, 2.0, 4.0}),           // duplicate
                    cells({"A", 2.0, 2.0, -1.0}),          // amount_negative
                    cells({"A", 2.0, 2.0, "n/a"}),         // amount_unreadable, counted as 0
                    cells({"A", 2.0, 4.5, 2.0}),           // age_fractional
                    cells({"A", 2.0, 5.0, kFormulaMark}),  // formula_without_value, counted as 0
                    cells({"  ", 1.0, 2.0, 1.0}),  // treatment_empty and without individuals
                }};
    example_data::write_workbook(
        file, {{"individuals", ind}, {"eggs", eggs}, {"stages", stages}, {"consumption", eaten}});
    put_formulas_without_value(file, "xl/worksheets/sheet4.xml");
}

int usage() {
    std::cerr << "usage: make_assets "
                 "example|predator|awkward|template|icon|every-finding|every-consumption-finding "
                 "OUT | workbook OUT TREATMENTS INDIVIDUALS [SEED] | long-lived OUT TREATMENTS "
                 "DAYS\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string what = argv[1], out = argv[2];
    try {
        if (what == "example") {
            auto [ind, eggs] = example_data::make_experiment({4, 40, 2024});
            const auto stages = example_data::make_stages(ind, kExampleStagesSeed);
            example_data::write_input_workbook(out, ind, eggs, &stages);
        } else if (what == "predator") {
            auto [ind, eggs] = example_data::make_experiment({3, 30, kPredatorSeed});
            const auto stages = example_data::make_stages(ind, kPredatorStagesSeed);
            const auto eaten =
                example_data::make_consumption(ind, &stages, kPredatorConsumptionSeed);
            example_data::write_input_workbook(out, ind, eggs, &stages, &eaten);
        } else if (what == "every-finding") {
            write_every_finding(out);
        } else if (what == "every-consumption-finding") {
            write_every_consumption_finding(out);
        } else if (what == "awkward") {
            write_awkward(out);
        } else if (what == "template") {
            example_data::write_template_workbook(out);
        } else if (what == "icon") {
            write_icon(out);
        } else if (what == "workbook" && argc >= 5) {
            example_data::ExperimentOptions opt;
            opt.treatments = std::atoi(argv[3]);
            opt.individuals = std::atoi(argv[4]);
            if (argc >= 6) opt.seed = std::strtoull(argv[5], nullptr, 10);
            auto [ind, eggs] = example_data::make_experiment(opt);
            example_data::write_input_workbook(out, ind, eggs);
        } else if (what == "long-lived" && argc >= 5) {
            write_long_lived(out, std::atoi(argv[3]), std::atof(argv[4]));
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "make_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
