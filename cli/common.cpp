#include "cli/common.h"

#include <cmath>
#include <iostream>

#include "actions/actions.h"

namespace cli {

std::optional<workbook::LoadResult> load_workbook_input(const std::string& path) {
    auto result = actions::load(path);
    if (!result.ok()) {
        std::cerr << "Load error: " << *result.error << "\n";
        return std::nullopt;
    }
    return result;
}

std::optional<InputTables> load_input(const std::string& path) {
    auto result = load_workbook_input(path);
    if (!result) return std::nullopt;
    return InputTables{std::move(*result->df_ind), std::move(*result->df_eggs)};
}

std::optional<lifetable_core::Analysis> analyze_input(const InputTables& input) {
    try {
        return actions::analyse(input.df_ind, input.df_eggs);
    } catch (const std::exception& e) {
        std::cerr << "Analysis error: " << e.what() << "\n";
        return std::nullopt;
    }
}

std::int64_t n_boot_option(const std::string& text) {
    // The command line takes the count as one plain whole number: no blanks, no "+", nothing
    // beyond what a signed 64-bit count holds. The window's field is more forgiving.
    parse_integer("n-boot", text);
    const auto n = actions::parse_iterations(text);
    if (!n) throw UsageError{"--n-boot needs a whole number, not '" + text + "'"};
    return *n;
}

std::optional<std::uint64_t> seed_option(const Args& args) {
    const auto text = args.get("seed");
    if (!text) return std::nullopt;
    auto seed = stats_bootstrap::parse_seed(*text);
    if (!seed) throw UsageError{"--seed needs a whole number, not '" + *text + "'"};
    return seed;
}

nlohmann::ordered_json json_number(double v) {
    if (!std::isfinite(v)) return nullptr;
    return v;
}

nlohmann::ordered_json pairwise_json(const stats_bootstrap::PairwiseTable& pairs) {
    auto rows = nlohmann::ordered_json::array();
    for (const auto& r : pairs)
        rows.push_back({{"param", r.param},
                        {"A", r.A},
                        {"B", r.B},
                        {"diff", json_number(r.diff)},
                        {"ci_low", json_number(r.ci_low)},
                        {"ci_high", json_number(r.ci_high)},
                        {"p_bootstrap", json_number(r.p_bootstrap)},
                        {"n_boot", r.n_boot}});
    return rows;
}

nlohmann::ordered_json letters_json(const stats_bootstrap::LetterTable& letters) {
    auto rows = nlohmann::ordered_json::array();
    for (const auto& l : letters)
        rows.push_back({{"Treatment", l.Tratamento}, {"Letters", l.Letras}});
    return rows;
}

nlohmann::ordered_json json_numbers(const std::vector<double>& v) {
    auto out = nlohmann::ordered_json::array();
    for (double x : v) out.push_back(json_number(x));
    return out;
}

std::string json_text(const nlohmann::ordered_json& doc) {
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// Width on a terminal: code points, not bytes.
std::size_t display_width(const std::string& s) {
    std::size_t w = 0;
    for (unsigned char c : s) w += (c & 0xC0) != 0x80;
    return w;
}

}  // namespace

std::string text_table(const std::vector<std::string>& headers,
                       const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width(headers.size());
    for (std::size_t c = 0; c < headers.size(); ++c) width[c] = display_width(headers[c]);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = std::max(width[c], display_width(row[c]));
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size() && c < width.size(); ++c) {
            if (c) out += "  ";
            out += cells[c];
            if (c + 1 < cells.size()) out += std::string(width[c] - display_width(cells[c]), ' ');
        }
        out += "\n";
    };
    line(headers);
    for (const auto& row : rows) line(row);
    return out;
}

}  // namespace cli
