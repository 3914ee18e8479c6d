// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cell_text.h"
#include "core/error.h"

namespace workbook::detail {
namespace {

using lifetable_core::CellValue;
using lifetable_core::Error;
using lifetable_core::Table;

// The last column by its letters: 24 * 676 + 6 * 26 + 4 = 16384.
constexpr std::uint32_t max_columns = 16384;  // XFD
constexpr std::uint32_t max_rows = 1048576;
// Marks a PendingCell that carries its own value; otherwise its field is an index into the shared
// strings.
constexpr std::uint32_t not_shared = UINT32_MAX;

// Heap bytes a text of this length costs beyond its cell (short texts live in the cell).
std::uint64_t text_cost(std::size_t length) {
    return length < sizeof(std::string) / 2 ? 0 : length + 1;
}

// Column number (1 = A) of a reference such as "AB12"; the row digits are checked only.
std::optional<std::uint32_t> column_of(std::string_view ref) {
    std::uint32_t column = 0;
    std::size_t i = 0;
    // ASCII letters only: the character classes of the process locale may count others.
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (; i < ref.size() && letter(ref[i]); ++i) {
        const char c = ref[i] >= 'a' ? static_cast<char>(ref[i] - 'a' + 'A') : ref[i];
        column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
        // Tested after each letter, so a long run of letters is refused before the number can
        // overflow. "AB" runs through 1 and 1 * 26 + 2 = 28.
        if (column > max_columns) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    for (std::size_t k = i; k < ref.size(); ++k)
        if (ref[k] < '0' || ref[k] > '9') return std::nullopt;
    return column;
}

// Blanks around the number are allowed; a sign, a decimal point, an empty text or a value beyond
// 32 bits gives nothing.
std::optional<std::uint32_t> whole_number(std::string_view text) {
    text = trimmed_ascii(text);
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// The raw pieces of the cell being read, gathered across several XML events. They are interpreted
// once the cell ends, because its type decides which of the texts counts.
struct CellDraft {
    std::uint32_t column = 0;
    std::string type;
    std::string value;  // the <v> text
    std::string inline_text;
    bool has_inline = false;
    bool has_formula = false;
};

// A non-empty cell of the row being read. A shared string stays a reference into the table
// until the cell is placed in a kept row.
struct PendingCell {
    std::uint32_t column = 0;
    CellValue value;
    std::uint32_t shared = not_shared;
};

// Turns the events of one sheet into a table or a grid. walk() hands elements to start() and
// end(); a finished cell is interpreted and kept in row_cells_, and a finished row becomes the
// header, a table row or a grid row. The shared strings and limits are held by reference and must
// outlive the object. Reading moves the result out, so an object reads one sheet.
class SheetReader {
  public:
    SheetReader(const SharedStrings& shared, std::string sheet, const ReaderLimits& limits,
                bool date1904, bool grid)
        : shared_(shared),
          sheet_(std::move(sheet)),
          limits_(limits),
          date1904_(date1904),
          grid_(grid) {}

    SheetContents read(XmlStream& xml) {
        walk(xml);
        return std::move(out_);
    }
    SheetGrid read_grid(XmlStream& xml) {
        walk(xml);
        return std::move(grid_out_);
    }

  private:
    void walk(XmlStream& xml);
    void finish_grid_row();
    void start(XmlStream& xml);
    void end(std::string_view name);
    void start_row(XmlStream& xml);
    void start_cell(XmlStream& xml);
    void finish_cell();
    void finish_row();
    void take_header();
    CellValue cell_value() const;
    PendingCell pending_cell() const;
    CellValue number_cell(std::string_view text) const;
    CellValue placed(PendingCell& cell);
    void charge(std::uint64_t bytes);
    // Columns to the right of the last header cell have no entry and count as dropped.
    std::int64_t slot_of(std::uint32_t column) const {
        return column > slot_of_column_.size() ? -1 : slot_of_column_[column - 1];
    }
    [[noreturn]] void bad_cell(const std::string& what) const {
        damaged("sheet " + in_quotes(sheet_) + " has " + what + " in row " + std::to_string(row_) +
                ".");
    }

    const SharedStrings& shared_;
    std::string sheet_;
    const ReaderLimits& limits_;
    bool date1904_;
    bool grid_;  // every column kept by position, no header

    bool in_sheet_data_ = false, in_row_ = false, in_cell_ = false, in_inline_ = false;
    int phonetic_depth_ = 0;
    // Where text events go: the cell's value, its inline text, or nowhere when null. It points
    // into cell_, so it is set and reset along with the elements.
    std::string* text_target_ = nullptr;
    // The number of the last row started, 0 before the first. It stays after the row ends, since
    // the next row is numbered and checked against it.
    std::uint32_t row_ = 0;
    std::uint32_t previous_column_ = 0;
    std::string attribute_;
    CellDraft cell_;
    std::vector<PendingCell> row_cells_;
    bool has_header_ = false;
    std::vector<std::int64_t> slot_of_column_;  // table column of each sheet column, -1 if dropped
    std::uint64_t bytes_ = 0;                   // estimated memory held, against the byte budget
    SheetContents out_;
    SheetGrid grid_out_;
    std::size_t grid_width_ = 0;  // the widest grid row so far
};

void SheetReader::walk(XmlStream& xml) {
    for (auto event = xml.next(); event != XmlStream::Event::done; event = xml.next()) {
        if (event == XmlStream::Event::start) {
            start(xml);
        } else if (event == XmlStream::Event::end) {
            end(xml.name());
        } else if (text_target_ != nullptr) {
            if (text_target_->size() + xml.text().size() > XmlStream::max_token_bytes)
                bad_cell("a text longer than " + size_text(XmlStream::max_token_bytes));
            *text_target_ += xml.text();
        }
    }
}

// Called before or as memory is taken, with estimates that are added up and not given back. The
// sum therefore covers the whole sheet, and a huge one is refused while it is being read.
void SheetReader::charge(std::uint64_t bytes) {
    bytes_ += bytes;
    if (bytes_ > limits_.max_sheet_bytes)
        throw Error("Sheet " + in_quotes(sheet_) + " is too large to load (more than " +
                    size_text(limits_.max_sheet_bytes) + " of cells).");
}

void SheetReader::start(XmlStream& xml) {
    const std::string_view name = xml.name();
    // Inside a cell only its own parts matter. The flags make each element count just where it
    // belongs: a "t" needs an inline string around it and no phonetic run, and a "row" or "c"
    // needs its enclosing element.
    if (in_cell_) {
        if (name == "v" && !in_inline_) {
            text_target_ = &cell_.value;
        } else if (name == "f") {
            cell_.has_formula = true;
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
    // The row number is optional in the file; without it the row follows the one before. Numbers
    // may skip, and the rows left out do not appear in the result.
    std::uint32_t number = row_ + 1;
    if (xml.attribute("r", attribute_)) {
        const auto given = whole_number(attribute_);
        if (!given || *given == 0 || *given > max_rows)
            damaged("sheet " + in_quotes(sheet_) + " has a row numbered \"" + attribute_ + "\".");
        // Strictly rising numbers also rule out a repeated row, so each sheet row is stored at
        // most once.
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
    // The draft is reused from cell to cell, so everything the last cell left must be cleared;
    // otherwise its value would show up in a cell without one.
    cell_.value.clear();
    cell_.inline_text.clear();
    cell_.has_inline = cell_.has_formula = false;
    if (!xml.attribute("t", cell_.type)) cell_.type.clear();
    // A cell without a reference follows the one before it. References may go backwards or repeat,
    // unlike row numbers; the code that places the cells deals with both.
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

// Gives an empty cell for an empty text, for a number outside the range of double such as 1e999,
// and for the spellings of infinity and not-a-number. Any other text that is not wholly a number
// is damage.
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
    // Some files mark a cell as inline but put its text into the value element; that text is then
    // used.
    if (type == "inlineStr")
        return text_cell(unescape_text(cell_.has_inline ? cell_.inline_text : cell_.value));
    if (type == "str") return text_cell(unescape_text(cell_.value));
    if (type == "b") {
        const std::string_view v = trimmed_ascii(cell_.value);
        // Truth values become text, TRUE or FALSE, and not the numbers 1 and 0.
        if (v == "1" || v == "true") return std::string("TRUE");
        if (v == "0" || v == "false") return std::string("FALSE");
        return text_cell(std::string(v));
    }
    if (type == "d") {
        // A date cell becomes a number like the other dates. A text that does not read as a date
        // falls through and is kept as text.
        if (const auto serial = iso_date_serial(trimmed_ascii(cell_.value), date1904_))
            return *serial;
    }
    // Also takes the remaining types, among them error cells, whose text such as #N/A is kept.
    return text_cell(cell_.value);
}

// Shared strings are checked here but not copied, so a cell in a dropped column costs no copy of
// its text.
PendingCell SheetReader::pending_cell() const {
    if (cell_.type != "s") return {cell_.column, cell_value(), not_shared};
    PendingCell out{cell_.column, {}, not_shared};
    if (trimmed_ascii(cell_.value).empty()) return out;
    const auto index = whole_number(cell_.value);
    if (!index || *index >= shared_.size()) bad_cell("a shared string that does not exist");
    // An empty shared string leaves the reference unset, which makes finish_cell treat the cell
    // like any other empty one.
    if (!shared_[*index].empty()) out.shared = *index;
    return out;
}

// The cell's value as the table holds it: a shared string becomes its own copy here, and
// what the copy costs beyond the reference's charge is charged now.
CellValue SheetReader::placed(PendingCell& cell) {
    if (cell.shared == not_shared) return std::move(cell.value);
    const std::string_view raw = shared_[cell.shared];
    CellValue value = text_cell(std::string(raw));
    const std::size_t length = std::get<std::string>(value).size();
    // Repairing malformed bytes can lengthen the text, as U+FFFD takes three bytes. The difference
    // cannot be negative, because text_cost does not fall as the length rises.
    if (length > raw.size()) charge(text_cost(length) - text_cost(raw.size()));
    return value;
}

// Decides what the cell leaves behind: a note of a formula without a result, an entry in
// row_cells_, or nothing. In a grid the slot is the column counted from 0; in a table it is the
// place among the kept columns, or -1 for a dropped column and before the header is known.
void SheetReader::finish_cell() {
    in_cell_ = in_inline_ = false;
    text_target_ = nullptr;
    PendingCell cell = pending_cell();
    const bool empty = cell.shared == not_shared && lifetable_core::is_empty(cell.value);
    const std::int64_t slot = grid_         ? static_cast<std::int64_t>(cell.column) - 1
                              : has_header_ ? slot_of(cell.column)
                                            : -1;
    // The value text is tested as well, since a stored result can also read as empty, for instance
    // a number out of range. Such a formula does have a result and is not listed.
    if (empty && cell_.has_formula && trimmed_ascii(cell_.value).empty()) {
        charge(sizeof(FormulaCell));
        (grid_ ? grid_out_.formulas_without_value : out_.formulas_without_value)
            .push_back(
                {static_cast<int>(row_), static_cast<int>(cell.column), static_cast<int>(slot)});
    }
    // A row with no cell left after this is skipped by finish_row. Values in columns without a
    // header therefore do not make a row.
    if (empty || (has_header_ && slot < 0)) return;  // below the header only kept columns count
    if (cell.shared != not_shared)
        charge(text_cost(shared_[cell.shared].size()));
    else if (const auto* text = std::get_if<std::string>(&cell.value))
        charge(text_cost(text->size()));
    row_cells_.push_back(std::move(cell));
}

// The first row with a non-empty cell becomes the header. Cells may come in any order, so they are
// sorted by column; the stable sort keeps file order among cells of one reference, which the
// choice of the later one relies on.
void SheetReader::take_header() {
    std::stable_sort(row_cells_.begin(), row_cells_.end(),
                     [](const auto& a, const auto& b) { return a.column < b.column; });
    // After the sort the last cell has the highest column, which sets the size. With headers in A
    // and C the entries are 0, -1 and 1, so column B is dropped.
    slot_of_column_.assign(row_cells_.back().column, -1);
    Table& table = out_.table;
    for (std::size_t i = 0; i < row_cells_.size(); ++i) {
        const bool repeated =
            i + 1 < row_cells_.size() && row_cells_[i + 1].column == row_cells_[i].column;
        if (repeated) continue;  // the later cell of one reference wins
        std::string header = lifetable_core::cell_text(placed(row_cells_[i]));
        if (header.empty()) continue;
        slot_of_column_[row_cells_[i].column - 1] = static_cast<std::int64_t>(table.columns.size());
        table.columns.push_back(std::move(header));
    }
    has_header_ = true;
    out_.header_row = static_cast<int>(row_);
}

void SheetReader::finish_grid_row() {
    std::stable_sort(row_cells_.begin(), row_cells_.end(),
                     [](const auto& a, const auto& b) { return a.column < b.column; });
    // The row is as wide as its last non-empty cell, so grid rows may differ in width. The limit
    // below uses the widest row so far times the number of rows.
    const std::size_t width = row_cells_.back().column;
    grid_width_ = std::max(grid_width_, width);
    if ((grid_out_.rows.size() + 1) * grid_width_ > limits_.max_sheet_cells)
        throw Error("Sheet " + in_quotes(sheet_) + " is too large to load (more than " +
                    std::to_string(limits_.max_sheet_cells) + " cells).");
    charge(width * sizeof(CellValue) + sizeof(SheetGrid::Row));
    SheetGrid::Row row{static_cast<int>(row_), std::vector<CellValue>(width)};
    // Of two cells with one reference the later wins, as in the header.
    for (PendingCell& cell : row_cells_) row.cells[cell.column - 1] = placed(cell);
    grid_out_.rows.push_back(std::move(row));
}

void SheetReader::finish_row() {
    in_row_ = false;
    // Blank rows are left out of the table and the grid alike; blank rows above the header are
    // passed over the same way.
    if (row_cells_.empty()) return;
    if (grid_) {
        finish_grid_row();
        return;
    }
    if (!has_header_) {
        take_header();
        return;
    }
    Table& table = out_.table;
    const std::size_t width = table.columns.size();
    // Tested before the row is allocated, with this row counted in.
    if ((table.rows.size() + 1) * width > limits_.max_sheet_cells)
        throw Error("Sheet " + in_quotes(sheet_) + " is too large to load (more than " +
                    std::to_string(limits_.max_sheet_cells) + " cells).");
    charge(width * sizeof(CellValue) + sizeof(std::vector<CellValue>) + sizeof(int));
    std::vector<CellValue> row(width);
    // Each cell here has a kept column, since finish_cell let no other through, so the slot is
    // valid. The cells need no sorting: each goes straight to its place, and of two with one
    // reference the later overwrites the earlier. Places without a cell stay empty.
    for (PendingCell& cell : row_cells_)
        row[static_cast<std::size_t>(slot_of(cell.column))] = placed(cell);
    table.rows.push_back(std::move(row));
    // Goes in step with the table's rows, so that each can be traced to its sheet row although
    // blank rows are missing.
    out_.source_rows.push_back(static_cast<int>(row_));
}

}  // namespace

// Table form: the first non-empty row names the columns, and the columns without a name are
// dropped.
SheetContents read_sheet_part(XmlStream& xml, const SharedStrings& shared, const std::string& sheet,
                              const ReaderLimits& limits, bool date1904) {
    return SheetReader(shared, sheet, limits, date1904, false).read(xml);
}

// Grid form: no row is taken as a header, and cells keep their position from column A on.
SheetGrid read_sheet_grid_part(XmlStream& xml, const SharedStrings& shared,
                               const std::string& sheet, const ReaderLimits& limits,
                               bool date1904) {
    return SheetReader(shared, sheet, limits, date1904, true).read_grid(xml);
}

}  // namespace workbook::detail
