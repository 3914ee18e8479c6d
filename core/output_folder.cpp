// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/error.h"

namespace lifetable_core {
namespace {

namespace fs = std::filesystem;

// A held folder is reached through the process's own descriptor table, which names the
// opened folder itself rather than the path it was opened by.
constexpr std::string_view kHeldPrefix = "/proc/self/fd/";

std::string reason(int error) {
    return std::strerror(error);
}

}  // namespace

OutputFolder::OutputFolder(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}

// The source is left with descriptor -1, which its destructor skips, so exactly one object closes
// the folder.
OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    // A self-move would otherwise close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// Creates missing parents too and follows links in the path, unlike sub(), which refuses a link.
OutputFolder OutputFolder::chosen(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw Error("Cannot create the folder " + shown_path(folder).string() + ": " +
                    ec.message() + ".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message can overwrite errno.
        const int error = errno;
        throw Error("Cannot create the folder " + shown_path(folder).string() + ": " +
                    (error == ENOTDIR ? std::string("a file of that name exists") : reason(error)) +
                    ".");
    }
    return OutputFolder(fd, folder);
}

OutputFolder OutputFolder::sub(const std::string& name) const {
    const fs::path shown = path_ / name;
    // An existing entry is accepted here; the open below decides whether it is a real folder. Both
    // calls work relative to the held descriptor, so renaming the parent meanwhile does not
    // redirect them.
    if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST)
        throw Error("Cannot create the folder " + shown.string() + ": " + reason(errno) + ".");
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return OutputFolder(fd, shown);
    const int error = errno;
    // Only picks the message. The link test comes before the ENOTDIR one because opening a link
    // with these flags can also report ENOTDIR.
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        throw Error(shown.string() +
                    " is a link; an export writes only into real folders inside the chosen "
                    "one. Remove the link or choose another folder.");
    if (error == ENOTDIR)
        throw Error("Cannot create the folder " + shown.string() + ": a file of that name exists.");
    throw Error("Cannot open the folder " + shown.string() + ": " + reason(error) + ".");
}

// With descriptor 7, "a.csv" becomes "/proc/self/fd/7/a.csv". The path is valid only while this
// object keeps the descriptor open.
fs::path OutputFolder::file(const std::string& name) const {
    return fs::path(std::string(kHeldPrefix) + std::to_string(fd_)) / name;
}

std::vector<std::string> OutputFolder::file_names() const {
    std::vector<std::string> names;
    // closedir() closes the descriptor it was given, so it gets a duplicate. The duplicate shares
    // its read position with fd_, hence the rewind before reading.
    const int fd = ::dup(fd_);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        // Links are not followed, so links, subfolders, "." and ".." are all left out.
        if (::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void OutputFolder::remove_file(const std::string& name) const {
    // A file that is already gone counts as removed.
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT)
        throw Error("Cannot remove " + (path_ / name).string() + ": " + reason(errno) + ".");
}

fs::path shown_path(const fs::path& path) {
    const std::string text = path.string();
    if (text.rfind(kHeldPrefix, 0) != 0) return path;
    // For "/proc/self/fd/7/a.csv" the search starts at 14 and finds 15: the link is
    // "/proc/self/fd/7" and the rest "a.csv". Without a further slash the whole text is the link.
    const std::size_t end = text.find('/', kHeldPrefix.size());
    const std::string fd_link = text.substr(0, end);
    char target[4096];
    // readlink() adds no terminating null, so the text is built from the returned length.
    const ssize_t n = ::readlink(fd_link.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    const fs::path folder(std::string(target, static_cast<std::size_t>(n)));
    return end == std::string::npos ? folder : folder / text.substr(end + 1);
}

}  // namespace lifetable_core
