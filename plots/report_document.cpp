// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/report_document.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <numeric>

#include "chart_style.h"
#include "core/error.h"
#include "core/utf8.h"
#include "font_lock.h"
#include "plots/byte_sink.h"
#include "plots/vector_output.h"

namespace plot_utils {
namespace {

// Lets a unique_ptr own the reference that pango_layout_new returns.
struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

constexpr double kBottom = ReportDocument::page_height - ReportDocument::margin;
constexpr double kFooterSize = 8;
constexpr double kMinTableFont = 6.5;
constexpr double kCellPadX = 4;
constexpr double kCellPadY = 2.5;
constexpr double kRuleWidth = 0.6;
constexpr double kHeadingGap = 4;

struct Font {
    double size = 10;
    bool bold = false;
};

}  // namespace

struct ReportDocument::Impl {
    Impl(const std::filesystem::path& file)
        : sink(file),
          stream{&sink, {}},
          surface(cairo_pdf_surface_create_for_stream(&CairoStream::write, &stream, page_width,
                                                      page_height)),
          cr(cairo_create(surface)),
          // The default font map of Pango is one per thread, so reports may be written on
          // several threads at once.
          context(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
        pango_cairo_context_set_resolution(context, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // Glyphs where the font puts them: rounded to whole points, a subscript can land far
        // enough from its letter for text extraction to split the symbol ("s xj").
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~Impl() {
        const detail::FontLock lock(detail::font_lock());
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    LayoutPtr layout(const std::string& text, Font font, double width = -1,
                     PangoAlignment align = PANGO_ALIGN_LEFT) const {
        LayoutPtr lay(pango_layout_new(context));
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, style::font_family);
        pango_font_description_set_weight(desc,
                                          font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
        pango_layout_set_font_description(lay.get(), desc);
        pango_font_description_free(desc);
        if (width > 0) {
            pango_layout_set_width(lay.get(), static_cast<int>(width * PANGO_SCALE));
            pango_layout_set_wrap(lay.get(), PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(lay.get(), align);
        const std::string valid = lifetable_core::valid_utf8(text);
        pango_layout_set_text(lay.get(), valid.c_str(), static_cast<int>(valid.size()));
        return lay;
    }

    // The logical box counts whole line heights, not ink, so even an empty text is one line high.
    static double height(PangoLayout* lay) {
        PangoRectangle logical;
        pango_layout_get_extents(lay, nullptr, &logical);
        return static_cast<double>(logical.height) / PANGO_SCALE;
    }
    static double width(PangoLayout* lay) {
        PangoRectangle logical;
        pango_layout_get_extents(lay, nullptr, &logical);
        return static_cast<double>(logical.width) / PANGO_SCALE;
    }

    // `top` is the top of the layout's box, not its baseline.
    void show(PangoLayout* lay, double x, double top) {
        cairo_move_to(cr, x, top);
        pango_cairo_show_layout(cr, lay);
    }

    void rule(double x0, double x1, double yy, double line_width = kRuleWidth) {
        cairo_set_line_width(cr, line_width);
        cairo_move_to(cr, x0, yy);
        cairo_line_to(cr, x1, yy);
        cairo_stroke(cr);
    }

    // Makes room for `needed` points below the current line, on a new page when this one
    // lacks it (a block taller than a page starts at the top of one). Headings waiting for
    // their block go with it: they are set here, above it, on the page it starts on.
    void room(double needed) {
        double headings = 0;
        for (const auto& h : pending) headings += h.before + h.height + kHeadingGap;
        if (y + headings + needed > kBottom && y > margin) new_page();
        for (auto& h : pending) {
            if (y > margin) y += h.before;
            show(h.layout.get(), margin, y);
            y += h.height + kHeadingGap;
        }
        pending.clear();
    }

    static double full_page() { return kBottom - margin; }

    // Ends the current page without touching `y`, which new_page() resets. The count rises first,
    // so the first page is printed as 1, and the footer is centred in the bottom margin.
    void finish_page() {
        ++page;
        const std::string text = footer + " · page " + std::to_string(page);
        LayoutPtr lay = layout(text, {kFooterSize, false}, text_width, PANGO_ALIGN_CENTER);
        show(lay.get(), margin, page_height - margin / 2 - height(lay.get()) / 2);
        cairo_show_page(cr);
    }

    void new_page() {
        finish_page();
        y = margin;
        cairo_set_source_rgb(cr, 0, 0, 0);
    }

    void check() const { check_cairo(surface, stream); }
    // Sets a paragraph at the current line.
    void flow(PangoLayout* lay, double size);

    FileSink sink;
    CairoStream stream;
    cairo_surface_t* surface;
    cairo_t* cr;
    PangoContext* context;
    std::string footer;
    struct Heading {
        LayoutPtr layout;
        double height = 0;
        double before = 0;
    };
    std::vector<Heading> pending;  // headings set with the next block
    // Equal to `margin` only while the page is still empty; room() and heading() rely on this.
    double y = margin;
    // Pages already finished; the one being filled is not counted yet.
    int page = 0;
    bool closed = false;
};

ReportDocument::ReportDocument(const std::filesystem::path& file, const std::string& title,
                               const std::string& footer)
    : impl_(std::make_unique<Impl>(file)) {
    const detail::FontLock lock(detail::font_lock());
    impl_->check();
    impl_->footer = footer;
    // Without a creation date the same report gives the same file whenever it is written.
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATOR, footer.c_str());
    cairo_set_source_rgb(impl_->cr, 0, 0, 0);
}

ReportDocument::~ReportDocument() {
    const detail::FontLock lock(detail::font_lock());
    if (impl_ && !impl_->closed) {
        try {
            close();
        } catch (const lifetable_core::Error&) {
            // A destructor cannot report; callers that care call close() themselves.
        }
    }
}

void ReportDocument::title(const std::string& text) {
    const detail::FontLock lock(detail::font_lock());
    LayoutPtr lay = impl_->layout(text, {18, true}, text_width);
    const double h = Impl::height(lay.get());
    impl_->room(h);
    impl_->show(lay.get(), margin, impl_->y);
    impl_->y += h + 10;
}

void ReportDocument::heading(const std::string& text) {
    const detail::FontLock lock(detail::font_lock());
    LayoutPtr lay = impl_->layout(text, {12, true}, text_width);
    const double h = Impl::height(lay.get());
    // Set with the start of the next block, so that it never stays alone at a page's foot.
    impl_->pending.push_back({std::move(lay), h, 10});
}

void ReportDocument::paragraph(const std::string& text, double size) {
    const detail::FontLock lock(detail::font_lock());
    LayoutPtr lay = impl_->layout(text, {size, false}, text_width);
    impl_->flow(lay.get(), size);
}

void ReportDocument::markup_paragraph(const std::string& markup, double size, double hanging) {
    const detail::FontLock lock(detail::font_lock());
    LayoutPtr lay = impl_->layout("", {size, false}, text_width);
    pango_layout_set_markup(lay.get(), markup.c_str(), static_cast<int>(markup.size()));
    // A negative indent hangs: the first line keeps the full width, the others are indented.
    pango_layout_set_indent(lay.get(), static_cast<int>(-hanging * PANGO_SCALE));
    impl_->flow(lay.get(), size);
}

void ReportDocument::Impl::flow(PangoLayout* lay, double size) {
    // The spacing must be set before the height is measured. At size 10 it puts 2.5 points between
    // lines, and 6 follow the paragraph.
    pango_layout_set_spacing(lay, static_cast<int>(size * 0.25 * PANGO_SCALE));
    const double h = height(lay);
    room(h);
    show(lay, margin, y);
    y += h + size * 0.6;
}

void ReportDocument::fields(const std::vector<std::pair<std::string, std::string>>& lines) {
    const detail::FontLock lock(detail::font_lock());
    const Font label_font{10, true};
    double label_width = 0;
    for (const auto& [label, value] : lines)
        label_width = std::max(label_width, Impl::width(impl_->layout(label, label_font).get()));
    label_width += 10;
    const double value_width = text_width - label_width;
    for (const auto& [label, value] : lines) {
        LayoutPtr left = impl_->layout(label, label_font);
        // A value of one word (a checksum, a file name) is set smaller rather than broken, so
        // that it reads and copies whole; down to 7 points, past which it wraps.
        double size = 10;
        if (value.find(' ') == std::string::npos) {
            const double natural = Impl::width(impl_->layout(value, {size, false}).get());
            if (natural > value_width) size = std::max(7.0, size * value_width / natural * 0.995);
        }
        LayoutPtr right = impl_->layout(value, {size, false}, value_width);
        const double h = std::max(Impl::height(left.get()), Impl::height(right.get()));
        impl_->room(h);
        impl_->show(left.get(), margin, impl_->y);
        impl_->show(right.get(), margin + label_width, impl_->y);
        impl_->y += h + 2;
    }
    impl_->y += 6;
}

void ReportDocument::table(const ReportTable& table) {
    const detail::FontLock lock(detail::font_lock());
    const std::size_t cols = table.headers.size();
    if (cols == 0) return;
    // Natural column widths at a font size; the size shrinks until the table fits the page.
    auto natural = [&](double size) {
        std::vector<double> w(cols, 0);
        for (std::size_t c = 0; c < cols; ++c) {
            w[c] = Impl::width(impl_->layout(table.headers[c], {size, true}).get());
            for (const auto& row : table.rows)
                if (c < row.size())
                    w[c] = std::max(w[c], Impl::width(impl_->layout(row[c], {size, false}).get()));
            w[c] += 2 * kCellPadX;
        }
        return w;
    };
    double size = table.font_size;
    std::vector<double> widths = natural(size);
    double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    // Text widths scale with the size, the cell padding does not.
    const double padding = 2 * kCellPadX * static_cast<double>(cols);
    for (int round = 0;
         table.shrink_to_fit && round < 4 && total > text_width && size > kMinTableFont; ++round) {
        size = std::max(kMinTableFont, size * (text_width - padding) / (total - padding) * 0.995);
        widths = natural(size);
        total = std::accumulate(widths.begin(), widths.end(), 0.0);
    }
    // Still too wide: the columns are capped at the one width that makes them fit, so the
    // narrow ones keep theirs and only the widest wrap their text.
    if (total > text_width) {
        std::vector<double> sorted = widths;
        std::sort(sorted.begin(), sorted.end());
        double below = 0;  // the columns narrower than the cap
        double cap = text_width / static_cast<double>(cols);
        for (std::size_t i = 0; i < cols; ++i) {
            const double candidate = (text_width - below) / static_cast<double>(cols - i);
            if (sorted[i] >= candidate) {
                cap = candidate;
                break;
            }
            below += sorted[i];
        }
        for (double& w : widths) w = std::min(w, cap);
    }
    total = std::min(total, text_width);
    const double x0 = margin + (text_width - total) / 2;

    auto draw_row = [&](const std::vector<std::string>& cells, bool bold, bool measure_only) {
        double h = 0;
        std::vector<LayoutPtr> lays;
        for (std::size_t c = 0; c < cols; ++c) {
            const std::string& text = c < cells.size() ? cells[c] : std::string();
            lays.push_back(
                impl_->layout(text, {size, bold}, widths[c] - 2 * kCellPadX,
                              c < table.left_columns ? PANGO_ALIGN_LEFT : PANGO_ALIGN_CENTER));
            h = std::max(h, Impl::height(lays.back().get()));
        }
        h += 2 * kCellPadY;
        if (measure_only) return h;
        double x = x0;
        for (std::size_t c = 0; c < cols; ++c) {
            // Headers of fewer lines sit on the rule under them, body cells hang from the top.
            const double drop = bold ? h - 2 * kCellPadY - Impl::height(lays[c].get()) : 0;
            impl_->show(lays[c].get(), x + kCellPadX, impl_->y + kCellPadY + drop);
            x += widths[c];
        }
        return h;
    };
    auto draw_header = [&] {
        impl_->rule(x0, x0 + total, impl_->y, 1.0);
        impl_->y += draw_row(table.headers, true, false);
        impl_->rule(x0, x0 + total, impl_->y);
    };

    const double header_h = draw_row(table.headers, true, true);
    std::vector<double> row_h;
    for (const auto& row : table.rows) row_h.push_back(draw_row(row, false, true));
    LayoutPtr note;
    double note_h = 0;
    if (!table.note.empty()) {
        note = impl_->layout(table.note, {std::min(size, 8.0), false}, total);
        note_h = Impl::height(note.get());
    }
    // The closing rule and the note stay with the last row.
    const double tail_h = 4 + note_h;
    const double whole = header_h + std::accumulate(row_h.begin(), row_h.end(), 0.0) + tail_h;
    // A table that fits a page is not split: it starts on the next one when this one lacks the
    // room. A longer one starts here with at least its header and first row.
    const double first_h = row_h.empty() ? 0 : row_h.front();
    impl_->room(whole <= Impl::full_page() ? whole
                                           : header_h + first_h + (row_h.size() == 1 ? tail_h : 0));
    draw_header();
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const double h = row_h[r] + (r + 1 == table.rows.size() ? tail_h : 0);
        if (impl_->y + h > kBottom && r > 0) {
            impl_->rule(x0, x0 + total, impl_->y, 1.0);
            impl_->new_page();
            draw_header();
        }
        draw_row(table.rows[r], false, false);
        impl_->y += row_h[r];
    }
    impl_->rule(x0, x0 + total, impl_->y, 1.0);
    impl_->y += 4;
    if (note) {
        impl_->show(note.get(), x0, impl_->y);
        impl_->y += note_h;
    }
    impl_->y += 10;
}

double ReportDocument::figure_scale(const Figure& fig, double width_pt,
                                    const std::string& caption) const {
    const detail::FontLock lock(detail::font_lock());
    const VectorPage page = vector_page(fig);
    const double cap_h = caption_height(caption);
    return std::min({1.0, width_pt / page.width, figure_width / page.width,
                     (Impl::full_page() - cap_h) / page.height});
}

double ReportDocument::caption_height(const std::string& caption) const {
    const detail::FontLock lock(detail::font_lock());
    if (caption.empty()) return 0;
    LayoutPtr cap = impl_->layout("", {9, false}, text_width);
    pango_layout_set_markup(cap.get(), caption.c_str(), static_cast<int>(caption.size()));
    return Impl::height(cap.get()) + 4;
}

void ReportDocument::figure(const Figure& fig, double width_pt, const std::string& caption) {
    const detail::FontLock lock(detail::font_lock());
    const VectorPage page = vector_page(fig);
    const double scale = figure_scale(fig, width_pt, caption);
    const double w = page.width * scale;
    const double h = page.height * scale;
    LayoutPtr cap = impl_->layout("", {9, false}, text_width);
    pango_layout_set_markup(cap.get(), caption.c_str(), static_cast<int>(caption.size()));
    const double cap_h = caption_height(caption);
    impl_->room(h + cap_h);
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_translate(cr, margin + (text_width - w) / 2, impl_->y);
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, page.width, page.height);
    cairo_clip(cr);
    draw_vector_page(cr, fig, page);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    impl_->y += h + 4;
    if (!caption.empty()) {
        impl_->show(cap.get(), margin, impl_->y);
        impl_->y += cap_h;
    }
    impl_->y += 8;
}

void ReportDocument::new_page() {
    const detail::FontLock lock(detail::font_lock());
    impl_->room(0);
    impl_->new_page();
}

void ReportDocument::close() {
    const detail::FontLock lock(detail::font_lock());
    if (impl_->closed) return;
    impl_->closed = true;
    impl_->room(0);  // a heading with nothing under it still shows
    impl_->finish_page();
    cairo_surface_finish(impl_->surface);
    impl_->check();
    impl_->sink.close();
}

}  // namespace plot_utils
