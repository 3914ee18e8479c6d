// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plots unit is the figure engine on Cairo and Pango: curve figures, layout, raster and
// vector outputs. It uses core, workbook, Cairo, Pango, libpng, libjpeg and libzip; no Qt.
// This header: what the window, the command line and the full export use of the engine.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/lifetable.h"

namespace plot_utils {

using lifetable_core::SeriesMap;
using ChartLabels = std::map<std::string, std::string>;

struct FigSize {
    double width = 8;
    double height = 6;
    bool operator==(const FigSize&) const = default;
};

class Figure;  // the figure model (plots/figure.h)
struct FigureDeleter {
    void operator()(Figure* f) const;
};
using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

// Curve figures. An empty `treatments` draws every treatment of `series_map` in its order;
// `labels` may be null (fallback texts).
FigurePtr fig_lx(const SeriesMap& series_map, const std::vector<std::string>& treatments = {},
                 bool overlay = true, const ChartLabels* labels = nullptr, FigSize fig_size = {});
FigurePtr fig_mx(const SeriesMap& series_map, const std::vector<std::string>& treatments = {},
                 bool overlay = true, const ChartLabels* labels = nullptr, FigSize fig_size = {});
FigurePtr fig_ex(const SeriesMap& series_map, const std::vector<std::string>& treatments = {},
                 bool overlay = true, const ChartLabels* labels = nullptr, FigSize fig_size = {});
// fig_lx for "lx", fig_mx for "mx", fig_ex for any other metric.
FigurePtr fig_metric(const std::string& metric, const SeriesMap& series_map,
                     const std::vector<std::string>& treatments, bool overlay,
                     const ChartLabels* labels, FigSize fig_size);

// The PDF report's summary page: a title over a table of texts on an A4 landscape area.
FigurePtr table_page(const std::string& title, const std::vector<std::string>& headers,
                     const std::vector<std::vector<std::string>>& cells);

// PNG in memory, cropped to content with a 0.1-inch margin, resolution in its pHYs chunk.
std::vector<std::uint8_t> render_png(const Figure& fig, double dpi);

// One image file, cropped: format "png", "jpg", "tiff" (LZW) or "eps". Replaces an existing file.
void save_figure(const Figure& fig, const std::filesystem::path& file, int dpi,
                 const std::string& format);

// Several files of one figure at one resolution, `files[i]` in `formats[i]`, from a single
// rendering: each file holds the bytes save_figure would write. The files are written in
// order once every encoding has succeeded, so a figure that cannot be drawn leaves none.
void save_figure_formats(const Figure& fig, const std::vector<std::filesystem::path>& files,
                         int dpi, const std::vector<std::string>& formats);

// Throws the error save_figure_formats would meet for the figure at `dpi` in `formats` (a
// size no output can take, an image or page too large for its format), without drawing or
// writing anything: a caller about to write many files checks them all before the first.
void check_figure_formats(const Figure& fig, int dpi, const std::vector<std::string>& formats);

// A multi-page PDF; every page takes its figure's cropped size. The file appears (replacing
// an older one) at close(); a document destroyed before leaves the older file untouched.
class PdfDocument {
  public:
    explicit PdfDocument(const std::filesystem::path& file);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    void add_page(const Figure& fig);
    void close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "chart_lx_overlay_600dpi.png" and its siblings.
std::string chart_file_name(const std::string& metric, bool overlay, int dpi,
                            const std::string& format);

// Width and height texts of the Charts tab to a figure size (8 x 6 on any bad field).
FigSize current_figsize(const std::string& width_text, const std::string& height_text);

}  // namespace plot_utils
