#include "plots/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "core/error.h"

namespace plot_utils {
namespace {

constexpr int max_jpeg_side = 65500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr, int) {}

}  // namespace

void write_jpeg(const RasterFigure& raster, ByteSink& sink, int quality) {
    static_assert(std::endian::native == std::endian::little, "pixel order assumes little endian");
    if (raster.width() > max_jpeg_side || raster.height() > max_jpeg_side)
        throw lifetable_core::Error("Figure is too large for a JPEG image (at most 65500 pixels a side).");
    const RasterFigure::Band band = raster.make_band();
    unsigned char* data = cairo_image_surface_get_data(band.get());
    const int stride = cairo_image_surface_get_stride(band.get());

    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = on_error;
    err.base.emit_message = on_message;
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    volatile bool ok = false;
    // No object with a destructor may live in this block: libjpeg leaves it by longjmp.
    if (setjmp(err.jump) == 0) {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out, &out_size);
        cinfo.image_width = static_cast<JDIMENSION>(raster.width());
        cinfo.image_height = static_cast<JDIMENSION>(raster.height());
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_EXT_BGRX;  // cairo's RGB24 words on a little-endian machine
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
        // Thin coloured lines keep their colour only without chroma subsampling.
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(std::lround(raster.dpi()));
        cinfo.Y_density = cinfo.X_density;
        jpeg_start_compress(&cinfo, TRUE);
        for (int y = 0; y < raster.height(); y += raster.band_rows()) {
            const int rows = std::min(raster.band_rows(), raster.height() - y);
            raster.render_rows(band.get(), y, rows);
            for (int r = 0; r < rows; ++r) {
                JSAMPROW row = data + static_cast<std::ptrdiff_t>(r) * stride;
                jpeg_write_scanlines(&cinfo, &row, 1);
            }
        }
        jpeg_finish_compress(&cinfo);
        ok = true;
    }
    jpeg_destroy_compress(&cinfo);
    const std::string message = ok ? "" : std::string("JPEG encoder: ") + err.message;
    if (ok) {
        try {
            sink.write(out, out_size);
        } catch (...) {
            std::free(out);
            throw;
        }
    }
    std::free(out);
    if (!ok) throw lifetable_core::Error(message);
}

}  // namespace plot_utils
