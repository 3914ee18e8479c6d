// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/tiff_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"

namespace plot_utils {
namespace {

// libtiff writes its directory last and then goes back to the header to point at it, so the
// file is built in memory, which also keeps a failed encoding from writing anything.
struct MemoryFile {
    // Grows only in on_write. It belongs to State rather than to libtiff, so finish can still read
    // it after TIFFClose.
    std::vector<std::uint8_t> bytes;
    // Position shared by reads, writes and seeks. It may lie past the end: a read there returns 0,
    // and a write fills the gap with zeros.
    std::uint64_t at = 0;
    // Empty as long as libtiff has reported no error; fail and finish both rely on that.
    std::string error;
};

MemoryFile& file_of(thandle_t handle) {
    return *static_cast<MemoryFile*>(handle);
}

// Reads stop at the end of the bytes: with 10 held and the position at 8, a request for 4 copies 2
// and returns 2.
tmsize_t on_read(thandle_t handle, void* data, tmsize_t size) {
    MemoryFile& f = file_of(handle);
    if (size <= 0 || f.at >= f.bytes.size()) return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), f.bytes.size() - f.at);
    std::memcpy(data, f.bytes.data() + f.at, n);
    f.at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t on_write(thandle_t handle, void* data, tmsize_t size) {
    MemoryFile& f = file_of(handle);
    if (size <= 0) return 0;
    const auto n = static_cast<std::uint64_t>(size);
    try {
        // Grows only past the end, so going back to patch the header overwrites bytes in place and
        // keeps everything after them.
        if (f.at + n > f.bytes.size()) f.bytes.resize(f.at + n);
    } catch (const std::bad_alloc&) {
        // The exception must not unwind through libtiff's C code, so it becomes a failed write.
        return -1;
    }
    std::memcpy(f.bytes.data() + f.at, data, n);
    f.at += n;
    return size;
}

toff_t on_seek(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& f = file_of(handle);
    const std::uint64_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? f.bytes.size() : 0;
    // The offset is unsigned, so a backward seek works by wrapping around: base 10 with -4 gives
    // 6.
    f.at = base + offset;
    return f.at;
}

int on_close(thandle_t) {
    return 0;
}

toff_t on_size(thandle_t handle) {
    return file_of(handle).bytes.size();
}

// Zero says the file cannot be mapped, which leaves libtiff to use on_read.
int on_map(thandle_t, void**, toff_t*) {
    return 0;
}

void on_unmap(thandle_t, void*, toff_t) {}

// libtiff's messages are kept for the error the user reads instead of going to stderr.
int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto& f = *static_cast<MemoryFile*>(user);
    // Only the first message is kept, since later ones are often consequences of it. Text beyond
    // 511 characters is cut.
    if (f.error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        f.error = std::string("TIFF encoder: ") + text;
    }
    return 1;
}

// Warnings leave `error` empty, so they never make finish fail. The nonzero result keeps them from
// the global handler too.
int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

// libtiff holds a pointer to `file`, so a State must stay at one address; the encoder keeps it on
// the heap.
struct TiffEncoder::State {
    ByteSink* sink = nullptr;
    MemoryFile file;
    TIFF* tif = nullptr;
    int width = 0;
    // Next row of the image, counted across all calls of write_rows.
    std::uint32_t row = 0;
    std::vector<std::uint8_t> rgb;

    ~State() {
        // Reached with an open handle only when finish did not close it. Closing may still write
        // into `file`, which is alive until this body ends; the sink gets nothing.
        if (tif) TIFFClose(tif);
    }
    [[noreturn]] void fail(const char* what) const {
        throw lifetable_core::Error(file.error.empty() ? std::string("TIFF encoder: ") + what
                                                       : file.error);
    }
};

TiffEncoder::TiffEncoder(const RasterFigure& raster, ByteSink& sink)
    : state_(std::make_unique<State>()) {
    static_assert(std::endian::native == std::endian::little, "pixel order assumes little endian");
    State& s = *state_;
    s.sink = &sink;
    s.width = raster.width();
    s.rgb.resize(static_cast<std::size_t>(s.width) * 3);

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw lifetable_core::Error("Out of memory for the TIFF encoder.");
    // Set before opening, so that a failure to open also leaves its message in `file.error`.
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &s.file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &s.file);
    // "l": little-endian, as most programs write it; classic TIFF (under 4 GB) for every reader.
    s.tif = TIFFClientOpenExt("figure.tif", "wl", &s.file, on_read, on_write, on_seek, on_close,
                              on_size, on_map, on_unmap, options);
    TIFFOpenOptionsFree(options);
    if (s.tif == nullptr) s.fail("cannot start the file.");

    // A width of 1000 gives 3000 bytes a row and 21 rows a strip. Above 21845 pixels the division
    // gives 0, hence the minimum of 1.
    const auto row_bytes = static_cast<std::uint32_t>(s.rgb.size());
    // Strips of about 64 KB: LZW gains little from longer ones, and readers need not hold more.
    const std::uint32_t rows_per_strip = std::max<std::uint32_t>(1, 65536 / row_bytes);
    const bool ok =
        TIFFSetField(s.tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(raster.width())) &&
        TIFFSetField(s.tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(raster.height())) &&
        TIFFSetField(s.tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
        TIFFSetField(s.tif, TIFFTAG_BITSPERSAMPLE, 8) &&
        TIFFSetField(s.tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
        TIFFSetField(s.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(s.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
        TIFFSetField(s.tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
        TIFFSetField(s.tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip) &&
        TIFFSetField(s.tif, TIFFTAG_XRESOLUTION, raster.dpi()) &&
        TIFFSetField(s.tif, TIFFTAG_YRESOLUTION, raster.dpi()) &&
        TIFFSetField(s.tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(s.tif, TIFFTAG_SOFTWARE, "Vantora");
    if (!ok) s.fail("cannot describe the image.");
}

// Defined here because unique_ptr needs the complete State to delete it.
TiffEncoder::~TiffEncoder() = default;

// Bands must arrive from top to bottom, as rows are numbered in order of arrival: after a band of
// 64 rows the next starts at row 64. `stride` is in bytes and may include padding after the
// pixels.
void TiffEncoder::write_rows(const unsigned char* data, int stride, int rows) {
    State& s = *state_;
    for (int r = 0; r < rows; ++r) {
        // Cairo's RGB24 pixels are 32-bit words: B, G, R, unused on a little-endian machine.
        const unsigned char* in = data + static_cast<std::ptrdiff_t>(r) * stride;
        std::uint8_t* out = s.rgb.data();
        // The pixel 0x00112233 lies in memory as 33 22 11 00 and leaves as 11 22 33.
        for (int x = 0; x < s.width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        if (TIFFWriteScanline(s.tif, s.rgb.data(), s.row, 0) != 1) s.fail("cannot write a row.");
        ++s.row;
    }
}

void TiffEncoder::finish() {
    State& s = *state_;
    if (TIFFFlush(s.tif) != 1) s.fail("cannot complete the file.");
    TIFFClose(s.tif);
    // Keeps the destructor from closing the handle a second time.
    s.tif = nullptr;
    // TIFFClose returns nothing, so an error while closing shows only in the stored message. This
    // check has to come before the sink is written.
    if (!s.file.error.empty()) s.fail("cannot complete the file.");
    s.sink->write(s.file.bytes.data(), s.file.bytes.size());
}

// If rendering or encoding throws, finish is skipped and the encoder's destructor releases the
// handle.
void write_tiff(const RasterFigure& raster, ByteSink& sink) {
    TiffEncoder tiff(raster, sink);
    RowConsumer* consumers[] = {&tiff};
    render_bands(raster, consumers);
    tiff.finish();
}

}  // namespace plot_utils
