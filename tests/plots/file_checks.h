// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading back what the figure writers wrote: PNG chunks and pixels, TIFF tags and pixels, PDF
// and EPS boxes.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace file_checks {

// The four numbers after every occurrence of `key` ("%%BoundingBox: 0 0 W H", "/MediaBox [0 0 W
// H]").
inline std::vector<std::array<double, 4>> numbers_after(const std::string& text,
                                                        const std::string& key) {
    std::vector<std::array<double, 4>> out;
    // The search resumes one byte after a hit, so every occurrence is tried, in the order of the
    // text.
    for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 1)) {
        std::array<double, 4> v{};
        const char* p = text.c_str() + pos + key.size();
        while (*p == ' ' || *p == '[') ++p;
        // A key with fewer than four numbers behind it is skipped, not reported as zeros.
        if (std::sscanf(p, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) == 4) out.push_back(v);
    }
    return out;
}

// Binary mode keeps line ends and zero bytes as they are. A file that cannot be opened gives an
// empty string.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// PNG stores integers with the high byte first: 00 00 2E 23 gives 11811.
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// The pixels-per-metre of the pHYs chunk, or 0 when there is none.
inline std::uint32_t phys_ppm(const std::vector<std::uint8_t>& png) {
    // The chunks start after the 8-byte signature. Length, type and checksum take 4 bytes each,
    // hence the 12 around the data.
    for (std::size_t i = 8; i + 12 <= png.size();) {
        const std::uint32_t len = be32(&png[i]);
        // The data start at i + 8: x resolution, then y at i + 12, then the unit byte at i + 16.
        if (std::string(png.begin() + static_cast<long>(i) + 4,
                        png.begin() + static_cast<long>(i) + 8) == "pHYs") {
            EXPECT_EQ(png[i + 16], 1);  // unit: metre
            EXPECT_EQ(be32(&png[i + 8]), be32(&png[i + 12]));
            return be32(&png[i + 8]);
        }
        i += 12 + len;
    }
    return 0;
}

// Rows run from the top without padding, three bytes a pixel: in an image 100 wide, pixel (5, 2)
// starts at byte 615. The position given to white must lie inside the image.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool white(int x, int y) const {
        const auto* p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
};

inline Pixels decode(const std::vector<std::uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // The first call fills in width and height; the format must be set before PNG_IMAGE_SIZE,
    // which depends on all three.
    image.format = PNG_FORMAT_RGB;
    Pixels px{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    px.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, px.rgb.data(), 0, nullptr));
    return px;
}

// A TIFF file as a reader sees it: its compression, resolution, unit and RGB pixels.
struct Tiff {
    // TIFFGetField stores through plain pointers, so these types must stay the ones libtiff uses
    // for the tags.
    std::uint16_t compression = 0, unit = 0, photometric = 0, samples = 0, bits = 0;
    float x_dpi = 0, y_dpi = 0;
    Pixels px;
};

inline Tiff read_tiff(const std::filesystem::path& file) {
    Tiff out;
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    EXPECT_NE(tif, nullptr) << file;
    // EXPECT_NE records the failure but goes on, so a null handle has to leave here.
    if (!tif) return out;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &out.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &out.photometric);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &out.x_dpi);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &out.y_dpi);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &out.unit);
    // libtiff packs a pixel into one 32-bit word. The top-left orientation gives the row order of
    // Pixels, and alpha is dropped below.
    std::vector<std::uint32_t> abgr(static_cast<std::size_t>(width) * height);
    EXPECT_EQ(TIFFReadRGBAImageOriented(tif, width, height, abgr.data(), ORIENTATION_TOPLEFT, 0),
              1);
    TIFFClose(tif);
    out.px.width = static_cast<int>(width);
    out.px.height = static_cast<int>(height);
    for (std::uint32_t p : abgr)
        for (std::uint32_t v : {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)})
            out.px.rgb.push_back(static_cast<std::uint8_t>(v));
    return out;
}

}  // namespace file_checks
