// SPDX-License-Identifier: GPL-3.0-or-later
// The figure outputs the callers name: PNG in memory, image files, multi-page PDF.
#include <cairo-pdf.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/error.h"
#include "font_lock.h"
#include "plots/byte_sink.h"
#include "plots/charts.h"
#include "plots/jpeg_writer.h"
#include "plots/png_writer.h"
#include "plots/raster.h"
#include "plots/tiff_writer.h"
#include "plots/vector_output.h"

namespace plot_utils {
namespace {

// The same figure gives the same file whenever it is written, so the writing time stays out.
std::vector<std::uint8_t> without_creation_date(const std::vector<std::uint8_t>& eps) {
    static const std::string key = "\n%%CreationDate:";
    // The key begins with a newline, so it matches only at the start of a line, and only the first
    // match is removed.
    const auto begin = std::search(eps.begin(), eps.end(), key.begin(), key.end());
    if (begin == eps.end()) return eps;
    // Starting one past the match skips the key's own newline. The newline that ends the date line
    // is kept in its place: "A\n%%CreationDate: x\nB" becomes "A\nB".
    const auto end = std::find(begin + 1, eps.end(), '\n');
    std::vector<std::uint8_t> out(eps.begin(), begin);
    out.insert(out.end(), end, eps.end());
    return out;
}

}  // namespace

std::vector<std::uint8_t> render_png(const Figure& fig, double dpi) {
    const RasterFigure raster(fig, dpi);
    MemorySink sink;
    write_png(raster, sink);
    return std::move(sink.bytes);
}

void save_figure(const Figure& fig, const std::filesystem::path& file, int dpi,
                 const std::string& format) {
    save_figure_formats(fig, {file}, dpi, {format});
}

namespace {

void check_known(const std::vector<std::string>& formats) {
    for (const auto& format : formats)
        if (format != "png" && format != "jpg" && format != "tiff" && format != "eps")
            throw lifetable_core::Error("Unknown image format: " + format);
}

std::ptrdiff_t count_of(const std::vector<std::string>& formats, const char* format) {
    return std::count(formats.begin(), formats.end(), format);
}

}  // namespace

// Goes through the format names, the vector page, the raster and the JPEG size without encoding or
// writing a file, so a caller can meet their errors before any output exists.
void check_figure_formats(const Figure& fig, int dpi, const std::vector<std::string>& formats) {
    check_known(formats);
    // In the order save_figure_formats meets them.
    if (count_of(formats, "eps") > 0) vector_page(fig);
    if (count_of(formats, "png") + count_of(formats, "jpg") + count_of(formats, "tiff") == 0)
        return;
    const RasterFigure raster(fig, dpi);
    if (count_of(formats, "jpg") > 0) check_jpeg_size(raster);
}

// files[i] is written in formats[i]. All encoding goes to memory first and files are opened only
// in the last loop, so an encoding error touches none of them; an error in that loop can leave
// earlier files already written.
void save_figure_formats(const Figure& fig, const std::vector<std::filesystem::path>& files,
                         int dpi, const std::vector<std::string>& formats) {
    if (files.size() != formats.size())
        throw lifetable_core::Error("Every figure file needs its format.");
    check_known(formats);
    const auto count = [&](const char* format) { return count_of(formats, format); };

    // The vector file does not depend on the resolution: drawn once, however often it is asked for.
    std::vector<std::uint8_t> eps;
    if (count("eps") > 0) {
        MemorySink sink;
        write_eps(fig, sink);
        eps = without_creation_date(sink.bytes);
    }
    // One sink per format, sized up front because the encoders keep references into this vector
    // and growing it would move the sinks. The entries for "eps" stay empty.
    std::vector<MemorySink> encoded(formats.size());
    if (count("png") + count("jpg") + count("tiff") > 0) {
        const RasterFigure raster(fig, dpi);
        std::vector<std::unique_ptr<PngEncoder>> pngs;
        std::vector<std::unique_ptr<JpegEncoder>> jpegs;
        std::vector<std::unique_ptr<TiffEncoder>> tiffs;
        // Borrowed pointers: the three vectors above own the encoders. Those live on the heap, so
        // they stay put when the vectors grow.
        std::vector<RowConsumer*> consumers;
        for (std::size_t i = 0; i < formats.size(); ++i) {
            if (formats[i] == "png")
                consumers.push_back(
                    pngs.emplace_back(std::make_unique<PngEncoder>(raster, encoded[i])).get());
            if (formats[i] == "jpg")
                consumers.push_back(
                    jpegs.emplace_back(std::make_unique<JpegEncoder>(raster, encoded[i])).get());
            if (formats[i] == "tiff")
                consumers.push_back(
                    tiffs.emplace_back(std::make_unique<TiffEncoder>(raster, encoded[i])).get());
        }
        // One rendering pass feeds every encoder. They can be finished only after it, when the
        // last row has arrived.
        render_bands(raster, consumers);
        for (auto& png : pngs) png->finish();
        for (auto& jpeg : jpegs) jpeg->finish();
        for (auto& tiff : tiffs) tiff->finish();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& bytes = formats[i] == "eps" ? eps : encoded[i].bytes;
        FileSink out(files[i]);
        out.write(bytes.data(), bytes.size());
        out.close();
    }
}

// The surface writes through `stream`, which points to `sink`. Members are built in declaration
// order, so both must stay declared before the surface.
struct PdfDocument::Impl {
    explicit Impl(const std::filesystem::path& file)
        : sink(file),
          stream{&sink, {}},
          surface(cairo_pdf_surface_create_for_stream(&CairoStream::write, &stream, 72, 72)) {}
    // Destroying an unfinished surface can still write output. This body runs before the members
    // are destroyed, so the stream and sink are still there to receive it.
    ~Impl() {
        const detail::FontLock lock(detail::font_lock());
        cairo_surface_destroy(surface);
    }
    // A copy would hold a stream pointing into the other object's sink and would destroy the same
    // surface twice.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    FileSink sink;
    CairoStream stream;
    cairo_surface_t* surface;
    bool closed = false;
};

PdfDocument::PdfDocument(const std::filesystem::path& file) : impl_(std::make_unique<Impl>(file)) {
    check_cairo(impl_->surface, impl_->stream);
    // Without a creation date the same report gives the same file whenever it is written.
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
}

// Left without close(), the document is dropped: the file it would replace stays as it was.
PdfDocument::~PdfDocument() = default;

// Adds one page of the figure's own size. The lock is taken before `closed` is read, so a close()
// on another thread cannot slip in between the test and the drawing.
void PdfDocument::add_page(const Figure& fig) {
    const detail::FontLock lock(detail::font_lock());
    if (impl_->closed) throw lifetable_core::Error("The PDF document is already closed.");
    const VectorPage page = vector_page(fig);
    // Cairo takes a new page size only before anything is drawn on the page, so this must precede
    // the drawing. It also replaces the 72 by 72 size the surface was created with.
    cairo_pdf_surface_set_size(impl_->surface, page.width, page.height);
    cairo_t* cr = cairo_create(impl_->surface);
    draw_vector_page(cr, fig, page);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Cairo calls do not throw; errors stay recorded on the surface, so one check after drawing
    // covers the page.
    check_cairo(impl_->surface, impl_->stream);
}

void PdfDocument::close() {
    const detail::FontLock lock(detail::font_lock());
    if (impl_->closed) return;
    // Set before the steps that can throw, so a close() that failed is not tried again: a second
    // call returns at once.
    impl_->closed = true;
    // Finishing writes the rest of the PDF through the sink, so it has to come before the sink is
    // closed. The check between them keeps a failed document from reaching sink_.close().
    cairo_surface_finish(impl_->surface);
    check_cairo(impl_->surface, impl_->stream);
    impl_->sink.close();
}

}  // namespace plot_utils
