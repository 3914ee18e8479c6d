// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/error.h"
#include "workbook/cell_parse.h"
#include "workbook/delimited_text.h"
#include "workbook/xlsx_output.h"
#include "workbook/xlsx_reader.h"

namespace workbook {
namespace {

using lifetable_core::cell_text;
using lifetable_core::Error;

// ---- The cells of one file ----

struct Row {
    // Kept with the row because absent rows make its index in Grid::rows differ: when row 3 is
    // absent, row 4 is at index 2.
    int number = 0;  // spreadsheet row number
    std::vector<CellValue> cells;
};

// A records file as its grid of cells.
struct Grid {
    // Decides whether an ID is parsed as a number and whether findings name a sheet.
    bool text_file = false;
    std::vector<Row> rows;  // in order; a workbook's rows without a cell are absent
    std::vector<FormulaCell> formulas_without_value;
    std::size_t width = 0;  // the widest row
};

// Gives cell_at something to refer to when a row has no such cell; it must live as long as those
// references.
const CellValue kEmpty;

// A column of -1, as for an absent Treatment, or one past the row's end reads as empty, so callers
// can ask for any layout column on rows of any length.
const CellValue& cell_at(const Row& row, int column) {
    const auto c = static_cast<std::size_t>(column);
    return column >= 0 && c < row.cells.size() ? row.cells[c] : kEmpty;
}

// An empty text counts as blank too, as there is no other character to find.
bool blank_text(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Empty, or blanks (spaces and tabs) only.
bool is_blank(const CellValue& cell) {
    if (lifetable_core::is_empty(cell)) return true;
    const auto* text = std::get_if<std::string>(&cell);
    return text && blank_text(*text);
}

// A day or egg cell: also empty when it holds NA, which R writes for every missing value.
bool is_void(const CellValue& cell) {
    // Ruling out blanks first guarantees that both searches below find a character.
    if (is_blank(cell)) return true;
    const auto* text = std::get_if<std::string>(&cell);
    if (!text) return false;
    const std::size_t first = text->find_first_not_of(" \t");
    const std::size_t last = text->find_last_not_of(" \t");
    // For " NA " first is 1 and last is 2, so the word is the two letters between. "N/A" has three
    // characters and counts as a value.
    const std::string_view word = std::string_view(*text).substr(first, last - first + 1);
    return word.size() == 2 && (word[0] == 'N' || word[0] == 'n') &&
           (word[1] == 'A' || word[1] == 'a');
}

// Accepts a number cell or a text that reads as one. Empty cells and other content give no value,
// which compares unequal to any number; read_individual relies on that.
std::optional<double> number_of(const CellValue& cell) {
    if (const double* d = std::get_if<double>(&cell)) return *d;
    if (const auto* text = std::get_if<std::string>(&cell)) return parse_number_text(*text);
    return std::nullopt;
}

std::string trimmed_text(const CellValue& cell) {
    return trim_text(cell_text(cell));
}

// Grid columns count from 0 and column_name from 1, so letter(0) names the first column.
std::string letter(int column) {
    return column_name(column + 1);
}

// Numbers rows from 1 by their place in what the reader returns, so the header is row 1 as in a
// workbook.
Grid text_grid(const std::filesystem::path& path) {
    Grid grid;
    grid.text_file = true;
    auto rows = read_delimited_file(path);
    grid.rows.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Row row{static_cast<int>(r) + 1, {}};
        // An empty field becomes an empty cell rather than an empty text, while a field of blanks
        // stays text and is left to is_blank.
        row.cells.reserve(rows[r].size());
        for (std::string& field : rows[r])
            row.cells.push_back(field.empty() ? CellValue{} : CellValue(std::move(field)));
        grid.width = std::max(grid.width, row.cells.size());
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

// Keeps the reader's row numbers instead of counting, since rows without a cell are absent from
// the list.
Grid sheet_grid(XlsxReader& reader) {
    SheetGrid read = reader.read_sheet_grid("records");
    Grid grid;
    grid.formulas_without_value = std::move(read.formulas_without_value);
    for (auto& r : read.rows) {
        grid.width = std::max(grid.width, r.cells.size());
        grid.rows.push_back({r.number, std::move(r.cells)});
    }
    // A formula without a stored result is a cell of its row as well: right of every value it
    // still lies in an egg column, and must be reported rather than dropped unseen.
    for (const FormulaCell& f : grid.formulas_without_value)
        grid.width = std::max(grid.width, static_cast<std::size_t>(f.column));
    return grid;
}

// ---- The header ----

struct Stage {
    // Counts from 0, like the columns in Layout; columns count from 1 in the places kept for
    // findings.
    int column = 0;
    std::string name;
};
struct EggColumn {
    int column = 0;
    double day = 0;
};
// Once read_layout returns, only `treatment` can still be -1. The columns of `stages` and `eggs`
// rise from left to right.
struct Layout {
    int treatment = -1, id = -1, adult = -1, sex = -1;
    std::vector<Stage> stages;
    std::vector<EggColumn> eggs;
};

// The values index kRoleNames and the column lists in read_layout, so role_count must stay last
// and the names must keep this order.
enum Role { role_treatment, role_id, role_adult, role_sex, role_count };
constexpr std::array<const char*, role_count> kRoleNames{"Treatment", "ID", "Adult", "Sex"};

// Takes a key made by header_key, so "Adult Days" arrives as "adultdays". Other headers give no
// role; read_layout judges them by where they stand.
std::optional<Role> role_of(const std::string& key) {
    static const std::map<std::string, Role, std::less<>> roles{
        {"treatment", role_treatment},
        {"tratamento", role_treatment},
        {"id", role_id},
        {"adult", role_adult},
        {"adults", role_adult},
        {"adultdays", role_adult},
        {"adultday", role_adult},
        {"adulto", role_adult},
        {"adultos", role_adult},
        {"diasadulto", role_adult},
        {"adultlongevity", role_adult},
        {"sex", role_sex},
        {"sexo", role_sex},
        {"gender", role_sex},
    };
    const auto found = roles.find(key);
    if (found == roles.end()) return std::nullopt;
    return found->second;
}

std::string shown_number(double value) {
    return cell_text(CellValue(value));
}

// Finds the role columns, then checks in turn that the required ones exist, that none is doubled
// and that their order holds, before it reads stages and egg days from the positions between them.
// The first broken rule throws an Error, so later steps can count on the earlier ones.
Layout read_layout(const Grid& grid) {
    const Row empty_header;
    // The grid leaves out rows without cells, so its first row may be a later one. Then the header
    // counts as empty and the required columns are reported missing, rather than data being read
    // as names.
    const Row& header =
        !grid.rows.empty() && grid.rows.front().number == 1 ? grid.rows.front() : empty_header;
    // Gathers a list for each role instead of one column, so that a doubled role can be reported
    // with both letters.
    std::array<std::vector<int>, role_count> columns;
    for (int c = 0; c < static_cast<int>(header.cells.size()); ++c)
        if (const auto role = role_of(header_key(cell_at(header, c)))) columns[*role].push_back(c);

    std::string missing;
    for (const Role role : {role_id, role_adult, role_sex})
        if (columns[role].empty())
            missing += (missing.empty() ? "'" : ", '") + std::string(kRoleNames[role]) + "'";
    if (!missing.empty()) throw Error("the header row lacks required columns: [" + missing + "]");
    for (int role = 0; role < role_count; ++role)
        if (columns[role].size() > 1)
            throw Error("columns " + letter(columns[role][0]) + " and " + letter(columns[role][1]) +
                        " both mean '" + kRoleNames[role] + "'.");

    Layout layout;
    layout.treatment = columns[role_treatment].empty() ? -1 : columns[role_treatment][0];
    layout.id = columns[role_id][0];
    layout.adult = columns[role_adult][0];
    layout.sex = columns[role_sex][0];
    // An absent Treatment is -1 and passes the last test. ID 0, Treatment 2, Adult 4, Sex 5 is
    // accepted; a Treatment at 6 is not.
    if (!(layout.id < layout.adult && layout.adult < layout.sex) || layout.treatment > layout.adult)
        throw Error(
            "the columns must come in this order: ID, the stages, Adult, Sex, the eggs (a "
            "Treatment column anywhere before Adult).");

    // Treatment may stand among the stages and is stepped over. A column without a name is passed
    // here too, and the last loop of this method checks that it holds nothing.
    for (int c = layout.id + 1; c < layout.adult; ++c) {
        std::string name = trimmed_text(cell_at(header, c));
        if (c != layout.treatment && !name.empty()) layout.stages.push_back({c, std::move(name)});
    }
    if (layout.stages.empty()) throw Error("no stage column between ID and Adult.");
    // Names are compared exactly, so "Egg" and "egg" are two stages. Checking against the earlier
    // ones only is enough to find any pair.
    for (std::size_t s = 0; s < layout.stages.size(); ++s) {
        const Stage& stage = layout.stages[s];
        if (stage.name == "Female" || stage.name == "Male" || stage.name == "Unsexed adult")
            throw Error("stage column " + letter(stage.column) + " is named '" + stage.name +
                        "', the name of an adult stage.");
        for (std::size_t e = 0; e < s; ++e)
            if (layout.stages[e].name == stage.name)
                throw Error("stage columns " + letter(layout.stages[e].column) + " and " +
                            letter(stage.column) + " are both named '" + stage.name + "'.");
    }

    // Holds the day of the egg column before. An empty header takes the next day, so headers
    // empty, empty, 5, empty stand for days 1, 2, 5, 6.
    double day = 0;
    // Runs to the widest row, not to the end of the header, so values to the right of the last
    // header still get a day.
    for (int c = layout.sex + 1; c < static_cast<int>(grid.width); ++c) {
        const CellValue& head = cell_at(header, c);
        if (trimmed_text(head).empty()) {
            layout.eggs.push_back({c, ++day});
            continue;
        }
        // A header here must be a whole number from 1 up. The test for a missing number comes
        // first because the others read its value.
        const auto number = number_of(head);
        if (!number || !std::isfinite(*number) || *number < 1 || *number != std::trunc(*number))
            throw Error("column " + letter(c) + " after Sex is headed '" + trimmed_text(head) +
                        "'; an egg column's header is empty or the number of its adult day.");
        // Days must rise strictly, which also covers numbers given by counting: after two empty
        // headers the day is 2, so a header of 2 is refused and 3 is accepted.
        if (*number <= day)
            throw Error("egg column " + letter(c) + " is headed " + shown_number(*number) +
                        ", which does not come after day " + shown_number(day) +
                        " of the column before it.");
        day = *number;
        layout.eggs.push_back({c, day});
    }

    // A column between ID and Sex without a header but with values is a stage (or a note)
    // whose name was lost: reading past it would shift what the user meant.
    for (int c = layout.id + 1; c < layout.sex; ++c) {
        if (c == layout.treatment || c == layout.adult || !trimmed_text(cell_at(header, c)).empty())
            continue;
        // NA counts as nothing here, so a nameless column filled with NA passes. Row 1 is left
        // out, being the header itself.
        for (const Row& row : grid.rows)
            if (row.number > 1 && !is_void(cell_at(row, c)))
                throw Error("column " + letter(c) + " has no header but holds a value in row " +
                            std::to_string(row.number) + ".");
    }
    return layout;
}

// ---- The rows ----

bool is_sex_word(const std::string& sex, bool* female = nullptr) {
    // Accepts the same words as the loader's normalisation of the Sex column; the two lists must
    // change together, or a word would count as a sex in one place and not in the other.
    const std::string word = lower_text(trim_text(sex));
    const bool f = word == "f" || word == "female" || word == "f\xC3\xAAmea" || word == "femea";
    if (female) *female = f;
    return f || word == "m" || word == "male" || word == "macho";
}

// One individual as the conversion makes it, before its ID is settled.
struct Individual {
    // Index into the list of input files, also the key of file_layouts_.
    std::size_t file = 0;
    int row = 0;
    std::string label;
    CellValue id;  // as read; replaced by a made ID when empty or repeated
    // Set by the first pass of settle_ids and read by its second.
    bool id_repeated = false;
    CellValue sex;
    // The sum of the stage days, or empty when the row enters no stage at all; a sum of 0 is thus
    // a different case.
    CellValue immature_days;
    CellValue adult_days;
    std::vector<std::pair<double, CellValue>> eggs;      // day, value
    std::vector<std::pair<std::size_t, double>> stages;  // stage index, days
};

// Turns grids into the three long tables. read_file runs once for each file, labels_of may follow,
// and finish comes once at the end. Stage rows are written file by file, while individuals and
// eggs wait in individuals_ until finish, so the output tables are complete only after it.
class Converter {
  public:
    explicit Converter(RecordsOrigin& out) : out_(out) {}

    void read_file(std::size_t file, const std::string& name, const Grid& grid,
                   const std::string& stem) {
        file_ = file;
        // Lets the private helpers reach the current grid and layout without passing them along.
        // Both pointers refer to objects that live only for this call and are cleared at its end.
        grid_ = &grid;
        const Layout layout = read_layout(grid);
        layout_ = &layout;
        // Grouped by row so that a row's formulas can be reported when the row is reached. The
        // pointers refer into the grid, which is not changed meanwhile.
        std::map<int, std::vector<const FormulaCell*>> formulas;
        for (const FormulaCell& f : grid.formulas_without_value) formulas[f.row].push_back(&f);
        sheet_ = grid.text_file ? "" : "records";
        name_ = name;

        // Individuals of earlier files stay in the vector; this file's run from here to the end,
        // the range the two calls after the loop work on.
        const std::size_t first = individuals_.size();
        // A blank Treatment cell takes the last label above it: "A", blank, "B" gives A, A, B.
        // Rows above the first label get an empty one, and nothing carries over from another file.
        std::optional<std::string> label_above;
        for (const Row& row : grid.rows) {
            if (row.number < 2) continue;
            std::string label = stem;
            if (layout.treatment >= 0) {
                const CellValue& cell = cell_at(row, layout.treatment);
                // Done before the row may be skipped, so a label alone on its row still applies to
                // the rows below.
                if (!is_blank(cell)) label_above = trimmed_text(cell);
                label = label_above.value_or("");
            }
            const bool id_empty = is_blank(cell_at(row, layout.id));
            const bool rest_empty = row_rest_empty(row);
            // Skipped before the formulas are looked at, so a row with neither an ID nor data
            // yields no finding.
            if (id_empty && rest_empty) continue;
            if (const auto found = formulas.find(row.number); found != formulas.end())
                for (const FormulaCell* f : found->second) formula_finding(*f);
            // An ID with nothing beside it makes no individual, but the row is reported so that it
            // does not vanish unnoticed.
            if (rest_empty) {
                own(row.number, layout.id, "row_without_data", cell_at(row, layout.id),
                    "ID " + trimmed_text(cell_at(row, layout.id)) +
                        " has nothing else in its row, so the row is no individual.");
                continue;
            }
            read_individual(row, std::move(label));
        }
        // IDs must be settled before the stage rows are written, because those rows copy the ID.
        settle_ids(first);
        write_file_rows(first, layout);
        layout_ = nullptr;
        grid_ = nullptr;
    }

    // The labels of a file's individuals, in the order they first appear.
    std::vector<std::string> labels_of(std::size_t file) const {
        // The set tells whether a label is new, while the vector keeps the order of appearance
        // that a set would lose.
        std::vector<std::string> labels;
        std::set<std::string> seen;
        for (const auto& i : individuals_)
            if (i.file == file && seen.insert(i.label).second) labels.push_back(i.label);
        return labels;
    }

    // The individuals and eggs sheets, once every file is read.
    void finish() {
        // Rows and places are added together, so table row k and place k describe the same
        // individual; place_in_records looks places up by that index.
        for (const Individual& i : individuals_) {
            out_.individuals.rows.push_back(
                {label_cell(i.label), i.id, i.sex, i.immature_days, i.adult_days});
            out_.individual_places.push_back(place_of(i));
        }
        // Egg rows come out grouped by individual and, within one, by rising day. Here
        // egg_columns_[k][e] is the source column of i.eggs[e].
        for (std::size_t k = 0; k < individuals_.size(); ++k) {
            const Individual& i = individuals_[k];
            const auto& place = out_.individual_places[k];
            for (std::size_t e = 0; e < i.eggs.size(); ++e) {
                out_.eggs.rows.push_back(
                    {label_cell(i.label), i.id, i.eggs[e].first, i.eggs[e].second});
                out_.egg_places.push_back(
                    {place.file, place.row, place.treatment, egg_columns_[k][e]});
            }
        }
    }

  private:
    // An empty label is written as an empty cell, not as an empty text.
    static CellValue label_cell(const std::string& label) {
        return label.empty() ? CellValue{} : CellValue(label);
    }

    // Ignores ID and Treatment, which the caller handles. NA counts as empty in day and egg cells
    // but not in Sex, where it is a text like any other, so a row with NA only in Sex is still
    // read as an individual.
    bool row_rest_empty(const Row& row) const {
        if (!is_blank(cell_at(row, layout_->sex)) || !is_void(cell_at(row, layout_->adult)))
            return false;
        for (const Stage& s : layout_->stages)
            if (!is_void(cell_at(row, s.column))) return false;
        for (const EggColumn& e : layout_->eggs)
            if (!is_void(cell_at(row, e.column))) return false;
        return true;
    }

    // Every column right of Sex within the grid is an egg column, so a range test covers them.
    // Columns left of Sex must be a known role or a named stage.
    bool is_read_column(int column) const {
        if (column == layout_->treatment || column == layout_->id || column == layout_->adult ||
            column == layout_->sex)
            return true;
        for (const Stage& s : layout_->stages)
            if (s.column == column) return true;
        return column > layout_->sex && column < static_cast<int>(grid_->width);
    }

    void formula_finding(const FormulaCell& f) {
        // Formula cells count columns from 1 and the layout from 0: column 2 in the sheet is index
        // 1 here.
        const int column = f.column - 1;
        // A formula in a column the conversion does not use changes no result, so it is not
        // reported.
        if (!is_read_column(column)) return;
        own(f.row, column, "formula_without_value", CellValue{},
            "Cell " + column_name(f.column) + std::to_string(f.row) +
                " holds a formula without a stored result, so it reads as empty (the program "
                "that wrote the workbook does not compute formulas).");
    }

    // Takes a spreadsheet row and a column counted from 0. The finding is stored with its cell,
    // whose column counts from 1, so that place_in_records can sort it among the others without
    // decoding letters.
    void own(int row, int column, const char* kind, CellValue value, std::string message) {
        Finding f;
        // Compared as a string_view because comparing two char pointers would compare addresses,
        // not words.
        const std::string_view key = kind;
        f.severity = key == "days_fractional" ? Severity::note : Severity::warning;
        f.kind = kind;
        f.file = name_;
        f.sheet = sheet_;
        f.row = row;
        f.column = letter(column);
        f.value = std::move(value);
        f.message = std::move(message);
        out_.findings.push_back({{file_, row, column + 1}, std::move(f)});
    }

    // Days of a stage cell: the number truncated, 0 for a negative one or for no number.
    double stage_days(const Row& row, const Stage& stage) {
        const CellValue& cell = cell_at(row, stage.column);
        const auto number = number_of(cell);
        const std::string head = "Stage " + stage.name + " ";
        // The caller has already passed over empty and NA cells, so this is content that reads as
        // no number. It is still entered as a stage, with 0 days.
        if (!number) {
            own(row.number, stage.column, "days_missing", cell,
                head + "\"" + trimmed_text(cell) + "\" is not a number, so it is taken as 0 days.");
            return 0;
        }
        if (*number < 0) {
            own(row.number, stage.column, "days_negative", cell,
                head + shown_number(*number) + " is negative, so it is taken as 0 days.");
            return 0;
        }
        // Cuts towards zero rather than rounding: 3.7 becomes 3 with a note, and 4 passes without
        // a finding.
        const double days = std::trunc(*number);
        if (days != *number)
            own(row.number, stage.column, "days_fractional", cell,
                head + shown_number(*number) + " is not a whole number, so it is counted as " +
                    shown_number(days) + " days.");
        return days;
    }

    // Adult days are read first because the sex, the skipped stages and the egg zeros are all
    // judged by them. Whatever is missing or odd, the row ends up as one individual.
    void read_individual(const Row& row, std::string label) {
        const Layout& layout = *layout_;
        Individual ind;
        ind.file = file_;
        ind.row = row.number;
        ind.label = std::move(label);
        const CellValue& id = cell_at(row, layout.id);
        if (!trimmed_text(id).empty()) {
            // Filled fields of a text file are all text, so an ID of "12" is made the number 12.
            // In a workbook the cell's own type stands. An ID of blanks stays empty and gets a
            // made one in settle_ids.
            const auto number = grid_->text_file ? number_of(id) : std::nullopt;
            ind.id = number ? CellValue(*number) : id;
        }

        const CellValue& adult = cell_at(row, layout.adult);
        // Whole adult days for the decisions below: 12.6 gives 12, while a missing, negative or
        // unreadable value leaves 0.
        double A = 0;
        if (!is_void(adult)) {
            const auto number = number_of(adult);
            if (number) {
                // The table keeps the number as read; only `A` is truncated.
                ind.adult_days = *number;
                A = *number > 0 ? std::trunc(*number) : 0;
            } else {
                // Keeps the unreadable text, so that load_tables can list it among the unread
                // numbers instead of finding an empty cell.
                ind.adult_days = cell_text(adult);
            }
        }

        const CellValue& sex = cell_at(row, layout.sex);
        if (!is_blank(sex)) ind.sex = cell_text(sex);
        bool female = false;
        // For a blank Sex the word test is skipped and `female` keeps its false.
        const bool sex_word = !is_blank(sex) && is_sex_word(cell_text(sex), &female);
        // An unreadable text gives no number, which is not equal to 0.0, so it does not count as
        // lacking adult days here. The same holds for a negative number.
        if (sex_word && (is_void(adult) || number_of(adult) == 0.0))
            own(row.number, layout.adult, "sex_without_adult_days", adult,
                "Sex " + trimmed_text(sex) +
                    " names an adult, but there are no adult days, so the individual is taken "
                    "as a death before emerging.");
        // From here on it means a female that lived at least one whole adult day, the case in
        // which a zero egg count is information.
        female = female && A >= 1;

        std::vector<bool> entered(layout.stages.size());
        double immature = 0;
        for (std::size_t s = 0; s < layout.stages.size(); ++s) {
            if (is_void(cell_at(row, layout.stages[s].column))) continue;
            // Marked whatever the days turn out to be, so a stage entered with 0 days does not
            // count as skipped.
            entered[s] = true;
            const double days = stage_days(row, layout.stages[s]);
            immature += days;
            ind.stages.emplace_back(s, days);
        }
        if (!ind.stages.empty()) {
            ind.immature_days = immature;
            // Goes from the last stage to the first, carrying whether anything later was reached.
            // With stages of 3, empty and 4 days the middle one is reported. With 3, 2 and empty
            // and no adult life, nothing is: the individual died before the last stage.
            bool later = A >= 1;
            // Tests before it decrements, so the unsigned index goes from the last stage to 0 and
            // stops without wrapping round.
            for (std::size_t s = layout.stages.size(); s-- > 0;) {
                if (entered[s]) {
                    later = true;
                } else if (later) {
                    own(row.number, layout.stages[s].column, "stage_skipped",
                        cell_at(row, layout.stages[s].column),
                        "Stage " + layout.stages[s].name +
                            " has no days although a later stage or the adult life has (the "
                            "individual skips it).");
                }
            }
        }

        // Gets an entry whenever ind.eggs does, so the two stay parallel.
        std::vector<int> egg_columns;
        for (const EggColumn& e : layout.eggs) {
            const CellValue& cell = cell_at(row, e.column);
            if (is_void(cell)) continue;
            const auto number = number_of(cell);
            // Drops zeros that say nothing: for a female with 5 adult days a 0 on day 5 is kept
            // and one on day 6 is not, and for others zeros go altogether. A count other than
            // zero, or an unreadable text, is kept in any case so that it is not lost from the
            // table.
            if (number == 0.0 && (!female || e.day > A)) continue;
            ind.eggs.emplace_back(e.day, number ? CellValue(*number) : CellValue(cell_text(cell)));
            egg_columns.push_back(e.column + 1);
        }
        // Added together with the individual, even when empty, so that egg_columns_[k] belongs to
        // individuals_[k].
        egg_columns_.push_back(std::move(egg_columns));
        individuals_.push_back(std::move(ind));
    }

    // The first individual of a treatment with an ID keeps it; an empty or repeated one gets
    // "<ID> (row R)", so that no individual loses or lends its stages and eggs.
    void settle_ids(std::size_t first) {
        std::map<std::string, std::map<std::string, int>> taken;  // label -> ID -> its row
        // All IDs as read claim their place before any is made up, so a made ID cannot take one
        // that stands further down the file.
        for (std::size_t k = first; k < individuals_.size(); ++k) {
            Individual& i = individuals_[k];
            if (lifetable_core::is_empty(i.id)) continue;
            // emplace leaves an existing entry alone, so the first row keeps the ID. Comparison is
            // by trimmed text: a text with a space at its end repeats the one without it.
            const auto [at, fresh] = taken[i.label].emplace(trimmed_text(i.id), i.row);
            i.id_repeated = !fresh;
        }
        for (std::size_t k = first; k < individuals_.size(); ++k) {
            Individual& i = individuals_[k];
            if (!lifetable_core::is_empty(i.id) && !i.id_repeated) continue;
            auto& ids = taken[i.label];
            // A repeated ID 12 in row 9 becomes "12 (row 9)", and an empty one "(row 9)". If that
            // is already taken, the suffix is added again until the text is free.
            const std::string base = trimmed_text(i.id);
            const std::string suffix = "(row " + std::to_string(i.row) + ")";
            std::string made = base.empty() ? suffix : base + " " + suffix;
            while (ids.count(made)) made += " " + suffix;
            // The made ID is recorded too, so later individuals of the treatment are checked
            // against it.
            ids.emplace(made, i.row);
            // Only a repeated ID is reported here; an empty one is filled in without a finding.
            if (i.id_repeated)
                own(i.row, layout_->id, "id_duplicate", i.id,
                    "ID " + base + " is already used in " +
                        (i.label.empty() ? "the treatment with an empty label"
                                         : "treatment " + i.label) +
                        " by row " + std::to_string(ids.at(base)) +
                        ", so this individual gets the ID \"" + made + "\".");
            // Replaced last, because the finding above carries the ID as it was read.
            i.id = made;
        }
    }

    // Turns the layout's columns into ones counted from 1. In a file without a Treatment column
    // the ID cell stands for the treatment, so a finding about the label still points at a cell.
    RecordsOrigin::IndividualPlace place_of(const Individual& i) const {
        const auto& l = file_layouts_.at(i.file);
        return {i.file,           i.row,     (l.treatment >= 0 ? l.treatment : l.id) + 1,
                l.id + 1,         l.sex + 1, l.adult + 1,
                l.first_stage + 1};
    }

    // The stages sheet's rows of a file: by stage in the header's order, then by row.
    void write_file_rows(std::size_t first, const Layout& layout) {
        // A copy of the columns that finish needs, since the Layout itself is gone when read_file
        // returns. There is a first stage, as read_layout refuses a header without one.
        file_layouts_[file_] = {layout.treatment, layout.id, layout.sex, layout.adult,
                                layout.stages.front().column};
        const int treatment = (layout.treatment >= 0 ? layout.treatment : layout.id) + 1;
        // Two individuals with the stages Egg and Larva give Egg for both, then Larva for both. A
        // stage an individual did not enter gives no row.
        for (std::size_t s = 0; s < layout.stages.size(); ++s)
            for (std::size_t k = first; k < individuals_.size(); ++k)
                for (const auto& [index, days] : individuals_[k].stages)
                    if (index == s) {
                        const Individual& i = individuals_[k];
                        // Row and place are added as a pair, as in finish, so that one index
                        // serves both lists.
                        out_.stages.rows.push_back(
                            {label_cell(i.label), i.id, layout.stages[s].name, days});
                        out_.stage_places.push_back(
                            {i.file, i.row, treatment, layout.stages[s].column + 1});
                    }
    }

    struct FileLayout {
        // Columns counted from 0, with `treatment` at -1 when the file has none.
        int treatment, id, sex, adult, first_stage;
    };

    // Filled in place, so the object must outlive the converter.
    RecordsOrigin& out_;
    std::size_t file_ = 0;
    const Grid* grid_ = nullptr;
    const Layout* layout_ = nullptr;
    std::string name_;
    std::string sheet_;
    std::vector<Individual> individuals_;
    std::vector<std::vector<int>> egg_columns_;  // of each individual's egg rows, 1-based
    std::map<std::size_t, FileLayout> file_layouts_;
};

// The treatment of a file without a Treatment column: its name without folder and last
// extension ("data/25C.csv" -> "25C"), trimmed.
std::string file_stem(const std::string& name) {
    // Only the last extension goes: "a.b.csv" gives "a.b".
    return trim_text(std::filesystem::path(name).stem().string());
}

// Begins with the file's name and a colon, the form read_records recognises, so the name is not
// put in front twice.
std::string not_records(const std::string& name) {
    return name +
           ": not a records file (a CSV, TSV or TXT file, or a workbook with a 'records' sheet); "
           "a workbook with the sheets 'individuals' and 'eggs' opens alone.";
}

bool has_sheet(const XlsxReader& reader, const char* name) {
    const auto& names = reader.sheet_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_long(const XlsxReader& reader) {
    return has_sheet(reader, "individuals") && has_sheet(reader, "eggs");
}

// A workbook with both long sheets is refused even when it also has a "records" sheet: among
// records files it would be unclear which of the two to read.
Grid grid_of(const InputFile& file) {
    if (is_text_path(file.path)) return text_grid(file.path);
    XlsxReader reader(file.path);
    if (is_long(reader) || !has_sheet(reader, "records")) throw Error(not_records(file.name));
    return sheet_grid(reader);
}

}  // namespace

bool is_text_path(const std::filesystem::path& path) {
    // By the name's ending rather than its extension: a file named just ".csv" has no
    // extension in the filesystem's sense, yet it is the text file its name says.
    const std::string name = lower_text(path.filename().string());
    // The name was lower-cased above, so "DATA.CSV" counts as well.
    return name.ends_with(".csv") || name.ends_with(".tsv") || name.ends_with(".txt");
}

// Reads the files in the order given, then checks that no treatment spans two of them, and only
// then writes the individuals and eggs tables. An Error stops the whole conversion, so no partial
// result comes back.
RecordsOrigin read_records(const std::vector<InputFile>& files) {
    RecordsOrigin out;
    out.individuals.columns = lifetable_core::individuals_columns();
    out.eggs.columns = lifetable_core::eggs_columns();
    out.stages.columns = stages_columns();
    Converter converter(out);
    for (std::size_t f = 0; f < files.size(); ++f) {
        const InputFile& file = files[f];
        // One entry for each input, in order, so the file index kept in the places and findings
        // also indexes this list.
        out.files.push_back({file.name, !is_text_path(file.path)});
        try {
            const Grid grid = grid_of(file);
            converter.read_file(f, file.name, grid, file_stem(file.name));
        } catch (const Error& e) {
            const std::string message = e.what();
            // The message already names the file, so the error goes on unchanged; otherwise the
            // name is added below.
            if (message.starts_with(file.name + ": ")) throw;
            throw Error(file.name + ": " + message);
        }
    }
    // Maps a label to the first file that has it. Rows of one file may share a label, since
    // labels_of gives it once, but the same label from two files is refused, the empty label
    // included.
    std::map<std::string, std::size_t> file_of_label;
    for (std::size_t f = 0; f < files.size(); ++f)
        for (const std::string& label : converter.labels_of(f)) {
            const auto [at, fresh] = file_of_label.emplace(label, f);
            if (!fresh)
                throw Error("Treatment '" + label + "' is in two files: " + files[at->second].name +
                            " and " + files[f].name + ".");
        }
    // Has to follow the last read_file, as it writes the individuals of all files at once.
    converter.finish();
    return out;
}

// Chooses between the long layout and the records layout and reports failures in the result.
LoadResult load_inputs(const std::vector<InputFile>& files) {
    LoadResult result;
    try {
        if (files.size() == 1 && !is_text_path(files[0].path)) {
            // One workbook keeps the messages of the long layout unless it is a records file.
            XlsxReader reader(files[0].path);
            // A workbook with neither layout also goes to load_workbook, whose message then names
            // the sheets it expects.
            if (is_long(reader) || !has_sheet(reader, "records"))
                return load_workbook(files[0].path);
        }
        auto origin = std::make_shared<RecordsOrigin>(read_records(files));
        // The tables are copied, not moved: the origin keeps its own for write_long_workbook.
        result = load_tables(origin->individuals, origin->eggs, origin->stages);
        // Set after the assignment above, which replaces the whole result.
        result.records = std::move(origin);
    } catch (const std::bad_alloc&) {
        // Starts from an empty result, so the caller gets either both tables or just the error.
        result = {};
        result.error = lifetable_core::out_of_memory_message("loading the records");
    } catch (const std::exception& e) {
        result = {};
        result.error = e.what();
    }
    return result;
}

// Merges the conversion's own findings with those made on the long tables, moves the latter back
// to the cells of the records files, and returns them by file, row and column with repeats
// removed.
std::vector<Finding> place_in_records(const RecordsOrigin& origin,
                                      const std::vector<Finding>& long_findings) {
    struct Entry {
        RecordsCell cell;
        std::size_t rank;
        Finding finding;
    };
    std::vector<Entry> entries;
    // The three kinds listed here are ranked by hand, after the rank of the empty kind:
    // stage_skipped one above it, sex_without_adult_days two, row_without_data three. Other kinds
    // keep the rank kind_order gives them.
    const auto rank = [](const std::string& kind) {
        constexpr std::array<std::string_view, 3> own{"stage_skipped", "sex_without_adult_days",
                                                      "row_without_data"};
        const std::size_t known = kind_order(kind);
        const auto found = std::find(own.begin(), own.end(), kind);
        return found == own.end() ? known : kind_order("") + 1 + (found - own.begin());
    };
    for (const auto& own : origin.findings)
        entries.push_back({own.cell, rank(own.finding.kind), own.finding});
    for (const Finding& f : long_findings) {
        // Row 2 of a long sheet is table row 0. A finding on the header, or with a row of 0, is
        // held at 0 and so goes to the first record.
        const auto row = static_cast<std::size_t>(std::max(f.row - 2, 0));
        RecordsCell cell;
        if (f.sheet == "individuals" && row < origin.individual_places.size()) {
            const auto& p = origin.individual_places[row];
            // ImmatureDays is a sum over several cells, so it points to the first stage column.
            // Any name not tested here goes to the Adult cell.
            const int column = f.column == "Treatment"      ? p.treatment
                               : f.column == "ID"           ? p.id
                               : f.column == "Sex"          ? p.sex
                               : f.column == "ImmatureDays" ? p.first_stage
                                                            : p.adult;
            cell = {p.file, p.row, column};
        } else if (f.sheet == "eggs" || f.sheet == "stages") {
            // Both kinds of place have the same shape: the treatment's cell, and for the other
            // columns the single egg or stage cell the row was made from.
            const auto& places = f.sheet == "eggs" ? origin.egg_places : origin.stage_places;
            if (row >= places.size()) continue;  // about no row of the records
            const auto& p = places[row];
            cell = {p.file, p.row, f.column == "Treatment" ? p.treatment : p.cell};
        } else {
            continue;  // the conversion writes no other sheet
        }
        // Only the location changes; kind, value and message stay as they were on the long sheet.
        Finding placed = f;
        placed.file = origin.files[cell.file].name;
        placed.sheet = origin.files[cell.file].workbook ? "records" : "";
        placed.row = cell.row;
        placed.column = column_name(cell.column);
        entries.push_back({cell, rank(f.kind), std::move(placed)});
    }
    // Sorts on the numeric column, since sorting by letters would put "AA" before "B".
    const auto key = [](const Entry& e) {
        return std::tuple(e.cell.file, e.cell.row, e.cell.column, e.rank);
    };
    // Stable, so findings with equal keys keep their order of entry, the conversion's own before
    // the others.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    std::vector<Finding> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An empty label gives the same finding on an individual and on each of its egg rows.
        if (i > 0 && key(entries[i]) == key(entries[i - 1]) &&
            entries[i].finding.kind == out.back().kind)
            continue;
        // Moves the finding but leaves the cell and rank, which the next round compares. The kind
        // of the previous finding is therefore read from `out`, which is never empty after the
        // first round.
        out.push_back(std::move(entries[i].finding));
    }
    return out;
}

// Writes the three converted tables as a workbook in the long layout, with the sheet names
// load_workbook looks for.
void write_long_workbook(const std::filesystem::path& file, const RecordsOrigin& origin) {
    XlsxOutput out(file);
    const auto sheet = [&](const char* name, const lifetable_core::Table& table) {
        lxw_worksheet* ws = out.add_sheet(name);
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            out.write_text(ws, 0, c, table.columns[c]);
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
                // Numbers and texts are written by their type, so a numeric ID stays a number. An
                // empty cell is left unwritten. Row r goes below the header to r + 1, which
                // place_in_records undoes.
                const CellValue& cell = table.rows[r][c];
                if (const double* d = std::get_if<double>(&cell))
                    out.write_number(ws, r + 1, c, *d);
                else if (const auto* text = std::get_if<std::string>(&cell))
                    out.write_text(ws, r + 1, c, *text);
            }
    };
    sheet("individuals", origin.individuals);
    sheet("eggs", origin.eggs);
    sheet("stages", origin.stages);
    out.close();
}

// Two files give "a.csv, b.csv"; without files the text is empty.
std::string records_names(const RecordsOrigin& origin) {
    std::string out;
    for (const auto& f : origin.files) out += (out.empty() ? "" : ", ") + f.name;
    return out;
}

}  // namespace workbook
