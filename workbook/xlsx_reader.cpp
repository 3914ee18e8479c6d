#include "workbook/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "core/error.h"
#include "workbook/cell_parse.h"
#include "workbook/xml_stream.h"

namespace workbook {
namespace {

using lifetable_core::CellValue;
using lifetable_core::Error;
using lifetable_core::Table;

constexpr std::uint32_t max_columns = 16384;  // XFD
constexpr std::uint32_t max_rows = 1048576;
// Parts read whole into a document tree (relationships, the workbook part) stay small in
// any real workbook; the tree costs several times the part's size.
constexpr std::uint64_t max_tree_part_bytes = 16ull << 20;
// Deflate cannot shrink data by much more than 1:1032; a part claiming more is forged.
constexpr std::uint64_t max_inflate_ratio = 1100;

[[noreturn]] void damaged(const std::string& what) {
    throw Error("Damaged workbook: " + what);
}

std::string in_quotes(const std::string& part) {
    return "'" + part + "'";
}

std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1ull << 20)) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1ull << 10)) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// ---- the archive ----------------------------------------------------------------------

class Archive {
  public:
    explicit Archive(const std::filesystem::path& path);
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::optional<zip_uint64_t> locate(const std::string& name) const;
    bool contains(const std::string& name) const { return locate(name).has_value(); }
    zip_t* handle() const { return zip_; }

  private:
    zip_t* zip_ = nullptr;
};

// What the first bytes of the file say it is, for a message that helps the user.
enum class FileKind { zip, empty_zip, ole, other };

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

Archive::Archive(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) throw Error("File not found: " + path.string());
    if (std::filesystem::is_directory(status)) throw Error("Not a file: " + path.string());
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
    if (code == ZIP_ER_MEMORY) throw Error("Not enough memory to open the workbook.");
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
        throw Error("Cannot read file: " + path.string());
    damaged("the file is truncated or its ZIP structure is broken.");
}

std::optional<zip_uint64_t> Archive::locate(const std::string& name) const {
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
    if (index < 0) index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
}

// One part's bytes, never more than its declared size: the inflater itself does not stop
// there, so a part that yields more, or less, is treated as damage.
class ZipPart final : public ByteSource {
  public:
    ZipPart(const Archive& archive, const std::string& name, std::uint64_t limit);
    ~ZipPart() override { zip_fclose(file_); }
    ZipPart(const ZipPart&) = delete;
    ZipPart& operator=(const ZipPart&) = delete;

    std::uint64_t size() const { return size_; }
    std::size_t read(char* out, std::size_t size) override;

  private:
    [[noreturn]] void read_failed() const {
        damaged("part " + in_quotes(name_) + " cannot be read (" + zip_file_strerror(file_) + ").");
    }

    std::string name_;
    zip_file_t* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t remaining_ = 0;
    bool finished_ = false;
};

ZipPart::ZipPart(const Archive& archive, const std::string& name, std::uint64_t limit)
    : name_(name) {
    const auto index = archive.locate(name);
    if (!index) damaged("part " + in_quotes(name) + " is missing.");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.handle(), *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        damaged("part " + in_quotes(name) + " has no readable size.");
    if (st.size > limit)
        throw Error("Workbook part too large: " + in_quotes(name) + " inflates to " +
                    size_text(st.size) + " (at most " + size_text(limit) + ").");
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

std::size_t ZipPart::read(char* out, std::size_t size) {
    if (finished_) return 0;
    if (remaining_ == 0) {
        // Reading past the declared end both detects extra bytes and lets the inflater
        // check the part's checksum.
        char extra = 0;
        const zip_int64_t got = zip_fread(file_, &extra, 1);
        if (got < 0) read_failed();
        if (got > 0) damaged("part " + in_quotes(name_) + " holds more data than it declares.");
        finished_ = true;
        return 0;
    }
    const auto want = static_cast<zip_uint64_t>(std::min<std::uint64_t>(size, remaining_));
    const zip_int64_t got = zip_fread(file_, out, want);
    if (got < 0) read_failed();
    if (got == 0) damaged("part " + in_quotes(name_) + " is shorter than it declares.");
    remaining_ -= static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

std::string read_whole_part(const Archive& archive, const std::string& name, std::uint64_t limit) {
    ZipPart part(archive, name, limit);
    std::string data(part.size(), '\0');
    std::size_t filled = 0;
    while (filled < data.size()) filled += part.read(data.data() + filled, data.size() - filled);
    char probe = 0;
    part.read(&probe, 1);
    return data;
}

// ---- part names and relationships -----------------------------------------------------

std::string folder_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relationships_part_of(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder_of(part) + "_rels/" + file + ".rels";
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i] == '\\' ? '/' : s[i];
        }
    }
    return out;
}

// A relationship target as a part name: absolute when it starts with "/", else relative to
// the folder of the part that holds the relationship; "." and ".." segments resolved.
std::string resolve_target(const std::string& source_part, const std::string& target) {
    const std::string decoded = percent_decoded(target);
    const std::string joined =
        decoded.starts_with('/') ? decoded : folder_of(source_part) + decoded;
    std::vector<std::string> segments;
    std::size_t begin = 0;
    while (begin <= joined.size()) {
        auto end = joined.find('/', begin);
        if (end == std::string::npos) end = joined.size();
        const std::string segment = joined.substr(begin, end - begin);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        begin = end + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

std::string_view local_name(const char* qualified) {
    const std::string_view name(qualified);
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child_named(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && local_name(child.name()) == name) return child;
    return {};
}

std::optional<std::string> attribute_named(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute a : node.attributes())
        if (local_name(a.name()) == name) return std::string(a.value());
    return std::nullopt;
}

pugi::xml_document parse_tree(const Archive& archive, const std::string& part) {
    const std::string data = read_whole_part(archive, part, max_tree_part_bytes);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(data.data(), data.size());
    if (!parsed)
        damaged("part " + in_quotes(part) + " is not well-formed XML (" + parsed.description() +
                " at byte " + std::to_string(parsed.offset) + ").");
    return doc;
}

struct Relationship {
    std::string id;
    std::string type;
    std::string part;  // resolved part name
};

bool has_type(const Relationship& r, std::string_view kind) {
    const std::string_view type = r.type;
    return type.size() > kind.size() && type.ends_with(kind) &&
           type[type.size() - kind.size() - 1] == '/';
}

std::vector<Relationship> read_relationships(const Archive& archive,
                                             const std::string& source_part) {
    const std::string rels_part =
        source_part.empty() ? "_rels/.rels" : relationships_part_of(source_part);
    std::vector<Relationship> out;
    if (!archive.contains(rels_part)) return out;
    const pugi::xml_document doc = parse_tree(archive, rels_part);
    for (pugi::xml_node r : child_named(doc, "Relationships").children()) {
        if (local_name(r.name()) != "Relationship") continue;
        if (attribute_named(r, "TargetMode").value_or("") == "External") continue;
        out.push_back({attribute_named(r, "Id").value_or(""),
                       attribute_named(r, "Type").value_or(""),
                       resolve_target(source_part, attribute_named(r, "Target").value_or(""))});
    }
    return out;
}

// ---- cell text ------------------------------------------------------------------------

// The UTF-16 code unit of an "_xHHHH_" escape starting at i, if there is one.
std::optional<char32_t> escape_at(std::string_view s, std::size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return std::nullopt;
    char32_t unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int v = hex_value(s[i + k]);
        if (v < 0) return std::nullopt;
        unit = unit * 16 + static_cast<char32_t>(v);
    }
    return unit;
}

// Spreadsheet programs write characters that XML cannot carry (carriage returns, control
// characters) as "_xHHHH_" UTF-16 escapes, and a literal "_x" as "_x005F_x".
std::string unescape_text(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto unit = escape_at(s, i);
        if (!unit) {
            out += s[i++];
            continue;
        }
        i += 7;
        char32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF) {
            const auto low = escape_at(s, i);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                i += 7;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code != 0) append_utf8(out, code);
    }
    return out;
}

// Text as the rest of the program may rely on it: well-formed UTF-8, since the workbook
// writers, the window and the JSON output all refuse or mangle anything else.
CellValue text_cell(std::string text) {
    if (text.empty()) return std::monostate{};
    return repair_utf8(std::move(text));
}

std::string_view trimmed_ascii(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads the fixed-width decimal field s[at, at + width).
std::optional<unsigned> field(std::string_view s, std::size_t at, std::size_t width) {
    if (at + width > s.size()) return std::nullopt;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + width, v);
    if (ec != std::errc() || end != s.data() + at + width) return std::nullopt;
    return v;
}

// An ISO 8601 date cell ("2024-03-05", "2024-03-05T10:30:00") as the serial day number the
// workbook's other dates use.
std::optional<double> iso_date_serial(std::string_view s, bool date1904) {
    const auto year = field(s, 0, 4), month = field(s, 5, 2), day = field(s, 8, 2);
    if (!year || !month || !day || s[4] != '-' || s[7] != '-') return std::nullopt;
    const std::int64_t epoch =
        date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
    double serial = static_cast<double>(days_from_civil(*year, *month, *day) - epoch);
    if (s.size() > 10 && (s[10] == 'T' || s[10] == ' ')) {
        const auto hour = field(s, 11, 2), minute = field(s, 14, 2);
        if (!hour || !minute) return std::nullopt;
        double seconds = 0;
        if (s.size() > 17 && s[16] == ':') {
            std::string_view rest = s.substr(17);
            const auto cut = rest.find_first_of("Z+-");
            rest = rest.substr(0, cut);
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
            if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
        }
        serial += (*hour * 3600.0 + *minute * 60.0 + seconds) / 86400.0;
    }
    return serial;
}

// ---- shared strings -------------------------------------------------------------------

// The workbook's string table, packed into one buffer: a table of millions of short
// strings would otherwise cost several times its part's size.
class SharedStrings {
  public:
    void add(std::string_view s) {
        text_ += s;
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }

  private:
    std::string text_;
    std::vector<std::uint32_t> ends_;  // the parts are far below 4 GiB, and decoding only shrinks
};

SharedStrings read_shared_strings(const Archive& archive, const std::string& part,
                                  const ReaderLimits& limits) {
    SharedStrings strings;
    ZipPart source(archive, part, limits.max_part_bytes);
    XmlStream xml(source, part);
    bool in_item = false;
    int phonetic_depth = 0;
    bool in_text = false;
    std::string item;
    for (auto event = xml.next(); event != XmlStream::Event::done; event = xml.next()) {
        const std::string_view name = xml.name();
        if (event == XmlStream::Event::text) {
            if (in_text) item += xml.text();
        } else if (event == XmlStream::Event::start) {
            if (name == "si") {
                in_item = true;
                item.clear();
            } else if (name == "rPh") {
                ++phonetic_depth;
            } else if (name == "t" && in_item && phonetic_depth == 0) {
                in_text = true;
            }
        } else if (name == "t") {
            in_text = false;
        } else if (name == "rPh") {
            --phonetic_depth;
        } else if (name == "si") {
            in_item = false;
            strings.add(unescape_text(item));
        }
    }
    return strings;
}

// ---- one sheet ------------------------------------------------------------------------

// Column number (1 = A) of a reference such as "AB12"; the row digits are checked only.
std::optional<std::uint32_t> column_of(std::string_view ref) {
    std::uint32_t column = 0;
    std::size_t i = 0;
    // ASCII letters only: the character classes of the process locale may count others.
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (; i < ref.size() && letter(ref[i]); ++i) {
        const char c = ref[i] >= 'a' ? static_cast<char>(ref[i] - 'a' + 'A') : ref[i];
        column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
        if (column > max_columns) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    for (std::size_t k = i; k < ref.size(); ++k)
        if (ref[k] < '0' || ref[k] > '9') return std::nullopt;
    return column;
}

std::optional<std::uint32_t> whole_number(std::string_view text) {
    text = trimmed_ascii(text);
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

struct CellDraft {
    std::uint32_t column = 0;
    std::string type;
    std::string value;  // the <v> text
    std::string inline_text;
    bool has_inline = false;
};

class SheetReader {
  public:
    SheetReader(const SharedStrings& shared, std::string sheet, const ReaderLimits& limits,
                bool date1904)
        : shared_(shared), sheet_(std::move(sheet)), limits_(limits), date1904_(date1904) {}

    Table read(XmlStream& xml);

  private:
    void start(XmlStream& xml);
    void end(std::string_view name);
    void start_row(XmlStream& xml);
    void start_cell(XmlStream& xml);
    void finish_cell();
    void finish_row();
    void take_header();
    CellValue cell_value() const;
    CellValue number_cell(std::string_view text) const;
    [[noreturn]] void bad_cell(const std::string& what) const {
        damaged("sheet " + in_quotes(sheet_) + " has " + what + " in row " + std::to_string(row_) +
                ".");
    }

    const SharedStrings& shared_;
    std::string sheet_;
    const ReaderLimits& limits_;
    bool date1904_;

    bool in_sheet_data_ = false, in_row_ = false, in_cell_ = false, in_inline_ = false;
    int phonetic_depth_ = 0;
    std::string* text_target_ = nullptr;
    std::uint32_t row_ = 0;
    std::uint32_t previous_column_ = 0;
    std::string attribute_;
    CellDraft cell_;
    std::vector<std::pair<std::uint32_t, CellValue>> row_cells_;
    bool has_header_ = false;
    std::vector<std::int64_t> slot_of_column_;  // table column of each sheet column, -1 if dropped
    Table table_;
};

Table SheetReader::read(XmlStream& xml) {
    for (auto event = xml.next(); event != XmlStream::Event::done; event = xml.next()) {
        if (event == XmlStream::Event::start)
            start(xml);
        else if (event == XmlStream::Event::end)
            end(xml.name());
        else if (text_target_ != nullptr)
            *text_target_ += xml.text();
    }
    return std::move(table_);
}

void SheetReader::start(XmlStream& xml) {
    const std::string_view name = xml.name();
    if (in_cell_) {
        if (name == "v" && !in_inline_) {
            text_target_ = &cell_.value;
        } else if (name == "is") {
            in_inline_ = cell_.has_inline = true;
        } else if (name == "rPh" && in_inline_) {
            ++phonetic_depth_;
        } else if (name == "t" && in_inline_ && phonetic_depth_ == 0) {
            text_target_ = &cell_.inline_text;
        }
    } else if (name == "c" && in_row_) {
        start_cell(xml);
    } else if (name == "row" && in_sheet_data_ && !in_row_) {
        start_row(xml);
    } else if (name == "sheetData") {
        in_sheet_data_ = true;
    }
}

void SheetReader::end(std::string_view name) {
    if (name == "v" || name == "t") {
        text_target_ = nullptr;
    } else if (name == "rPh" && in_cell_) {
        --phonetic_depth_;
    } else if (name == "is") {
        in_inline_ = false;
    } else if (name == "c" && in_cell_) {
        finish_cell();
    } else if (name == "row" && in_row_) {
        finish_row();
    } else if (name == "sheetData") {
        in_sheet_data_ = false;
    }
}

void SheetReader::start_row(XmlStream& xml) {
    std::uint32_t number = row_ + 1;
    if (xml.attribute("r", attribute_)) {
        const auto given = whole_number(attribute_);
        if (!given || *given == 0 || *given > max_rows)
            damaged("sheet " + in_quotes(sheet_) + " has a row numbered \"" + attribute_ + "\".");
        if (*given <= row_)
            damaged("sheet " + in_quotes(sheet_) + " has its rows out of order (row " +
                    std::to_string(*given) + " after row " + std::to_string(row_) + ").");
        number = *given;
    }
    if (number > max_rows) damaged("sheet " + in_quotes(sheet_) + " has more than 1048576 rows.");
    row_ = number;
    previous_column_ = 0;
    row_cells_.clear();
    in_row_ = true;
}

void SheetReader::start_cell(XmlStream& xml) {
    cell_.value.clear();
    cell_.inline_text.clear();
    cell_.has_inline = false;
    if (!xml.attribute("t", cell_.type)) cell_.type.clear();
    std::uint32_t column = previous_column_ + 1;
    if (xml.attribute("r", attribute_)) {
        const auto given = column_of(attribute_);
        if (!given) bad_cell("a cell reference \"" + attribute_ + "\"");
        column = *given;
    }
    if (column > max_columns) bad_cell("a cell beyond column XFD");
    cell_.column = previous_column_ = column;
    in_cell_ = true;
    in_inline_ = false;
    phonetic_depth_ = 0;
}

CellValue SheetReader::number_cell(std::string_view text) const {
    text = trimmed_ascii(text);
    if (text.empty()) return std::monostate{};
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) return std::monostate{};
    if (ec != std::errc() || end != text.data() + text.size())
        bad_cell("a number cell holding \"" + std::string(text.substr(0, 40)) + "\"");
    if (!std::isfinite(value)) return std::monostate{};
    return value;
}

CellValue SheetReader::cell_value() const {
    const std::string& type = cell_.type;
    if (type.empty() || type == "n") return number_cell(cell_.value);
    if (type == "s") {
        if (trimmed_ascii(cell_.value).empty()) return std::monostate{};
        const auto index = whole_number(cell_.value);
        if (!index || *index >= shared_.size()) bad_cell("a shared string that does not exist");
        return text_cell(std::string(shared_[*index]));
    }
    if (type == "inlineStr")
        return text_cell(unescape_text(cell_.has_inline ? cell_.inline_text : cell_.value));
    if (type == "str") return text_cell(unescape_text(cell_.value));
    if (type == "b") {
        const std::string_view v = trimmed_ascii(cell_.value);
        if (v == "1" || v == "true") return std::string("TRUE");
        if (v == "0" || v == "false") return std::string("FALSE");
        return text_cell(std::string(v));
    }
    if (type == "d") {
        if (const auto serial = iso_date_serial(trimmed_ascii(cell_.value), date1904_))
            return *serial;
    }
    return text_cell(cell_.value);
}

void SheetReader::finish_cell() {
    in_cell_ = in_inline_ = false;
    text_target_ = nullptr;
    CellValue value = cell_value();
    if (!lifetable_core::is_empty(value)) row_cells_.emplace_back(cell_.column, std::move(value));
}

void SheetReader::take_header() {
    std::stable_sort(row_cells_.begin(), row_cells_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    slot_of_column_.assign(row_cells_.back().first, -1);
    for (std::size_t i = 0; i < row_cells_.size(); ++i) {
        const bool repeated =
            i + 1 < row_cells_.size() && row_cells_[i + 1].first == row_cells_[i].first;
        if (repeated) continue;  // the later cell of one reference wins
        std::string header = lifetable_core::cell_text(row_cells_[i].second);
        if (header.empty()) continue;
        slot_of_column_[row_cells_[i].first - 1] = static_cast<std::int64_t>(table_.columns.size());
        table_.columns.push_back(std::move(header));
    }
    has_header_ = true;
}

void SheetReader::finish_row() {
    in_row_ = false;
    if (row_cells_.empty()) return;
    if (!has_header_) {
        take_header();
        return;
    }
    const std::size_t width = table_.columns.size();
    std::vector<CellValue> row;
    for (auto& [column, value] : row_cells_) {
        if (column > slot_of_column_.size() || slot_of_column_[column - 1] < 0) continue;
        if (row.empty()) row.resize(width);
        row[static_cast<std::size_t>(slot_of_column_[column - 1])] = std::move(value);
    }
    if (row.empty()) return;
    if ((table_.rows.size() + 1) * width > limits_.max_sheet_cells)
        throw Error("Sheet " + in_quotes(sheet_) + " is too large to load (more than " +
                    std::to_string(limits_.max_sheet_cells) + " cells).");
    table_.rows.push_back(std::move(row));
}

}  // namespace

// ---- the workbook ---------------------------------------------------------------------

struct XlsxReader::Impl {
    Impl(const std::filesystem::path& path, ReaderLimits reader_limits)
        : archive(path), limits(reader_limits) {}

    void read_structure();
    std::string find_workbook_part() const;

    Archive archive;
    ReaderLimits limits;
    std::string workbook_part;
    std::vector<std::string> names;
    std::vector<std::string> sheet_parts;  // empty when the workbook names no part for a sheet
    std::string shared_strings_part;
    std::optional<SharedStrings> shared_strings;
    bool date1904 = false;
};

std::string XlsxReader::Impl::find_workbook_part() const {
    for (const Relationship& r : read_relationships(archive, ""))
        if (has_type(r, "officeDocument") && archive.contains(r.part)) return r.part;
    if (archive.contains("xl/workbook.xml")) return "xl/workbook.xml";
    if (archive.contains("content.xml") && archive.contains("mimetype"))
        throw Error("Not an XLSX workbook (an OpenDocument file; save it as .xlsx).");
    throw Error("Not an XLSX workbook (the archive holds no workbook part).");
}

void XlsxReader::Impl::read_structure() {
    workbook_part = find_workbook_part();
    const pugi::xml_document doc = parse_tree(archive, workbook_part);
    const pugi::xml_node root = child_named(doc, "workbook");
    if (!root) throw Error("Not an XLSX workbook (its main part is not a workbook).");
    const auto flag = attribute_named(child_named(root, "workbookPr"), "date1904");
    date1904 = flag && (*flag == "1" || *flag == "true");

    const std::vector<Relationship> relationships = read_relationships(archive, workbook_part);
    for (const Relationship& r : relationships)
        if (has_type(r, "sharedStrings")) shared_strings_part = r.part;
    for (pugi::xml_node sheet : child_named(root, "sheets").children()) {
        if (local_name(sheet.name()) != "sheet") continue;
        const std::string id = attribute_named(sheet, "id").value_or("");
        std::string part;
        for (const Relationship& r : relationships)
            if (r.id == id) part = r.part;
        names.push_back(attribute_named(sheet, "name").value_or(""));
        sheet_parts.push_back(part);
    }
}

XlsxReader::XlsxReader(const std::filesystem::path& path, ReaderLimits limits)
    : impl_(std::make_unique<Impl>(path, limits)) {
    impl_->read_structure();
}

XlsxReader::~XlsxReader() = default;
XlsxReader::XlsxReader(XlsxReader&&) noexcept = default;
XlsxReader& XlsxReader::operator=(XlsxReader&&) noexcept = default;

const std::vector<std::string>& XlsxReader::sheet_names() const {
    return impl_->names;
}

Table XlsxReader::read_sheet(const std::string& name) {
    const auto found = std::find(impl_->names.begin(), impl_->names.end(), name);
    if (found == impl_->names.end())
        throw Error("The workbook has no sheet " + in_quotes(name) + ".");
    const std::string& part =
        impl_->sheet_parts[static_cast<std::size_t>(found - impl_->names.begin())];
    if (part.empty()) damaged("sheet " + in_quotes(name) + " has no part in the workbook.");
    if (!impl_->archive.contains(part))
        damaged("the part of sheet " + in_quotes(name) + " (" + part + ") is missing.");
    if (!impl_->shared_strings) {
        impl_->shared_strings =
            impl_->shared_strings_part.empty() ||
                    !impl_->archive.contains(impl_->shared_strings_part)
                ? SharedStrings{}
                : read_shared_strings(impl_->archive, impl_->shared_strings_part, impl_->limits);
    }
    ZipPart source(impl_->archive, part, impl_->limits.max_part_bytes);
    XmlStream xml(source, part);
    SheetReader reader(*impl_->shared_strings, name, impl_->limits, impl_->date1904);
    return reader.read(xml);
}

}  // namespace workbook
