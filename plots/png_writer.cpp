// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/png_writer.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.h"

namespace plot_utils {
namespace {

// Shared with libpng as both its output and its error pointer. The message has to outlive the
// longjmp; an empty one means nothing has failed.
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

// Does nothing, but must be given: with a null flush function libpng would use its default, which
// takes the output pointer for a FILE.
void on_flush(png_structp) {}

// libpng requires that this does not return, hence the jump. A message already stored by on_write
// is kept, since it names the real cause better than "write failed".
void on_error(png_structp png, png_const_charp message) {
    auto* io = static_cast<IoState*>(png_get_error_ptr(png));
    if (io->error.empty()) io->error = std::string("PNG encoder: ") + message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// PNG stores integers with the high byte first: 8192 goes out as 00 00 20 00.
void put_u32(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v >> 24);
    at[1] = static_cast<unsigned char>(v >> 16);
    at[2] = static_cast<unsigned char>(v >> 8);
    at[3] = static_cast<unsigned char>(v);
}

}  // namespace

// The PNG of unfiltered rows without libpng: the same zlib stream, cut into the same 8 KB
// chunks, so the same bytes, but its Adler-32 sum of the raw rows (a tenth of a second for a
// 600-dpi figure with Debian's zlib) is taken by libdeflate's vector code, and the rows are
// converted from cairo's pixels in one tight loop.
class UnfilteredPng {
  public:
    // Sends the signature, IHDR and pHYs to the sink at once, while the two zlib header bytes are
    // only queued in stream_ to open the first IDAT chunk.
    UnfilteredPng(ByteSink& sink, int width, int height, png_uint_32 ppm, int level)
        : sink_(sink), width_(width) {
        zs_.zalloc = Z_NULL;
        zs_.zfree = Z_NULL;
        zs_.opaque = Z_NULL;
        // Negative window bits ask for raw deflate, without zlib's header and checksum. This class
        // supplies both itself, which is what lets libdeflate compute the sum.
        if (deflateInit2(&zs_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw lifetable_core::Error("Out of memory for the PNG encoder.");
        ready_ = true;
        static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        sink_.write(signature, sizeof signature);
        unsigned char header[13];
        put_u32(header, static_cast<std::uint32_t>(width));
        put_u32(header + 4, static_cast<std::uint32_t>(height));
        const unsigned char rest[] = {8, 2, 0, 0, 0};  // 8-bit RGB, deflate, no interlace
        std::copy(std::begin(rest), std::end(rest), header + 8);
        chunk("IHDR", header, sizeof header);
        unsigned char phys[9];
        put_u32(phys, ppm);
        put_u32(phys + 4, ppm);
        phys[8] = 1;  // per metre
        chunk("pHYs", phys, sizeof phys);
        // The zlib header of window 15 at this level, as deflate writes it.
        const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
        unsigned head = (0x78u << 8) | (flags << 6);
        // The header must be a multiple of 31. At level 6 it starts as 0x7880, or 30848, with
        // remainder 3; adding 28 gives 0x789C.
        head += 31 - head % 31;
        stream_.push_back(static_cast<unsigned char>(head >> 8));
        stream_.push_back(static_cast<unsigned char>(head));
        row_.resize(1 + 3 * static_cast<std::size_t>(width));
    }
    ~UnfilteredPng() {
        if (ready_) deflateEnd(&zs_);
    }
    UnfilteredPng(const UnfilteredPng&) = delete;
    UnfilteredPng& operator=(const UnfilteredPng&) = delete;

    void add_rows(const unsigned char* data, int stride, int rows) {
        for (int r = 0; r < rows; ++r) {
            // Rows are `stride` bytes apart, which may be more than four per pixel. The cast makes
            // the product wider than int, so a large offset does not overflow on a 64-bit machine.
            const unsigned char* px = data + static_cast<std::ptrdiff_t>(r) * stride;
            unsigned char* out = row_.data();
            *out++ = 0;  // filter: none
            // Cairo's RGB24 pixels are 32-bit words: B, G, R, unused on a little-endian machine.
            for (int x = 0; x < width_; ++x, px += 4, out += 3) {
                out[0] = px[2];
                out[1] = px[1];
                out[2] = px[0];
            }
            // The sum covers the uncompressed row including its filter byte, so it must be taken
            // over the whole buffer and in row order.
            adler_ =
                static_cast<std::uint32_t>(libdeflate_adler32(adler_, row_.data(), row_.size()));
            deflate_some(row_.data(), row_.size(), Z_NO_FLUSH);
        }
    }

    // Call once, after the last row. Deflate must be drained before the checksum is appended,
    // because the sum ends the zlib stream.
    void finish() {
        deflate_some(nullptr, 0, Z_FINISH);
        unsigned char sum[4];
        put_u32(sum, adler_);
        stream_.insert(stream_.end(), sum, sum + 4);
        // The four checksum bytes can push the queue past a chunk: 8190 waiting bytes become 8194,
        // sent as 8192 here and 2 below.
        emit_full_chunks();
        if (!stream_.empty()) chunk("IDAT", stream_.data(), stream_.size());
        chunk("IEND", nullptr, 0);
    }

  private:
    // libpng's IDAT size: the zlib stream goes out in chunks of this many bytes.
    static constexpr std::size_t kChunk = 8192;

    void deflate_some(unsigned char* in, std::size_t size, int flush) {
        zs_.next_in = in;
        zs_.avail_in = static_cast<uInt>(size);
        unsigned char out[1 << 16];
        for (;;) {
            zs_.next_out = out;
            zs_.avail_out = sizeof out;
            const int rc = deflate(&zs_, flush);
            if (rc == Z_STREAM_ERROR) throw lifetable_core::Error("PNG encoder: deflate failed.");
            stream_.insert(stream_.end(), out, out + (sizeof out - zs_.avail_out));
            emit_full_chunks();
            // Without Z_FINISH, spare output room means that all input was taken. If the buffer
            // was filled exactly, the next round may return Z_BUF_ERROR, which is harmless and
            // ends the loop. Finishing needs Z_STREAM_END instead.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : zs_.avail_out != 0) break;
        }
    }

    void emit_full_chunks() {
        std::size_t at = 0;
        // Strictly greater, so exactly 8192 bytes wait for more data or for finish(). With 20000
        // queued, two chunks go out and 3616 bytes stay.
        for (; stream_.size() - at > kChunk; at += kChunk)
            chunk("IDAT", stream_.data() + at, kChunk);
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Writes length, type, data and CRC. The length counts the data alone, while the CRC covers
    // type and data. IEND passes a null pointer with size 0, so the data steps are skipped.
    void chunk(const char (&type)[5], const unsigned char* data, std::size_t size) {
        unsigned char head[8];
        put_u32(head, static_cast<std::uint32_t>(size));
        std::copy(type, type + 4, head + 4);
        sink_.write(head, sizeof head);
        if (size > 0) sink_.write(data, size);
        std::uint32_t crc = static_cast<std::uint32_t>(libdeflate_crc32(0, head + 4, 4));
        if (size > 0) crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, data, size));
        unsigned char tail[4];
        put_u32(tail, crc);
        sink_.write(tail, sizeof tail);
    }

    ByteSink& sink_;
    int width_;
    z_stream zs_{};
    bool ready_ = false;
    // Adler-32 starts from 1, not 0.
    std::uint32_t adler_ = 1;
    std::vector<unsigned char> row_;
    // Compressed bytes not yet sent in an IDAT chunk.
    std::vector<unsigned char> stream_;
};

// Either `unfiltered` is set and the libpng pointers stay null, or the reverse. The destructor
// serves both, as libpng accepts null structs here.
struct PngEncoder::State {
    IoState io;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<UnfilteredPng> unfiltered;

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
    // Dots per inch to dots per metre: 300 / 0.0254 rounds to 11811.
    const auto ppm = static_cast<png_uint_32>(std::lround(raster.dpi() / 0.0254));
    // UnfilteredPng writes filter byte 0 and uses zlib's default strategy, so other options must
    // go through libpng.
    if (options.filters == png_filter_none && options.strategy == png_strategy_default) {
        s.unfiltered = std::make_unique<UnfilteredPng>(sink, raster.width(), raster.height(), ppm,
                                                       options.compression_level);
        return;
    }
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.io, on_error, on_warning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (s.png == nullptr || s.info == nullptr)
        throw lifetable_core::Error("Out of memory for the PNG encoder.");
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
        png_write_info(s.png, s.info);
        // Cairo's RGB24 pixels are 32-bit words: B, G, R, unused on a little-endian machine.
        png_set_bgr(s.png);
        // The header declares three bytes per pixel, while the rows have four; this makes libpng
        // drop the last one. Both transforms follow png_write_info and affect only the rows.
        png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    }
    // After a longjmp control resumes past the block, and the stored message becomes an exception
    // here, outside libpng's frames.
    s.raise_failure();
}

PngEncoder::~PngEncoder() = default;

void PngEncoder::write_rows(const unsigned char* data, int stride, int rows) {
    State& s = *state_;
    if (s.unfiltered) return s.unfiltered->add_rows(data, stride, rows);
    // An earlier failure is raised again, so libpng is not entered after an error.
    s.raise_failure();
    // The jump target is set anew in each method, because the one from a method that has returned
    // is no longer valid.
    if (setjmp(png_jmpbuf(s.png)) == 0) {
        for (int r = 0; r < rows; ++r)
            png_write_row(s.png, data + static_cast<std::ptrdiff_t>(r) * stride);
    }
    s.raise_failure();
}

void PngEncoder::finish() {
    State& s = *state_;
    if (s.unfiltered) return s.unfiltered->finish();
    s.raise_failure();
    if (setjmp(png_jmpbuf(s.png)) == 0) png_write_end(s.png, s.info);
    s.raise_failure();
}

void write_png(const RasterFigure& raster, ByteSink& sink, PngOptions options) {
    PngEncoder png(raster, sink, options);
    RowConsumer* consumers[] = {&png};
    render_bands(raster, consumers);
    png.finish();
}

}  // namespace plot_utils
