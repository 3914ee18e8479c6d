// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/delimited_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/utf8.h"
#include "workbook/cell_parse.h"

namespace workbook {
namespace {

using lifetable_core::append_utf8;
using lifetable_core::Error;

// Windows-1252 at 0x80-0x9F; its unassigned bytes stand for the code points of their number.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Walks the text one sequence at a time and stops at the first malformed one. ASCII bytes skip the
// decoder, so plain text costs one comparison a byte. An empty text counts as well-formed, and
// decode_text_bytes then returns it unchanged.
bool well_formed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto ch = lifetable_core::decode_utf8(text, i);
        if (!ch.valid) return false;
        i += ch.length;
    }
    return true;
}

// Each byte is one character here, so this conversion cannot fail. Bytes below 0x80 are copied,
// 0x80-0x9F go through the table (0x80 is entry 0, U+20AC), and from 0xA0 on the byte is its own
// code point (0xE9 is U+00E9).
std::string from_cp1252(std::string_view bytes) {
    std::string out;
    // Characters above 0x7F grow to two or three bytes in UTF-8; the extra eighth is a guess that
    // spares regrowth for mostly ASCII text, not a bound.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out.push_back(c);
        else if (byte < 0xA0)
            append_utf8(out, kCp1252High[byte - 0x80]);
        else
            append_utf8(out, byte);
    }
    return out;
}

// Expects the bytes after the byte-order mark. The lambda builds one 16-bit unit from two bytes,
// so the caller must make sure that i + 1 is inside the text.
std::string from_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return little_endian ? (b << 8 | a) : (a << 8 | b);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate needs two more bytes after its own pair before the next unit may be
        // read. With D83D and DE00 the code point is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half; the loop's own step skips the high half.
                i += 2;
                continue;
            }
        }
        // An unpaired half becomes U+FFFD by itself. The unit after a lone high surrogate is not
        // consumed, so an ordinary character there survives.
        append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
    }
    // After an even number of bytes i equals the size; a single byte left over shows up here as i
    // one short of it.
    if (i < bytes.size()) append_utf8(out, 0xFFFD);
    return out;
}

// 3000000 as "3,000,000".
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so each comma goes in left of the earlier ones and their positions do
    // not matter: 1234567 becomes 1234,567 and then 1,234,567.
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

// One pass over the text with a single cursor, at_. field() consumes a field and leaves the cursor
// on what ended it, run() consumes that character and decides whether the row goes on, and
// end_row() stores the row and checks the cell limit. The text is held as a view and must outlive
// the object; run() moves the rows out, so an object serves one run.
class Splitter {
  public:
    Splitter(std::string_view text, char separator, std::uint64_t max_cells)
        : text_(text), separator_(separator), max_cells_(max_cells) {}

    std::vector<std::vector<std::string>> run() {
        // Without this the loop would read one empty field and return a row for a text that has
        // none.
        if (text_.empty()) return {};
        std::vector<std::string> row;
        while (true) {
            row.push_back(field());
            // The text ended without a line end, so the last row is closed here. For "a," the
            // field after the comma is empty but still counts, which gives a row of two fields.
            if (at_ == text_.size()) {
                end_row(row);
                break;
            }
            const char c = text_[at_++];
            if (c == separator_) continue;
            // CR LF is one row end; taken as two it would add an empty row after each line.
            if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
            end_row(row);
            if (at_ == text_.size()) break;  // a line end just before the end adds no row
        }
        return std::move(rows_);
    }

  private:
    bool ends_field(char c) const { return c == separator_ || c == '\n' || c == '\r'; }

    // The field at the cursor, which is left on its separator or row end.
    std::string field() {
        // Quotes have a meaning only as the first character of the field; later ones are ordinary
        // text. For "a""b"c, quotes included, the loop collects a, then one quote, then b, and the
        // tail after the closing quote adds c.
        std::string out;
        if (at_ < text_.size() && text_[at_] == '"') {
            ++at_;
            while (true) {
                const std::size_t quote = text_.find('"', at_);
                // The row in the message counts the rows already stored, so line ends inside
                // earlier quoted fields do not add to it.
                if (quote == std::string_view::npos)
                    throw Error("the quoted field that starts in row " +
                                std::to_string(rows_.size() + 1) + " is never closed.");
                out.append(text_.substr(at_, quote - at_));
                at_ = quote + 1;
                if (at_ < text_.size() && text_[at_] == '"') {
                    out.push_back('"');
                    ++at_;
                    continue;
                }
                break;
            }
        }
        // Serves both cases: the whole of an unquoted field, or whatever follows a closing quote.
        const std::size_t start = at_;
        while (at_ < text_.size() && !ends_field(text_[at_])) ++at_;
        out.append(text_.substr(start, at_ - start));
        return out;
    }

    void end_row(std::vector<std::string>& row) {
        // The limit is on the full rectangle, not on the fields present, since one wide row widens
        // the table for all rows. With a limit of 3,000,000, a single row of 1,000 fields leaves
        // room for 3,000 rows. The row is checked before it is stored.
        widest_ = std::max<std::uint64_t>(widest_, row.size());
        if ((rows_.size() + 1) * widest_ > max_cells_)
            throw Error("more than " + grouped(max_cells_) + " cells (rows x columns).");
        rows_.push_back(std::move(row));
        // A moved-from vector has an unspecified content; clearing it makes it a fresh row for
        // run().
        row.clear();
    }

    std::string_view text_;
    char separator_;
    std::uint64_t max_cells_;
    std::size_t at_ = 0;
    std::uint64_t widest_ = 0;
    std::vector<std::vector<std::string>> rows_;
};

// Reads errno, so it has to be called directly after the system call that failed.
[[noreturn]] void system_failure(const char* what) {
    throw Error(std::string(what) + " (" + std::strerror(errno) + ").");
}

std::string read_bytes(const std::filesystem::path& path, std::uint64_t max_bytes) {
    // Not blocking on open: a named pipe would wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) system_failure("the file cannot be opened");
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor and not the path, so the type and size belong to the very
    // file that is read.
    if (::fstat(fd, &info) != 0) system_failure("the file cannot be read");
    if (!S_ISREG(info.st_mode)) throw Error("not a regular file.");
    const auto too_large = [&] {
        return Error("the file is larger than " + std::to_string(max_bytes >> 20) + " MiB.");
    };
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) throw too_large();
    std::string bytes;
    // One byte more than the reported size leaves room for the read that returns 0, so a file that
    // keeps its size is read without growing the buffer.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    while (true) {
        if (got == bytes.size()) {
            if (bytes.size() > max_bytes) throw too_large();  // it grew while being read
            // Growth stops at one byte over the limit, which is enough to notice that a file
            // exceeds it.
            bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, max_bytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A signal interrupted the read before any byte arrived; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) system_failure("the file cannot be read");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > max_bytes) throw too_large();
    bytes.resize(got);
    return bytes;
}

}  // namespace

// The marks are tested first because FF and FE occur in no well-formed UTF-8, so a UTF-16 file
// would otherwise end up as Windows-1252. A UTF-8 mark settles the encoding: malformed bytes are
// then repaired and do not switch the whole text to Windows-1252.
std::string decode_text_bytes(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return repair_utf8(std::string(bytes.substr(3)));
    if (bytes.starts_with("\xFF\xFE")) return from_utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFE\xFF")) return from_utf16(bytes.substr(2), false);
    if (well_formed(bytes)) return std::string(bytes);
    return from_cp1252(bytes);
}

char detect_separator(std::string_view text) {
    constexpr std::array<char, 3> candidates{'\t', ';', ','};
    std::array<std::size_t, 3> counts{};
    bool quoted = false;
    for (const char c : text) {
        // A doubled quote toggles twice and so leaves the state as it was.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        // Reached outside quotes only, so a line end inside a quoted header cell does not end the
        // first row.
        if (c == '\n' || c == '\r') break;
        for (std::size_t k = 0; k < candidates.size(); ++k)
            if (c == candidates[k]) ++counts[k];
    }
    std::size_t best = 2;  // comma when none occurs
    // On equal counts the earlier candidate wins. For a first row "a;b,c" both counts are 1, and
    // the semicolon at place 1 replaces the comma at place 2. Candidates that do not occur are
    // passed over, which keeps the comma when all counts are 0.
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (counts[k] > 0 && (counts[best] < counts[k] || (counts[best] == counts[k] && k < best)))
            best = k;
    return candidates[best];
}

std::vector<std::vector<std::string>> split_delimited(std::string_view text, char separator,
                                                      std::uint64_t max_cells) {
    return Splitter(text, separator, max_cells).run();
}

std::vector<std::vector<std::string>> read_delimited_file(const std::filesystem::path& path,
                                                          const TextFileLimits& limits) {
    // Decoding comes first, since separators and quotes are looked for as single bytes, which
    // UTF-16 text does not have.
    const std::string text = decode_text_bytes(read_bytes(path, limits.max_bytes));
    return split_delimited(text, detect_separator(text), limits.max_cells);
}

}  // namespace workbook
