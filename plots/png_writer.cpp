/*
 * Encodes rows of pixels as a PNG through libpng, turning its longjmp errors into exceptions. The
 * constructor writes the header, write_rows adds rows from top to bottom, and finish ends the
 * file; write_png runs the whole sequence for one raster. The callbacks and the encoder share an
 * IoState, where the first error text is kept. Each method checks it before returning, and the
 * later ones also on entry, so a failed encoder keeps throwing instead of entering libpng again.
 */
#include "plots/png_writer.h"

#include <png.h>

#include <bit>
#include <cmath>
#include <string>

#include "core/error.h"

namespace plot_utils {
namespace {

struct IoState {
    ByteSink* sink = nullptr;
    std::string error;
};

// libpng reports through longjmp; an exception must not cross its frames, so a failing
// write is remembered and raised once libpng has returned.
void on_write(png_structp png, png_bytep data, png_size_t size) {
    auto* io = static_cast<IoState*>(png_get_io_ptr(png));
    try {
        io->sink->write(data, size);
    } catch (const std::exception& e) {
        io->error = e.what();
        png_error(png, "write failed");
    }
}

// Nothing to flush here, but it must be given: with a null pointer libpng would use its default,
// which treats the io pointer as a FILE.
void on_flush(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
    auto* io = static_cast<IoState*>(png_get_error_ptr(png));
    // A message already stored by on_write is the real cause and is kept over libpng's general
    // "write failed".
    if (io->error.empty()) io->error = std::string("PNG encoder: ") + message;
    // libpng requires that an error handler never return.
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

// Lives on the heap because libpng holds the address of io, which must not move.
struct PngEncoder::State {
    IoState io;
    png_structp png = nullptr;
    png_infop info = nullptr;

    // Also runs when the constructor throws halfway, since state_ is already built; libpng accepts
    // the null pointers left in that case.
    ~State() { png_destroy_write_struct(&png, &info); }
    void raise_failure() const {
        if (!io.error.empty()) throw lifetable_core::Error(io.error);
    }
};

PngEncoder::PngEncoder(const RasterFigure& raster, ByteSink& sink, PngOptions options)
    : state_(std::make_unique<State>()) {
    static_assert(std::endian::native == std::endian::little, "pixel order assumes little endian");
    State& s = *state_;
    s.io.sink = &sink;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.io, on_error, on_warning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (s.png == nullptr || s.info == nullptr)
        throw lifetable_core::Error("Out of memory for the PNG encoder.");
    // PNG stores pixels per metre and an inch is 0.0254 m: 600 dpi gives 23622.05, rounded to
    // 23622.
    const auto ppm = static_cast<png_uint_32>(std::lround(raster.dpi() / 0.0254));
    // No object with a destructor may live in this block: libpng leaves it by longjmp.
    if (setjmp(png_jmpbuf(s.png)) == 0) {
        png_set_write_fn(s.png, &s.io, on_write, on_flush);
        png_set_compression_level(s.png, options.compression_level);
        png_set_filter(s.png, 0, options.filters);
        png_set_compression_strategy(s.png, options.strategy);
        png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(raster.width()),
                     static_cast<png_uint_32>(raster.height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(s.png, s.info, ppm, ppm, PNG_RESOLUTION_METER);
        // Sends the header to the sink, so the constructor itself can fail on a write.
        png_write_info(s.png, s.info);
        // Cairo's RGB24 pixels are 32-bit words: B, G, R, unused on a little-endian machine.
        png_set_bgr(s.png);
        // On writing, this drops the fourth byte of each pixel, so the file holds three bytes per
        // pixel.
        png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    }
    s.raise_failure();
}

PngEncoder::~PngEncoder() = default;

void PngEncoder::write_rows(const unsigned char* data, int stride, int rows) {
    State& s = *state_;
    s.raise_failure();
    // Set again in each method: the jump target from the constructor is invalid once that call has
    // returned.
    if (setjmp(png_jmpbuf(s.png)) == 0) {
        for (int r = 0; r < rows; ++r)
            png_write_row(s.png, data + static_cast<std::ptrdiff_t>(r) * stride);
    }
    s.raise_failure();
}

void PngEncoder::finish() {
    State& s = *state_;
    s.raise_failure();
    if (setjmp(png_jmpbuf(s.png)) == 0) png_write_end(s.png, s.info);
    s.raise_failure();
}

void write_png(const RasterFigure& raster, ByteSink& sink, PngOptions options) {
    PngEncoder png(raster, sink, options);
    // The array converts to the span that render_bands takes.
    RowConsumer* consumers[] = {&png};
    render_bands(raster, consumers);
    png.finish();
}

}  // namespace plot_utils
