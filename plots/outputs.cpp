// The figure outputs the callers name: PNG in memory, image files, multi-page PDF.
#include <cairo-pdf.h>

#include <algorithm>
#include <string>

#include "core/error.h"
#include "plots/byte_sink.h"
#include "plots/charts.h"
#include "plots/jpeg_writer.h"
#include "plots/png_writer.h"
#include "plots/raster.h"
#include "plots/vector_output.h"

namespace plot_utils {
namespace {

// The same figure gives the same file whenever it is written, so the writing time stays out.
std::vector<std::uint8_t> without_creation_date(const std::vector<std::uint8_t>& eps) {
    static const std::string key = "\n%%CreationDate:";
    const auto begin = std::search(eps.begin(), eps.end(), key.begin(), key.end());
    if (begin == eps.end()) return eps;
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
    if (format != "png" && format != "jpg" && format != "eps")
        throw lifetable_core::Error("Unknown image format: " + format);
    if (format == "eps") {
        // Drawn before the file is opened, so a figure that cannot be drawn leaves no file.
        MemorySink eps;
        write_eps(fig, eps);
        const auto bytes = without_creation_date(eps.bytes);
        FileSink out(file);
        out.write(bytes.data(), bytes.size());
        out.close();
        return;
    }
    const RasterFigure raster(fig, dpi);
    FileSink out(file);
    if (format == "png")
        write_png(raster, out);
    else
        write_jpeg(raster, out);
    out.close();
}

struct PdfDocument::Impl {
    explicit Impl(const std::filesystem::path& file)
        : sink(file),
          stream{&sink, {}},
          surface(cairo_pdf_surface_create_for_stream(&CairoStream::write, &stream, 72, 72)) {}
    ~Impl() { cairo_surface_destroy(surface); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    FileSink sink;
    CairoStream stream;
    cairo_surface_t* surface;
    bool closed = false;
};

PdfDocument::PdfDocument(const std::filesystem::path& file) : impl_(std::make_unique<Impl>(file)) {
    check_cairo(impl_->surface, impl_->stream);
}

PdfDocument::~PdfDocument() {
    if (impl_ && !impl_->closed) {
        try {
            close();
        } catch (const lifetable_core::Error&) {
            // A destructor cannot report; callers that care call close() themselves.
        }
    }
}

void PdfDocument::add_page(const Figure& fig) {
    if (impl_->closed) throw lifetable_core::Error("The PDF document is already closed.");
    const VectorPage page = vector_page(fig);
    cairo_pdf_surface_set_size(impl_->surface, page.width, page.height);
    cairo_t* cr = cairo_create(impl_->surface);
    draw_vector_page(cr, fig, page);
    cairo_show_page(cr);
    cairo_destroy(cr);
    check_cairo(impl_->surface, impl_->stream);
}

void PdfDocument::close() {
    if (impl_->closed) return;
    impl_->closed = true;
    cairo_surface_finish(impl_->surface);
    check_cairo(impl_->surface, impl_->stream);
    impl_->sink.close();
}

}  // namespace plot_utils
