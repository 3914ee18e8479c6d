// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The workbook's ZIP archive and the bytes of one part, never more than the part declares;
// with the one-line messages every reader failure is worded in. Inside the reader only; uses
// libzip.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "xml_stream.h"

namespace workbook::detail {

[[noreturn]] void damaged(const std::string& what);
std::string in_quotes(const std::string& part);
// "12 MiB", "3 KiB", "100 bytes": sizes in messages.
std::string size_text(std::uint64_t bytes);

// An open archive. Opening tells a missing file, a folder, an old binary or encrypted
// workbook, a file that is no ZIP archive and a broken one apart, each by its own message.
class Archive {
  public:
    explicit Archive(const std::filesystem::path& path);
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The entry of a part name, matched exactly first, then ignoring case.
    std::optional<zip_uint64_t> locate(const std::string& name) const;
    bool contains(const std::string& name) const { return locate(name).has_value(); }
    zip_t* handle() const { return zip_; }

  private:
    zip_t* zip_ = nullptr;
};

// One part's bytes, never more than its declared size: the inflater itself does not stop
// there, so a part that yields more, or less, is treated as damage. A part declaring more
// than `limit` bytes, or an inflation ratio no deflate stream reaches, is refused unopened.
class ZipPart final : public ByteSource {
  public:
    ZipPart(const Archive& archive, const std::string& name, std::uint64_t limit);
    ~ZipPart() override { zip_fclose(file_); }
    ZipPart(const ZipPart&) = delete;
    ZipPart& operator=(const ZipPart&) = delete;

    std::uint64_t size() const { return size_; }
    std::size_t read(char* out, std::size_t size) override;

  private:
    [[noreturn]] void read_failed() const;

    std::string name_;
    zip_file_t* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t remaining_ = 0;
    bool finished_ = false;
};

std::string read_whole_part(const Archive& archive, const std::string& name, std::uint64_t limit);

}  // namespace workbook::detail
