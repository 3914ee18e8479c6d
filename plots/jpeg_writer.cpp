// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <bit>
#include <cmath>
#include <string>

#include "core/error.h"

namespace plot_utils {
namespace {

// Compresses pixel rows into a JPEG in memory and passes the bytes on once the image is complete.
// The constructor sets up libjpeg and starts the compression, write_rows feeds it scanlines, and
// finish closes the image and hands it to the sink. A fatal libjpeg error jumps back into the
// running method, which marks the shared State as failed and throws; later write_rows and finish
// calls throw again.
constexpr int max_jpeg_side = 65500;

struct ErrorManager {
    // Must stay the first member: libjpeg holds a pointer to base, and on_error casts it back to
    // the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // libjpeg requires that error_exit does not return, so control goes to the latest setjmp.
    std::longjmp(err->jump, 1);
}

// Silences the warnings and traces that libjpeg would print to stderr.
void on_message(j_common_ptr, int) {}

}  // namespace

struct JpegEncoder::State {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    ByteSink* sink = nullptr;
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    bool created = false;
    bool failed = false;

    ~State() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(out);
    }
    // Called outside the setjmp blocks, so the string and the exception are not built where a
    // longjmp could skip them.
    void raise_failure() const {
        if (failed) throw lifetable_core::Error(std::string("JPEG encoder: ") + err.message);
    }
};

void check_jpeg_size(const RasterFigure& raster) {
    if (raster.width() > max_jpeg_side || raster.height() > max_jpeg_side)
        throw lifetable_core::Error(
            "Figure is too large for a JPEG image (at most 65500 pixels a side).");
}

JpegEncoder::JpegEncoder(const RasterFigure& raster, ByteSink& sink, int quality)
    : state_(std::make_unique<State>()) {
    static_assert(std::endian::native == std::endian::little, "pixel order assumes little endian");
    check_jpeg_size(raster);
    State& s = *state_;
    s.sink = &sink;
    s.cinfo.err = jpeg_std_error(&s.err.base);
    // Set after jpeg_std_error, which fills in the default handlers, and before
    // jpeg_create_compress, which can already report an error.
    s.err.base.error_exit = on_error;
    s.err.base.emit_message = on_message;
    const auto density = static_cast<UINT16>(std::lround(raster.dpi()));
    // No object with a destructor may live in this block: libjpeg leaves it by longjmp.
    if (setjmp(s.err.jump) == 0) {
        jpeg_create_compress(&s.cinfo);
        s.created = true;
        jpeg_mem_dest(&s.cinfo, &s.out, &s.out_size);
        s.cinfo.image_width = static_cast<JDIMENSION>(raster.width());
        s.cinfo.image_height = static_cast<JDIMENSION>(raster.height());
        s.cinfo.input_components = 4;
        s.cinfo.in_color_space = JCS_EXT_BGRX;  // cairo's RGB24 words on a little-endian machine
        // Needs in_color_space set, and resets the other parameters, so quality, sampling and
        // density come after it.
        jpeg_set_defaults(&s.cinfo);
        jpeg_set_quality(&s.cinfo, quality, TRUE);
        // Thin coloured lines keep their colour only without chroma subsampling.
        for (int c = 0; c < s.cinfo.num_components; ++c) {
            s.cinfo.comp_info[c].h_samp_factor = 1;
            s.cinfo.comp_info[c].v_samp_factor = 1;
        }
        s.cinfo.write_JFIF_header = TRUE;
        // Unit 1 means dots per inch.
        s.cinfo.density_unit = 1;
        s.cinfo.X_density = density;
        s.cinfo.Y_density = density;
        jpeg_start_compress(&s.cinfo, TRUE);
    } else {
        s.failed = true;
    }
    s.raise_failure();
}

JpegEncoder::~JpegEncoder() = default;

void JpegEncoder::write_rows(const unsigned char* data, int stride, int rows) {
    State& s = *state_;
    s.raise_failure();
    // Armed anew in each method, because a jump into the constructor's finished frame would be
    // undefined.
    if (setjmp(s.err.jump) == 0) {
        for (int r = 0; r < rows; ++r) {
            JSAMPROW row =
                const_cast<unsigned char*>(data) + static_cast<std::ptrdiff_t>(r) * stride;
            jpeg_write_scanlines(&s.cinfo, &row, 1);
        }
    } else {
        s.failed = true;
    }
    s.raise_failure();
}

void JpegEncoder::finish() {
    State& s = *state_;
    s.raise_failure();
    // Finishing before image_height rows have arrived is a libjpeg error, so a short image throws
    // here.
    if (setjmp(s.err.jump) == 0)
        jpeg_finish_compress(&s.cinfo);
    else
        s.failed = true;
    s.raise_failure();
    s.sink->write(s.out, s.out_size);
}

void write_jpeg(const RasterFigure& raster, ByteSink& sink, int quality) {
    JpegEncoder jpeg(raster, sink, quality);
    RowConsumer* consumers[] = {&jpeg};
    render_bands(raster, consumers);
    // The destructor does not finish the image, so without this call the sink would get nothing.
    jpeg.finish();
}

}  // namespace plot_utils
