// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/template_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/atomic_file.h"
#include "core/error.h"

namespace workbook {
namespace {

// Copies one file byte for byte into a folder. The source is opened first, then the folder is
// made, and the bytes go in chunks through an AtomicFile that is committed only after the source
// has been read to its end without an error. Failures leave as lifetable_core::Error, and the FILE
// handle is closed on those paths too because a unique_ptr owns it.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw lifetable_core::Error(what + " " + path.string() + ": " + std::strerror(error));
}

File open_template(const std::filesystem::path& template_file) {
    std::error_code ec;
    // On some platforms fopen opens a directory for reading and only the first read fails, so a
    // directory is refused here by name.
    if (std::filesystem::is_directory(template_file, ec))
        fail("Cannot read template", template_file, EISDIR);
    File in(std::fopen(template_file.string().c_str(), "rb"));
    if (!in) fail("Cannot read template", template_file, errno);
    return in;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // With an error code, equivalent returns false instead of throwing when the destination does
    // not exist yet, and the copy goes ahead.
    return std::filesystem::equivalent(a, b, ec);
}

void copy_bytes(std::FILE* in, const std::filesystem::path& template_file,
                lifetable_core::AtomicFile& out) {
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        out.write(buffer, n);
        if (n < sizeof buffer) break;
    }
    // A short read means either the end or an error; throwing here keeps copy_template from
    // reaching commit.
    if (std::ferror(in)) fail("Cannot read template", template_file, errno);
}

}  // namespace

std::filesystem::path copy_template(const std::filesystem::path& template_file,
                                    const std::filesystem::path& dest_folder) {
    File in = open_template(template_file);
    std::error_code ec;
    std::filesystem::create_directories(dest_folder, ec);
    if (ec)
        throw lifetable_core::Error("Cannot create folder " + dest_folder.string() + ": " +
                                    ec.message());

    const std::filesystem::path dest = dest_folder / template_file.filename();
    // The template is already there: nothing to copy.
    if (same_file(template_file, dest)) return dest;

    // A partial copy is not a workbook anyone can fill in: the copy appears only once whole.
    lifetable_core::AtomicFile out(dest);
    copy_bytes(in.get(), template_file, out);
    out.commit();
    return dest;
}

}  // namespace workbook
