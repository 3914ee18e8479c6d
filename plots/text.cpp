// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/text.h"

#include <algorithm>
#include <cmath>

#include "chart_style.h"
#include "core/utf8.h"
#include "font_lock.h"

namespace plot_utils {
namespace {

// Builds Pango markup for symbols with subscripts, and turns plain or marked-up text into layouts
// that are measured or drawn on a cairo context. TextEngine keeps one Pango context, made from the
// font map of the thread that constructs it; measuring, glyph checking and drawing each build a
// fresh layout from it and release it before returning. They hold the font lock throughout, and
// the deleter takes it again on release, so one thread must be able to hold that lock twice.
struct GObjectUnref {
    // Locks for itself because a thread's font map is released when the thread ends, outside the
    // methods that hold the lock.
    void operator()(void* p) const {
        const detail::FontLock lock(detail::font_lock());
        g_object_unref(p);
    }
};

// Pango font maps are not safe to share between threads; each thread keeps its own for
// its whole life.
PangoFontMap* thread_font_map() {
    thread_local std::unique_ptr<PangoFontMap, GObjectUnref> map(pango_cairo_font_map_new());
    return map.get();
}

using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

}  // namespace

std::string subscript_markup(const std::string& subscript, double text_pt) {
    constexpr double least_pt = 6;
    // Rounded up so the result never falls under 6 points: 12 pt text gives 70 %, 7 pt gives 86 %
    // (6.02 pt). A size of zero or less takes 70 without dividing.
    const int percent =
        text_pt > 0 ? static_cast<int>(std::ceil(std::max(70.0, 100 * least_pt / text_pt))) : 70;
    // In Pango units, 1024 to the point: 10 pt text drops by 2048.
    const long drop = std::lround(0.2 * std::max(text_pt, 0.0) * PANGO_SCALE);
    return "<span size=\"" + std::to_string(percent) + "%\" rise=\"-" + std::to_string(drop) +
           "\">" + subscript + "</span>";
}

std::string symbol_markup(const std::string& letter, const std::string& subscript, double text_pt) {
    // Drawn a fiftieth of the size closer, as a subscript hangs under the italic's overhang;
    // that also keeps the gap below what text extraction reads as a space between words.
    const long closer = std::lround(0.02 * std::max(text_pt, 0.0) * PANGO_SCALE);
    // The spacing covers the letter alone, and the subscript follows the closed italic tag, so it
    // stays upright.
    return "<i><span letter_spacing=\"-" + std::to_string(closer) + "\">" + letter + "</span></i>" +
           subscript_markup(subscript, text_pt);
}

TextEngine::TextEngine() {
    const detail::FontLock lock(detail::font_lock());
    context_ = pango_font_map_create_context(thread_font_map());
    // 72 dpi makes one point one user unit; without hinting, the layout is the same at
    // every output resolution.
    pango_cairo_context_set_resolution(context_, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    // Rounding to whole points could swallow a shift as small as symbol_markup's 0.2 points at 10
    // pt.
    pango_context_set_round_glyph_positions(context_, FALSE);
}

TextEngine::~TextEngine() {
    const detail::FontLock lock(detail::font_lock());
    g_object_unref(context_);
}

// Takes no lock, so callers must hold it; they also own the returned layout and wrap it in
// LayoutPtr.
PangoLayout* TextEngine::layout(const std::string& text, TextStyle style) const {
    PangoLayout* lay = pango_layout_new(context_);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, style::font_family);
    pango_font_description_set_weight(desc, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, style.size * PANGO_SCALE);
    pango_layout_set_font_description(lay, desc);
    pango_font_description_free(desc);
    // Pango drops a text that is not UTF-8: a byte from a file name shows as U+FFFD instead.
    const std::string valid = lifetable_core::valid_utf8(text);
    // Markup that does not parse leaves the layout without text, so literal "&" and "<" must
    // arrive escaped.
    if (style.markup)
        pango_layout_set_markup(lay, valid.c_str(), static_cast<int>(valid.size()));
    else
        pango_layout_set_text(lay, valid.c_str(), static_cast<int>(valid.size()));
    return lay;
}

TextExtent TextEngine::measure(const std::string& text, TextStyle style) const {
    const detail::FontLock lock(detail::font_lock());
    LayoutPtr lay(layout(text, style));
    PangoRectangle logical;
    pango_layout_get_extents(lay.get(), nullptr, &logical);
    // For text of several lines the baseline is that of the first.
    return {static_cast<double>(logical.width) / PANGO_SCALE,
            static_cast<double>(logical.height) / PANGO_SCALE,
            static_cast<double>(pango_layout_get_baseline(lay.get())) / PANGO_SCALE};
}

int TextEngine::unknown_glyphs(const std::string& text, TextStyle style) const {
    const detail::FontLock lock(detail::font_lock());
    LayoutPtr lay(layout(text, style));
    return pango_layout_get_unknown_glyphs_count(lay.get());
}

void TextEngine::draw(cairo_t* cr, const std::string& text, TextStyle style, double x, double y,
                      HAlign h, VAlign v, bool rotated) const {
    const detail::FontLock lock(detail::font_lock());
    LayoutPtr lay(layout(text, style));
    PangoRectangle logical;
    pango_layout_get_extents(lay.get(), nullptr, &logical);
    const double w = static_cast<double>(logical.width) / PANGO_SCALE;
    const double ht = static_cast<double>(logical.height) / PANGO_SCALE;
    const double base = static_cast<double>(pango_layout_get_baseline(lay.get())) / PANGO_SCALE;
    // Offsets from the anchor to the box's top left corner, where Pango starts drawing: a box 40
    // wide gets 0, -20 or -40.
    const double dx = h == HAlign::left ? 0 : h == HAlign::center ? -w / 2 : -w;
    const double dy = v == VAlign::top        ? 0
                      : v == VAlign::center   ? -ht / 2
                      : v == VAlign::baseline ? -base
                                              : -ht;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Turning after the move to the anchor and before the offsets keeps dx and dy in the text's
    // own frame. Cairo's y axis points down, so a negative angle turns counter-clockwise.
    if (rotated) cairo_rotate(cr, -M_PI / 2);
    cairo_move_to(cr, dx, dy);
    pango_cairo_show_layout(cr, lay.get());
    cairo_restore(cr);
}

}  // namespace plot_utils
