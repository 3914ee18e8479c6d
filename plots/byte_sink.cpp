#include "plots/byte_sink.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/error.h"

namespace plot_utils {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int err) {
    throw lifetable_core::Error("Cannot write " + path.string() + ": " + std::strerror(err) + ".");
}

}  // namespace

void MemorySink::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

FileSink::FileSink(const std::filesystem::path& file) : path_(file) {
    file_ = std::fopen(file.c_str(), "wb");
    if (file_ == nullptr) fail(path_, errno);
}

FileSink::~FileSink() {
    if (file_ != nullptr) std::fclose(file_);
}

void FileSink::write(const void* data, std::size_t size) {
    if (file_ == nullptr) fail(path_, EBADF);
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) fail(path_, errno);
}

void FileSink::close() {
    if (file_ == nullptr) return;
    std::FILE* f = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(f) == 0;
    const int err = errno;
    if (std::fclose(f) != 0 || !flushed) fail(path_, flushed ? errno : err);
}

}  // namespace plot_utils
