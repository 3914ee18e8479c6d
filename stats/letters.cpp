#include <algorithm>
#include <map>

#include "stats/compare.h"

namespace stats_bootstrap {
namespace {

// A letter group: positions in the mean order, ascending.
using Column = std::vector<std::size_t>;

// differs[i][j]: treatments i and j of the mean order differ at alpha.
std::vector<std::vector<bool>> difference_matrix(const std::vector<std::string>& trt_order,
                                                 const PairwiseTable& comp_df, double alpha) {
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < trt_order.size(); ++i) position.emplace(trt_order[i], i);
    std::vector<std::vector<bool>> differs(trt_order.size(), std::vector<bool>(trt_order.size()));
    for (const auto& row : comp_df) {
        if (!(row.p_bootstrap < alpha)) continue;
        auto a = position.find(row.A), b = position.find(row.B);
        if (a == position.end() || b == position.end()) continue;
        differs[a->second][b->second] = differs[b->second][a->second] = true;
    }
    return differs;
}

Column without(const Column& c, std::size_t member) {
    Column out;
    for (auto m : c)
        if (m != member) out.push_back(m);
    return out;
}

bool contains(const Column& c, std::size_t member) {
    return std::binary_search(c.begin(), c.end(), member);
}

// Drops every column held whole in another one, and repeats of an earlier column.
std::vector<Column> absorb(const std::vector<Column>& columns) {
    std::vector<Column> kept;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        bool redundant = false;
        for (std::size_t j = 0; j < columns.size() && !redundant; ++j) {
            if (i == j) continue;
            const bool inside = std::includes(columns[j].begin(), columns[j].end(),
                                              columns[i].begin(), columns[i].end());
            redundant = inside && (columns[i].size() < columns[j].size() || j < i);
        }
        if (!redundant) kept.push_back(columns[i]);
    }
    return kept;
}

// Splits every column that holds a differing pair into the column without either member,
// so that no letter ever joins two treatments that differ.
std::vector<Column> split(const std::vector<Column>& columns, std::size_t i, std::size_t j) {
    std::vector<Column> out;
    for (const auto& c : columns) {
        if (contains(c, i) && contains(c, j)) {
            out.push_back(without(c, j));
            out.push_back(without(c, i));
        } else {
            out.push_back(c);
        }
    }
    return absorb(out);
}

// The k-th letter: "a", "b", ... and on in code-point order, as UTF-8. Surrogate code
// points are no characters and are passed over.
std::string letter(std::size_t k) {
    auto cp = static_cast<char32_t>(U'a' + k);
    if (cp >= 0xD800) cp += 0x800;
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace

LetterTable cld_from_pmatrix(const std::vector<std::string>& trt_order, const PairwiseTable& comp_df,
                             double alpha) {
    const std::size_t n = trt_order.size();
    const auto differs = difference_matrix(trt_order, comp_df, alpha);
    Column all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    std::vector<Column> columns{all};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (differs[i][j]) columns = split(columns, i, j);
    std::sort(columns.begin(), columns.end());

    LetterTable out;
    for (std::size_t t = 0; t < n; ++t) {
        LetterRow row{trt_order[t], ""};
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (contains(columns[c], t)) row.Letras += letter(c);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace stats_bootstrap
