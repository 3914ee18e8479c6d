#include "plots/png_writer.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "core/error.h"

namespace plot_utils {
namespace {

struct PngState {
    ByteSink* sink = nullptr;
    std::string error;
};

// libpng reports through longjmp; an exception must not cross its frames, so a failing
// write is remembered and raised once libpng has returned.
void on_write(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    try {
        state->sink->write(data, size);
    } catch (const std::exception& e) {
        state->error = e.what();
        png_error(png, "write failed");
    }
}

void on_flush(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (state->error.empty()) state->error = std::string("PNG encoder: ") + message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

void write_png(const RasterFigure& raster, ByteSink& sink, PngOptions options) {
    static_assert(std::endian::native == std::endian::little, "pixel order assumes little endian");
    const RasterFigure::Band band = raster.make_band();
    unsigned char* data = cairo_image_surface_get_data(band.get());
    const int stride = cairo_image_surface_get_stride(band.get());
    PngState state{&sink, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        throw lifetable_core::Error("Out of memory for the PNG encoder.");
    }
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &state, on_write, on_flush);
        png_set_compression_level(png, options.compression_level);
        png_set_filter(png, 0, options.filters);
        png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width()),
                     static_cast<png_uint_32>(raster.height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        const auto ppm = static_cast<png_uint_32>(std::lround(raster.dpi() / 0.0254));
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
        png_write_info(png, info);
        // Cairo's RGB24 pixels are 32-bit words: B, G, R, unused on a little-endian machine.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        // No object with a destructor may live in this block: libpng leaves it by longjmp.
        for (int y = 0; y < raster.height(); y += raster.band_rows()) {
            const int rows = std::min(raster.band_rows(), raster.height() - y);
            raster.render_rows(band.get(), y, rows);
            for (int r = 0; r < rows; ++r) png_write_row(png, data + static_cast<std::ptrdiff_t>(r) * stride);
        }
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    if (!state.error.empty()) throw lifetable_core::Error(state.error);
}

}  // namespace plot_utils
