// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where an encoder's bytes go: a memory buffer or a file, with write failures reported as
// errors the user can read.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/atomic_file.h"

namespace plot_utils {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(const void* data, std::size_t size) = 0;
};

class MemorySink final : public ByteSink {
  public:
    void write(const void* data, std::size_t size) override;
    std::vector<std::uint8_t> bytes;
};

// Writes a file that replaces an older one of its name at `close`; a sink dropped before
// leaves the older file as it was (lifetable_core::AtomicFile). Throws lifetable_core::Error
// when the file cannot be created or written.
class FileSink final : public ByteSink {
  public:
    explicit FileSink(const std::filesystem::path& file) : file_(file) {}
    void write(const void* data, std::size_t size) override { file_.write(data, size); }
    void close() { file_.commit(); }

  private:
    lifetable_core::AtomicFile file_;
};

}  // namespace plot_utils
