// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text through Pango in DejaVu Sans, measured and drawn in points. One font map per thread,
// so figures can be drawn on several threads at once.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>

namespace plot_utils {

struct TextExtent {
    double width = 0;  // logical box, unrotated
    double height = 0;
    double baseline = 0;  // from the top of the logical box
};

struct TextStyle {
    double size = 12;
    bool bold = false;
    bool markup = false;  // the text is Pango markup (italics, subscripts); else plain
};

// A symbol as journals print it, in Pango markup: an italic letter with an upright subscript
// ("s" and "xj"), for text of `text_pt` points. The subscript takes 70 % of the size but never
// less than 6 points (what journals ask for at print size), and sits a fifth of the size below
// the baseline, drawn close to the letter. Its size and drop are given outright rather than as
// Pango's <sub>, which sets the subscript apart enough for text extraction to read "s xj"
// instead of "sxj". The letter and subscript are markup already (escaped).
std::string symbol_markup(const std::string& letter, const std::string& subscript, double text_pt);
// The subscript alone, set as in symbol_markup (after an upright "Σ", for one).
std::string subscript_markup(const std::string& subscript, double text_pt);

// Where a text's box sits relative to the anchor point.
enum class HAlign { left, center, right };
enum class VAlign { top, center, baseline, bottom };

class TextEngine {
  public:
    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    TextExtent measure(const std::string& text, TextStyle style) const;
    // Characters of `text` that no font could draw.
    int unknown_glyphs(const std::string& text, TextStyle style) const;
    // `rotated` turns the text a quarter turn counter-clockwise about the anchor (a y-axis
    // label); the alignment stays in the text's own frame, so VAlign::top is then its left side.
    // Layouts are measured without the target's transformation, so they are identical at
    // every resolution.
    void draw(cairo_t* cr, const std::string& text, TextStyle style, double x, double y, HAlign h,
              VAlign v, bool rotated = false) const;

  private:
    PangoLayout* layout(const std::string& text, TextStyle style) const;
    PangoContext* context_;
};

}  // namespace plot_utils
