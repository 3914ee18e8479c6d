// Writes the committed assets and examples, or a benchmark workbook of any size:
//   make_assets example  OUT.xlsx
//   make_assets awkward  OUT.xlsx
//   make_assets template OUT.xlsx
//   make_assets icon     OUT.png
//   make_assets workbook OUT.xlsx TREATMENTS INDIVIDUALS [SEED]
//   make_assets long-lived OUT.xlsx TREATMENTS DAYS
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/example_data.h"

namespace {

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

int usage() {
    std::cerr << "usage: make_assets example|awkward|template|icon OUT | workbook OUT TREATMENTS "
                 "INDIVIDUALS [SEED] | long-lived OUT TREATMENTS DAYS\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string what = argv[1], out = argv[2];
    try {
        if (what == "example") {
            auto [ind, eggs] = example_data::make_experiment({4, 40, 2024});
            example_data::write_input_workbook(out, ind, eggs);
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
