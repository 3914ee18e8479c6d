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
