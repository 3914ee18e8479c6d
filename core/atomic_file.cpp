// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "core/error.h"
#include "core/output_folder.h"

namespace lifetable_core {
namespace {

namespace fs = std::filesystem;

// Writes a file under a temporary name beside its target and renames it over the target at commit.
// Small pieces gather in buffer_ up to this size, and larger ones go straight to write_all. commit
// flushes, closes, syncs and renames in that order, and the destructor removes a temporary file
// that was not committed. A device is opened directly and skips the sync and the rename.
constexpr std::size_t buffer_bytes = 64 * 1024;
// The temporary name keeps the start of the final one, so that a file left by a killed
// program tells what it was; cut well below the longest name a folder takes.
constexpr std::size_t kept_name_bytes = 64;

std::string random_tag() {
    thread_local std::mt19937_64 engine{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid())};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(8, '0');
    // sizeof counts the closing zero byte too, hence the - 1.
    for (char& c : tag) c = digits[engine() % (sizeof digits - 1)];
    return tag;
}

std::string kept_name(const fs::path& file) {
    std::string name = file.filename().string();
    if (name.size() <= kept_name_bytes) return name;
    // Steps back over UTF-8 continuation bytes so that the cut splits no character: if a two-byte
    // character fills bytes 63 and 64, the cut moves from 64 to 63.
    std::size_t cut = kept_name_bytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

bool is_device(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

}  // namespace

AtomicFile::AtomicFile(const fs::path& file) : file_(file) {
    struct stat existing {};
    // lstat sees a link as itself, so a link to a device or folder is replaced like a plain file.
    const bool exists = ::lstat(file_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(EISDIR);
    if (exists && is_device(existing.st_mode)) {
        in_place_ = true;
        // A library writing by temp_path() thus reaches the device itself; in_place_ keeps the
        // destructor from unlinking it.
        temp_ = file_;
        fd_ = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) fail(errno);
        return;
    }
    // The same folder as the target, since rename cannot cross file systems.
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = folder / ("." + kept_name(file_) + "." + random_tag() + ".tmp");
        // O_EXCL fails with EEXIST when the name is taken, even by a link, and the loop then tries
        // another tag. Another error, or the 101st clash, ends it.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) fail(errno);
    }
    // A file replaced keeps who may read it.
    if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd_, existing.st_mode & 07777);
}

AtomicFile::~AtomicFile() {
    static_cast<void>(close_fd());
    if (!committed_ && !in_place_) ::unlink(temp_.c_str());
}

void AtomicFile::fail(int error) const {
    throw Error("Cannot write " + shown_path(file_).string() + ": " + std::strerror(error) + ".");
}

int AtomicFile::close_fd() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    // Cleared before closing, so a second call returns 0 and cannot close a descriptor number that
    // has since been reused.
    fd_ = -1;
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) fail(EBADF);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Flushing first keeps the bytes in order. With 60 KiB held, a 10 KiB piece empties the buffer
    // and is then stored; a 70 KiB piece empties it and is written directly.
    if (buffer_.size() + size > buffer_bytes) flush_buffer();
    if (size < buffer_bytes)
        buffer_.insert(buffer_.end(), bytes, bytes + size);
    else
        write_all(bytes, size);
}

void AtomicFile::flush_buffer() {
    write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void AtomicFile::write_all(const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes would leave the loop without progress, so it is reported as a full
        // disk. A short write just moves on to the rest.
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::commit() {
    if (committed_) return;
    if (fd_ >= 0) flush_buffer();
    if (const int error = close_fd(); error != 0) fail(error);
    if (in_place_) {
        committed_ = true;
        return;
    }
    // By name: a library writing by name may have put a file of its own there.
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail(errno);
    const bool synced = ::fsync(fd) == 0;
    // Saved here because the close that follows may change errno.
    const int sync_error = errno;
    ::close(fd);
    if (!synced) fail(sync_error);
    // Comes after the sync, so that the name does not pass to bytes still waiting to reach the
    // disk.
    if (::rename(temp_.c_str(), file_.c_str()) != 0) fail(errno);
    committed_ = true;
}

}  // namespace lifetable_core
