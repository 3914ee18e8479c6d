// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file that appears under its name only once it is complete. Its bytes go to a new file
// beside it, which replaces the name when committed; a failure or an abandoned write removes
// that file, so an earlier file of the name stays as it was and a cut-off file never looks
// finished. A link planted at the name is replaced, never followed.
#include <cstddef>
#include <filesystem>
#include <vector>

namespace lifetable_core {

class AtomicFile {
  public:
    // Creates the temporary file in the folder of `file`, which must exist. A name that is
    // a device (such as /dev/null) is written in place, as there is nothing to replace.
    // Throws Error "Cannot write <file>: <reason>." when the folder takes no new file or the
    // name is a folder.
    explicit AtomicFile(const std::filesystem::path& file);
    // Removes the temporary file unless committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& path() const { return file_; }
    // Where a library that opens files by name writes the bytes instead of write(); it may
    // also replace this file with one of its own.
    const std::filesystem::path& temp_path() const { return temp_; }

    // Throws Error naming the final file when a byte cannot be written.
    void write(const void* data, std::size_t size);

    // Puts the bytes on disk and the file under its name. Throws Error on a failure, after
    // which the earlier file of the name is untouched.
    void commit();

  private:
    [[noreturn]] void fail(int error) const;
    void flush_buffer();
    void write_all(const unsigned char* bytes, std::size_t size);
    // The system's reason when closing failed, else 0.
    int close_fd();

    std::filesystem::path file_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool in_place_ = false;
    bool committed_ = false;
    std::vector<unsigned char> buffer_;
};

}  // namespace lifetable_core
