// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A report on A4 portrait pages: titles, paragraphs, tables and figures flow down the page, and
// a new page starts whenever the next block does not fit. A heading goes with the start of the
// block after it, a table that fits a page is not split, and a table's note stays under its last
// row. Text is set by Pango in the chart font and written as text, so the PDF can be searched
// and carries its fonts.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plots/figure.h"

namespace plot_utils {

// A table as journals print it: a rule above and below the header and one under the last row.
struct ReportTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    double font_size = 9;
    // Whether the font shrinks (down to 6.5 points) to fit the columns on the page; a table
    // that still does not fit wraps the text of its widest columns.
    bool shrink_to_fit = true;
    std::size_t left_columns = 1;  // the first ones are set flush left, the others centred
    std::string note;              // small text under the table
};

class ReportDocument {
  public:
    // `footer` is printed at the foot of every page, before the page number.
    ReportDocument(const std::filesystem::path& file, const std::string& title,
                   const std::string& footer);
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    void title(const std::string& text);
    // A section heading, set on the page where the next block begins (all of a paragraph or a
    // figure, a table's header and first row), so it never stays alone at the foot of a page.
    void heading(const std::string& text);
    void paragraph(const std::string& text, double size = 10);
    // A paragraph in Pango markup (<i>, <sub>, <sup>, ...; "&", "<" and ">" escaped), its lines
    // after the first indented by `hanging` points.
    void markup_paragraph(const std::string& markup, double size = 10, double hanging = 0);
    // Label-value lines ("Input file", "name.xlsx"), the labels in bold; a one-word value too
    // long for its line is set smaller (not below 7 points) rather than broken.
    void fields(const std::vector<std::pair<std::string, std::string>>& lines);
    void table(const ReportTable& table);
    // The figure as vectors, cropped, scaled down to at most `width_pt`, figure_width and the
    // page's height with its caption (in Pango markup) under it.
    void figure(const Figure& fig, double width_pt, const std::string& caption);
    // The scale figure() would draw `fig` at (1 at print size).
    double figure_scale(const Figure& fig, double width_pt, const std::string& caption) const;
    void new_page();

    // Completes the file. Throws lifetable_core::Error.
    void close();

    // The page and its text area, in points.
    static constexpr double page_width = 595.276;
    static constexpr double page_height = 841.89;
    static constexpr double margin = 56.69;  // 2 cm
    static constexpr double text_width = page_width - 2 * margin;
    // A figure may reach into the margins as far as a journal's double column (174 mm) needs.
    static constexpr double figure_width = page_width - 2 * 49.5;  // 175 mm

  private:
    double caption_height(const std::string& caption) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plot_utils
