// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "chart_style.h"
#include "core/error.h"
#include "file_checks.h"
#include "full_disk.h"
#include "plots/byte_sink.h"
#include "plots/charts.h"
#include "plots/png_writer.h"
#include "plots/raster.h"
#include "plots/vector_output.h"
#include "series_builders.h"

namespace {

// Page objects of a PDF: "/Type /Page" but not "/Type /Pages".
int pdf_page_count(const std::string& pdf) {
    int pages = 0;
    for (auto pos = pdf.find("/Type"); pos != std::string::npos; pos = pdf.find("/Type", pos + 1)) {
        // Skips the five characters of the key, then any white space, as a PDF may write the name
        // directly behind the key or apart from it.
        auto p = pos + 5;
        while (p < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[p]))) ++p;
        // A name that ends the text has no next character to look at and counts as a page.
        if (pdf.compare(p, 5, "/Page") == 0 && (p + 5 >= pdf.size() || pdf[p + 5] != 's')) ++pages;
    }
    return pages;
}

using namespace plot_utils;
using namespace file_checks;
namespace fs = std::filesystem;

// Empties the folder first, so that checks on missing files and on the number of files see this
// run alone. Each test needs its own name, or one would wipe the files of another.
fs::path tmp_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "plots_outputs" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Width of the all-white border on each side: left, top, right, bottom.
std::array<int, 4> white_border(const Pixels& px) {
    auto col_white = [&](int x) {
        for (int y = 0; y < px.height; ++y)
            if (!px.white(x, y)) return false;
        return true;
    };
    auto row_white = [&](int y) {
        for (int x = 0; x < px.width; ++x)
            if (!px.white(x, y)) return false;
        return true;
    };
    // The bounds end the loops on an image that is white throughout, which then reports its full
    // width and height as borders.
    std::array<int, 4> b{0, 0, 0, 0};
    while (b[0] < px.width && col_white(b[0])) ++b[0];
    while (b[1] < px.height && row_white(b[1])) ++b[1];
    while (b[2] < px.width && col_white(px.width - 1 - b[2])) ++b[2];
    while (b[3] < px.height && row_white(px.height - 1 - b[3])) ++b[3];
    return b;
}

// The three lx curves coincide, because ramp scales just mx and ex. That is enough for tests that
// look at sizes, bytes and errors.
FigurePtr overlay(FigSize size = {8, 6}) {
    return fig_lx(test_series::map_of({"A", "B", "C"}, 30), {}, true, nullptr, size);
}

TEST(Outputs, PngIsCroppedWithTheMarginAndCarriesItsResolution) {
    struct Case {
        double dpi;
        std::uint32_t ppm;
        FigurePtr fig;
    };
    // The expected resolution is dpi / 0.0254, rounded: 160 gives 6299.2 and so 6299. The cases
    // take in an overlay, stacked panels and a table, as all share the cropping.
    Case cases[] = {
        {160, 6299, overlay()},
        {300, 11811, overlay({4, 3})},
        {100, 3937, fig_mx(test_series::map_of({"A", "B"}), {}, false)},
        {120, 4724, table_page("Life Table Summary", {"Tratamento", "R0"}, {{"A", "1.5"}})}};
    for (const auto& c : cases) {
        const auto png = render_png(*c.fig, c.dpi);
        // Stops the test here on a short result, since the next line reads eight bytes unchecked.
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(phys_ppm(png), c.ppm);
        const Pixels px = decode(png);
        // A tenth of an inch is 16 pixels at 160 dpi; one pixel either way is allowed for rounding
        // and soft edges.
        const int margin = static_cast<int>(std::lround(0.1 * c.dpi));
        for (int side : white_border(px)) {
            EXPECT_GE(side, margin - 1) << c.dpi;
            EXPECT_LE(side, margin + 1) << c.dpi;
        }
    }
}

TEST(Outputs, FilesOfEveryFormat) {
    const fs::path dir = tmp_dir("formats");
    const auto fig = overlay();
    save_figure(*fig, dir / "a.png", 300, "png");
    save_figure(*fig, dir / "a.jpg", 600, "jpg");
    save_figure(*fig, dir / "a.eps", 300, "eps");
    // The format is passed apart from the file name, so "tiff" can write a file ending in .tif.
    save_figure(*fig, dir / "a.tif", 300, "tiff");

    const std::string png = read_file(dir / "a.png");
    EXPECT_EQ(phys_ppm(std::vector<std::uint8_t>(png.begin(), png.end())), 11811u);

    const std::string jpg = read_file(dir / "a.jpg");
    ASSERT_GT(jpg.size(), 20u);
    EXPECT_EQ(jpg.substr(0, 2), "\xff\xd8");
    // The explicit length keeps the zero byte that ends the JFIF mark; a plain literal would stop
    // before it.
    EXPECT_EQ(jpg.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(jpg[13], 1);  // dots per inch
    // The density is stored high byte first, 600 as 02 58. The casts stop a char of 128 or more
    // from turning negative before the bytes are joined.
    EXPECT_EQ((static_cast<unsigned char>(jpg[14]) << 8) | static_cast<unsigned char>(jpg[15]),
              600);
    EXPECT_EQ((static_cast<unsigned char>(jpg[16]) << 8) | static_cast<unsigned char>(jpg[17]),
              600);

    // As a journal asks for it: LZW, 8-bit RGB, the resolution in inches, the PNG's pixels.
    const Tiff tif = read_tiff(dir / "a.tif");
    EXPECT_EQ(tif.compression, COMPRESSION_LZW);
    EXPECT_EQ(tif.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(tif.samples, 3);
    EXPECT_EQ(tif.bits, 8);
    EXPECT_EQ(tif.unit, RESUNIT_INCH);
    EXPECT_EQ(tif.x_dpi, 300);
    EXPECT_EQ(tif.y_dpi, 300);
    // Both files come from separate saves at 300 dpi, and PNG and LZW lose nothing, so the decoded
    // pixels can be compared for equality.
    const Pixels from_png = decode(std::vector<std::uint8_t>(png.begin(), png.end()));
    EXPECT_EQ(tif.px.width, from_png.width);
    EXPECT_EQ(tif.px.height, from_png.height);
    EXPECT_TRUE(tif.px.rgb == from_png.rgb) << "the same pixels";
    EXPECT_LT(fs::file_size(dir / "a.tif"), from_png.rgb.size() / 4) << "compressed";

    const std::string eps = read_file(dir / "a.eps");
    // Searching backwards from position 0 can match at the very start alone, so this tests the
    // prefix without scanning the file.
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    const auto bbox = numbers_after(eps, "%%BoundingBox:");
    ASSERT_EQ(bbox.size(), 1u);
    // The drawn content (the 8 x 6 in figure less its small edge pads) plus 0.1 in each side.
    EXPECT_NEAR(bbox[0][2], 8 * 72 + 14.4 - 6, 8);
    // In points: 6 in are 432, plus 14.4 for the two margins, less 6 for the pads, gives 440.4,
    // with 8 of slack.
    EXPECT_NEAR(bbox[0][3], 6 * 72 + 14.4 - 6, 8);
    EXPECT_EQ(eps.find("%%CreationDate"), std::string::npos);  // the same figure, the same file
    EXPECT_EQ(eps.find("/ImageType"), std::string::npos);      // pure vector, no fallback image
    EXPECT_NE(eps.find("DejaVuSans"), std::string::npos);  // text stays text, in an embedded font
}

// The full export writes every resolution of a figure from one rendering: each file must be
// the one a save of its own format writes.
TEST(Outputs, OneRenderingGivesTheBytesOfSeparateSaves) {
    const fs::path dir = tmp_dir("one_rendering");
    const auto fig = overlay({4, 3});
    // Paths and formats pair up by position. PNG stands first and last to show that a repeated
    // format gives a full file both times.
    save_figure_formats(
        *fig, {dir / "m.png", dir / "m.jpg", dir / "m.eps", dir / "m.tiff", dir / "again.png"}, 150,
        {"png", "jpg", "eps", "tiff", "png"});
    for (const std::string format : {"png", "jpg", "eps", "tiff"}) {
        save_figure(*fig, dir / ("s." + format), 150, format);
        const std::string single = read_file(dir / ("s." + format));
        EXPECT_GT(single.size(), 100u) << format;
        EXPECT_EQ(read_file(dir / ("m." + format)), single) << format;
    }
    EXPECT_EQ(read_file(dir / "again.png"), read_file(dir / "m.png"));

    // Two paths with one format cannot be paired and are refused.
    EXPECT_THROW(save_figure_formats(*fig, {dir / "x.png", dir / "x.jpg"}, 150, {"png"}),
                 lifetable_core::Error);
    EXPECT_THROW(save_figure_formats(*fig, {dir / "x.png", dir / "x.gif"}, 150, {"png", "gif"}),
                 lifetable_core::Error);
    // x.png is a valid entry in both failed calls, yet neither may leave it behind.
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// A figure drawn in many thin bands is the figure drawn in one.
TEST(Outputs, BandsJoinWithoutSeams) {
    const auto fig = fig_ex(test_series::map_of({"A", "B", "C"}), {}, false, nullptr, {3, 4});
    auto png_of = [&](double band_bytes) {
        // The third argument bounds the memory of a band in bytes, and so sets how many rows are
        // drawn at a time.
        const RasterFigure raster(*fig, 100, band_bytes);
        MemorySink sink;
        write_png(raster, sink);
        return std::pair{raster.band_rows(), sink.bytes};
    };
    const auto [whole_rows, whole] = png_of(1e9);
    const auto [thin_rows, thin] = png_of(20000);
    // Guards the test itself: unless the thin bands have under a tenth of the rows of the large
    // one, equal bytes would prove little about the joins.
    EXPECT_LT(thin_rows * 10, whole_rows);
    EXPECT_EQ(thin, whole);
}

// The rows of a raster, kept so that two encoders can be fed the same pixels.
struct RowCopy final : RowConsumer {
    // Appends the rows with any padding they carry. Row r is later read at r * stride, so all
    // calls must use the same stride.
    void write_rows(const unsigned char* data, int row_stride, int rows) override {
        stride = row_stride;
        pixels.insert(pixels.end(), data, data + static_cast<std::ptrdiff_t>(rows) * row_stride);
    }
    std::vector<unsigned char> pixels;
    int stride = 0;
};

// libpng hands back the pointer given to png_set_write_fn, here the output vector.
void append_to(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The same pixels through libpng itself at the settings of the figures: level 3, no filter.
std::vector<std::uint8_t> libpng_encoding(const RowCopy& rows, int width, int height, int ppm) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to, nullptr);
    // Level, filter and strategy shape the compressed bytes, so a change of these in the figures'
    // writer needs the same change here.
    png_set_compression_level(png, 3);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_strategy(png, 0);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, static_cast<png_uint_32>(ppm), static_cast<png_uint_32>(ppm),
                 PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // The rows hold four bytes a pixel, blue first and an unused one last. These two calls make
    // libpng drop the fourth byte and swap the order to RGB. They come after png_write_info, so
    // that the header describes the three-channel image.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int r = 0; r < height; ++r)
        png_write_row(png, rows.pixels.data() + static_cast<std::ptrdiff_t>(r) * rows.stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The figures' PNG writer takes its own checksums and converts the pixels itself; its files are
// byte for byte those libpng writes at the same settings, for small and large images (the zlib
// stream is cut into chunks at the same places).
TEST(Outputs, PngBytesAreThoseOfLibpng) {
    for (const int dpi : {40, 300}) {
        const auto fig = fig_mx(test_series::map_of({"A", "B"}, 25), {}, true, nullptr, {4, 3});
        const RasterFigure raster(*fig, dpi);
        RowCopy rows;
        RowConsumer* consumers[] = {&rows};
        // Draws the figure once into the copy, from which both encoders are then fed.
        render_bands(raster, consumers);
        MemorySink ours;
        PngEncoder png(raster, ours);
        // The whole image goes in as one band; finish must follow before the bytes are compared,
        // as the stream is not complete until then.
        png.write_rows(rows.pixels.data(), rows.stride, raster.height());
        png.finish();
        // Rounded, not cut off: 40 dpi is 1574.8 pixels per metre and must give 1575.
        const int ppm = static_cast<int>(std::lround(dpi / 0.0254));
        EXPECT_EQ(ours.bytes, libpng_encoding(rows, raster.width(), raster.height(), ppm)) << dpi;
        EXPECT_EQ(phys_ppm(ours.bytes), static_cast<std::uint32_t>(ppm));
    }
}

TEST(Outputs, PdfPagesTakeTheirOwnCroppedSize) {
    const fs::path file = tmp_dir("pdf") / "report.pdf";
    {
        PdfDocument pdf(file);
        pdf.add_page(
            *table_page("Life Table Summary", {"Tratamento", "R0"}, {{"A \u03bb", "nan"}}));
        pdf.add_page(*overlay());
        pdf.add_page(*overlay({4, 3}));
        // A document has to be closed to leave its file, and the block ends before the file is
        // read back.
        pdf.close();
    }
    const std::string pdf = read_file(file);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(pdf_page_count(pdf), 3);
    std::vector<double> widths;
    // The third number is the width, as the boxes start at 0 0. Pages appear in the order they
    // were added.
    for (const auto& box : numbers_after(pdf, "/MediaBox")) widths.push_back(box[2]);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_GT(widths[1], widths[2]);  // 8-inch figure wider than the 4-inch one
    // 8 in are 576 points; with the margins and less the pads that is 584.4.
    EXPECT_NEAR(widths[1], 8 * 72 + 14.4 - 6, 8);
    EXPECT_EQ(pdf.find("/CreationDate"), std::string::npos);  // the same report, the same file
}

TEST(Outputs, FailuresAreErrors) {
    const fs::path dir = tmp_dir("failures");
    const auto fig = overlay();
    // The folder "missing" is never made, so opening the output must fail in each format, and the
    // writers may not create the folder themselves.
    for (const char* format : {"png", "jpg", "eps"})
        EXPECT_THROW(save_figure(*fig, dir / "missing" / "x", 300, format), lifetable_core::Error)
            << format;
    EXPECT_THROW(save_figure(*fig, dir / "x.gif", 300, "gif"), lifetable_core::Error);
    EXPECT_THROW(PdfDocument(dir / "missing" / "r.pdf"), lifetable_core::Error);
    try {
        save_figure(*fig, dir / "missing" / "x.png", 300, "png");
    } catch (const lifetable_core::Error& e) {
        // The message must name the file. The loop above already demands an error for this folder,
        // so a save that passes silently does not go unnoticed.
        EXPECT_NE(std::string(e.what()).find("x.png"), std::string::npos) << e.what();
    }
    // A figure far too large for an image gives a message, not an exhausted machine.
    EXPECT_THROW(render_png(*overlay({5000, 6}), 600), lifetable_core::Error);
    // EPS has no pixels to run out of, yet a page of 500 x 400 in, 36000 x 28800 points, is
    // refused as well.
    EXPECT_THROW(save_figure(*overlay({500, 400}), dir / "huge.eps", 300, "eps"),
                 lifetable_core::Error);
}

TEST(Outputs, AFailedWriteLeavesTheEarlierFile) {
    const fs::path dir = tmp_dir("full_disk");
    const auto fig = overlay();
    // Puts a known text where the output will go. The temporary stream closes at the end of its
    // statement, so the text is in the file before the save starts.
    const auto earlier = [](const fs::path& file) {
        std::ofstream(file) << "earlier";
        return file;
    };
    const auto holds_earlier = [](const fs::path& file) {
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        return text == "earlier";
    };
    {
        // The limit is an object of this block, so the count of files at the end of the test runs
        // after it is gone.
        const full_disk::FileSizeLimit limit(2000);
        for (const char* format : {"png", "jpg", "eps"}) {
            const fs::path file = earlier(dir / (std::string("figure.") + format));
            EXPECT_THROW(save_figure(*fig, file, 100, format), lifetable_core::Error) << format;
            EXPECT_TRUE(holds_earlier(file)) << format;
        }
        const fs::path pdf_file = earlier(dir / "report.pdf");
        // Opening, adding and closing stand in one statement, as the test does not care which of
        // them reports the failure.
        EXPECT_THROW(
            {
                PdfDocument pdf(pdf_file);
                pdf.add_page(*fig);
                pdf.close();
            },
            lifetable_core::Error);
        EXPECT_TRUE(holds_earlier(pdf_file));
        {
            // This document leaves its block without close, so its destructor must discard the
            // page and keep the earlier file.
            PdfDocument dropped(pdf_file);
            dropped.add_page(*overlay({1, 1}));
        }
        EXPECT_TRUE(holds_earlier(pdf_file)) << "a document never closed replaces nothing";
    }
    // Three figures and one report make four; a temporary file left by a failed write would raise
    // the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

TEST(Outputs, FigureCheckMeetsTheErrorsOfTheWriters) {
    const auto wide = overlay({60, 2});
    // At 300 dpi 60 in are about 18000 pixels, which passes; at 600 dpi the 36000 of the next
    // check do not.
    EXPECT_NO_THROW(check_figure_formats(*wide, 300, {"png", "jpg", "eps"}));
    EXPECT_THROW(check_figure_formats(*wide, 600, {"png"}), lifetable_core::Error);
    // Fails at 72 dpi just as the EPS save above does at 300, so a low resolution does not rescue
    // the size.
    EXPECT_THROW(check_figure_formats(*overlay({500, 400}), 72, {"eps"}), lifetable_core::Error);
    EXPECT_THROW(check_figure_formats(*overlay(), 72, {"gif"}), lifetable_core::Error);
    // Taller than a JPEG may be, yet fine as a PNG.
    const auto tall = overlay({2, 120});
    // 120 in at 600 dpi are about 72000 rows, more than the 65535 a JPEG can state. The PNG passes
    // although 36000 columns failed above, so that bound lies on the width, not on the height or
    // the number of pixels.
    EXPECT_NO_THROW(check_figure_formats(*tall, 600, {"png"}));
    // One format that cannot hold the figure fails the whole list, even with PNG beside it.
    EXPECT_THROW(check_figure_formats(*tall, 600, {"png", "jpg"}), lifetable_core::Error);
}

TEST(Outputs, ExtremeSizesStillDraw) {
    // 0.2 in are 14.4 points, hardly one line of text, so labels and margins leave the axes no
    // room. Drawing must still end in a readable image, for one axes and for stacked panels.
    for (FigSize size : {FigSize{0.2, 0.2}, FigSize{0.01, 30}, FigSize{40, 0.5}}) {
        const auto png = render_png(*overlay(size), 72);
        EXPECT_GT(decode(png).width, 0);
        const auto stacked = fig_ex(test_series::map_of({"A", "B", "C"}), {}, false, nullptr, size);
        EXPECT_GT(render_png(*stacked, 50).size(), 8u);
    }
}

TEST(Outputs, SameBytesFromSeveralThreads) {
    const auto fig = overlay();
    // Rendered alone first, as the reference for the parallel runs.
    const auto expected = render_png(*fig, 100);
    std::vector<std::future<std::vector<std::uint8_t>>> runs;
    // launch::async forces real threads; the default policy could put the work off until get and
    // run it one after the other. All four read the same figure, so rendering must neither change
    // it nor depend on unguarded shared state.
    for (int i = 0; i < 4; ++i)
        runs.push_back(std::async(std::launch::async, [&fig] { return render_png(*fig, 100); }));
    for (auto& r : runs) EXPECT_EQ(r.get(), expected);
}

// A daily series over a long life has far more points than any output has pixels: it is
// drawn at the output's resolution, with the same look (here a zigzag between 0 and 1 fills
// the band between them), in files of a size that does not grow with the points.
TEST(Outputs, ALongSeriesIsDrawnAtTheOutputsResolution) {
    // mx jumps between 0 and 1 at each age, so hundreds of strokes fall on one pixel column; lx
    // and ex are filled in just to keep the lists equally long.
    lifetable_core::Series s;
    for (int a = 0; a < 200000; ++a) {
        s.age.push_back(a);
        s.lx.push_back(1.0);
        s.mx.push_back(a % 2);
        s.ex.push_back(1.0);
    }
    const auto fig = fig_mx({{"A", s}}, {}, false, nullptr, {8, 6});
    MemorySink eps;
    write_eps(*fig, eps);
    // The limit is 4 MiB.
    EXPECT_LT(eps.bytes.size(), 4u << 20) << "every point and marker drawn would take 46 MB";

    const Pixels px = decode(render_png(*fig, 72));
    // One column in the middle of the image is enough, as the zigzag covers the whole width of the
    // axes.
    const int x = px.width / 2;
    // The two start crossed over, so that a column without any line pixel gives a negative height
    // and fails the check below.
    int top = px.height, bottom = -1;
    const Rgb c = style::palette[0];
    for (int y = 0; y < px.height; ++y) {
        const auto* p = &px.rgb[3 * (static_cast<std::size_t>(y) * px.width + x)];
        // The slack of 40 in 255 per channel also accepts pixels whose colour is slightly mixed at
        // the edges.
        const bool line = std::abs(p[0] - c.r * 255) < 40 && std::abs(p[1] - c.g * 255) < 40 &&
                          std::abs(p[2] - c.b * 255) < 40;
        if (!line) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // The curve spans most of the axes' height, so its ink must cover more than half of the image;
    // thinning that lost the peaks or the troughs would fall short.
    EXPECT_GT(bottom - top, px.height / 2) << "the band from 0 to 1 is inked";
}

}  // namespace
