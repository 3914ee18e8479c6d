#include "workbook/template_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/error.h"

namespace workbook {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw lifetable_core::Error(what + " " + path.string() + ": " + std::strerror(error));
}

File open_template(const std::filesystem::path& template_file) {
    std::error_code ec;
    if (std::filesystem::is_directory(template_file, ec))
        fail("Cannot read template", template_file, EISDIR);
    File in(std::fopen(template_file.string().c_str(), "rb"));
    if (!in) fail("Cannot read template", template_file, errno);
    return in;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

void copy_bytes(std::FILE* in, const std::filesystem::path& template_file, std::FILE* out,
                const std::filesystem::path& dest) {
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0 && std::fwrite(buffer, 1, n, out) != n) fail("Cannot write", dest, errno);
        if (n < sizeof buffer) break;
    }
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
    // Opening the destination for writing would empty the template before it is read.
    if (same_file(template_file, dest)) return dest;

    File out(std::fopen(dest.string().c_str(), "wb"));
    if (!out) fail("Cannot write", dest, errno);
    try {
        copy_bytes(in.get(), template_file, out.get(), dest);
        if (std::fclose(out.release()) != 0) fail("Cannot write", dest, errno);
    } catch (const lifetable_core::Error&) {
        // A partial copy is not a workbook anyone can fill in.
        out.reset();
        std::filesystem::remove(dest, ec);
        throw;
    }
    return dest;
}

}  // namespace workbook
