// SPDX-License-Identifier: GPL-3.0-or-later
#include "zip_part.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

#include "core/error.h"

namespace workbook::detail {

using lifetable_core::Error;

namespace {

// Deflate cannot shrink data by much more than 1:1032; a part claiming more is forged.
constexpr std::uint64_t max_inflate_ratio = 1100;

// What the first bytes of the file say it is, for a message that helps the user.
enum class FileKind { zip, empty_zip, ole, other };

// Looks at no more than the first 8 bytes. gcount() limits the view to what was really read, so a
// short or empty file ends up as `other` instead of matching on padding.
FileKind sniff(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read file: " + path.string());
    std::array<char, 8> magic{};
    in.read(magic.data(), magic.size());
    const std::string_view head(magic.data(), static_cast<std::size_t>(in.gcount()));
    if (head.starts_with("PK\x03\x04")) return FileKind::zip;
    if (head.starts_with("PK\x05\x06")) return FileKind::empty_zip;
    if (head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return FileKind::ole;
    return FileKind::other;
}

}  // namespace

void damaged(const std::string& what) {
    throw Error("Damaged workbook: " + what);
}

std::string in_quotes(const std::string& part) {
    return "'" + part + "'";
}

// Rounds down to whole units: 1,572,864 bytes read as "1 MiB", and 1023 stay "1023 bytes".
std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1ull << 20)) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1ull << 10)) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Goes from the cheapest and clearest refusal to the least specific one, so the user gets the most
// helpful message. The type of the file must be settled before sniff() opens it.
Archive::Archive(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // With the error code passed, status() does not throw. A status that cannot be determined
    // counts as not existing, so it gives this message too.
    if (!std::filesystem::exists(status)) throw Error("File not found: " + path.string());
    if (std::filesystem::is_directory(status)) throw Error("Not a file: " + path.string());
    // A pipe or a device would be read without end, or block before the first byte.
    if (!std::filesystem::is_regular_file(status))
        throw Error("Not a regular file: " + path.string() +
                    " (a workbook is read from a file, not from a pipe or a device).");
    switch (sniff(path)) {
        case FileKind::ole:
            throw Error(
                "Not an XLSX workbook (an encrypted workbook or an Excel 97-2003 file; save it "
                "as an unprotected .xlsx).");
        case FileKind::other:
            throw Error("Not an XLSX workbook (not a ZIP archive).");
        case FileKind::empty_zip:
            throw Error("Not an XLSX workbook (an empty ZIP archive).");
        case FileKind::zip:
            break;
    }
    int code = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (zip_ != nullptr) return;
    if (code == ZIP_ER_MEMORY)
        throw Error(lifetable_core::out_of_memory_message("opening the workbook"));
    // Failures of access are kept apart from a broken archive; the remaining codes are reported as
    // damage.
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
        throw Error("Cannot read file: " + path.string());
    damaged("the file is truncated or its ZIP structure is broken.");
}

// An exact match wins over one that differs in case, which matters when an archive holds both
// spellings. Empty means neither search found the part.
std::optional<zip_uint64_t> Archive::locate(const std::string& name) const {
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
    if (index < 0) index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
}

void ZipPart::read_failed() const {
    damaged("part " + in_quotes(name_) + " cannot be read (" + zip_file_strerror(file_) + ").");
}

// Checks the declared sizes before the part is opened, so a part that is too large is refused
// without inflating a byte.
ZipPart::ZipPart(const Archive& archive, const std::string& name, std::uint64_t limit)
    : name_(name) {
    const auto index = archive.locate(name);
    if (!index) damaged("part " + in_quotes(name) + " is missing.");
    zip_stat_t st;
    zip_stat_init(&st);
    // The size field has a meaning only when its bit in `valid` is set, so the bit is tested
    // before the limit is applied.
    if (zip_stat_index(archive.handle(), *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        damaged("part " + in_quotes(name) + " has no readable size.");
    if (st.size > limit)
        throw Error("Workbook part too large: " + in_quotes(name) + " inflates to " +
                    size_text(st.size) + " (at most " + size_text(limit) + ").");
    // Parts of up to 65,536 bytes skip the ratio test, and the divisor is at least 1 so that a
    // compressed size of zero cannot divide by zero. A claim of 10,485,760 bytes from 9,000 gives
    // 1165 and is refused; from 10,000 it gives 1048 and passes.
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > 65536 &&
        st.size / std::max<std::uint64_t>(st.comp_size, 1) > max_inflate_ratio)
        throw Error("Workbook part too large: " + in_quotes(name) + " claims to inflate from " +
                    size_text(st.comp_size) + " to " + size_text(st.size) + ".");
    file_ = zip_fopen_index(archive.handle(), *index, 0);
    if (file_ == nullptr)
        damaged("part " + in_quotes(name) + " cannot be opened (" + zip_strerror(archive.handle()) +
                ").");
    size_ = remaining_ = st.size;
}

// May deliver fewer bytes than asked for. `size` must be above zero while bytes remain, since a
// count of zero from the library is taken as a part that ends early. The declared end is confirmed
// only by the call made after the last byte, so callers must read until they get 0.
std::size_t ZipPart::read(char* out, std::size_t size) {
    if (finished_) return 0;
    if (remaining_ == 0) {
        // Reading past the declared end both detects extra bytes and lets the inflater
        // check the part's checksum.
        char extra = 0;
        const zip_int64_t got = zip_fread(file_, &extra, 1);
        if (got < 0) read_failed();
        if (got > 0) damaged("part " + in_quotes(name_) + " holds more data than it declares.");
        // Set only after the check has passed; later calls return 0 without touching the library
        // again.
        finished_ = true;
        return 0;
    }
    // Never asks for more than the declared size, so surplus data is left for the check above to
    // find.
    const auto want = static_cast<zip_uint64_t>(std::min<std::uint64_t>(size, remaining_));
    const zip_int64_t got = zip_fread(file_, out, want);
    if (got < 0) read_failed();
    if (got == 0) damaged("part " + in_quotes(name_) + " is shorter than it declares.");
    remaining_ -= static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

// The string gets its full size up front, which the limit passed to ZipPart bounds. The loop ends
// because each read either delivers at least one byte or throws.
std::string read_whole_part(const Archive& archive, const std::string& name, std::uint64_t limit) {
    ZipPart part(archive, name, limit);
    std::string data(part.size(), '\0');
    std::size_t filled = 0;
    while (filled < data.size()) filled += part.read(data.data() + filled, data.size() - filled);
    char probe = 0;
    // All declared bytes are in by now, so this call delivers nothing; it triggers the end check
    // in read(), for an empty part as well.
    part.read(&probe, 1);
    return data;
}

}  // namespace workbook::detail
