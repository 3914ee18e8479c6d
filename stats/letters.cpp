#include <algorithm>
#include <cstdint>
#include <map>

#include "core/utf8.h"
#include "stats/compare.h"

namespace stats_bootstrap {
namespace {

// A letter group: the set of positions in the mean order, one bit per position.
using Column = std::vector<std::uint64_t>;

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

bool contains(const Column& c, std::size_t member) {
    return (c[member / 64] >> (member % 64)) & 1u;
}

Column without(Column c, std::size_t member) {
    c[member / 64] &= ~(std::uint64_t{1} << (member % 64));
    return c;
}

bool subset_of(const Column& a, const Column& b) {
    for (std::size_t w = 0; w < a.size(); ++w)
        if (a[w] & ~b[w]) return false;
    return true;
}

// Replaces every column that holds the differing pair (i, j), in its place, by the column
// without j and the column without i, so that no letter joins two treatments that differ;
// then drops every column held whole in another one or repeating an earlier one.
//
// Only the new columns can be dropped: before the split no column lies within another, so
// an untouched column, which misses i or j, cannot lie within a split one, and two new
// columns never lie within each other. A new column goes exactly when an untouched column
// holds it.
std::vector<Column> split(const std::vector<Column>& columns, std::size_t i, std::size_t j) {
    std::vector<const Column*> untouched;
    for (const auto& c : columns)
        if (!(contains(c, i) && contains(c, j))) untouched.push_back(&c);
    if (untouched.size() == columns.size()) return columns;
    auto held = [&](const Column& c) {
        return std::any_of(untouched.begin(), untouched.end(),
                           [&](const Column* u) { return subset_of(c, *u); });
    };
    std::vector<Column> out;
    for (const auto& c : columns) {
        if (!(contains(c, i) && contains(c, j))) {
            out.push_back(c);
            continue;
        }
        for (Column part : {without(c, j), without(c, i)})
            if (!held(part)) out.push_back(std::move(part));
    }
    return out;
}

// A column's members in ascending order.
std::vector<std::size_t> members(const Column& c, std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t t = 0; t < n; ++t)
        if (contains(c, t)) out.push_back(t);
    return out;
}

// The k-th letter: "a", "b", ... and on in code-point order, as UTF-8. Surrogate code
// points are no characters and are passed over.
std::string letter(std::size_t k) {
    auto cp = static_cast<char32_t>(U'a' + k);
    if (cp >= 0xD800) cp += 0x800;
    std::string out;
    lifetable_core::append_utf8(out, cp);
    return out;
}

}  // namespace

LetterTable cld_from_pmatrix(const std::vector<std::string>& trt_order,
                             const PairwiseTable& comp_df, double alpha) {
    const std::size_t n = trt_order.size();
    const auto differs = difference_matrix(trt_order, comp_df, alpha);
    Column all((n + 63) / 64, 0);
    for (std::size_t t = 0; t < n; ++t) all[t / 64] |= std::uint64_t{1} << (t % 64);
    std::vector<Column> columns{all};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (differs[i][j]) columns = split(columns, i, j);
    std::vector<std::vector<std::size_t>> groups;
    for (const auto& c : columns) groups.push_back(members(c, n));
    std::sort(groups.begin(), groups.end());

    LetterTable out;
    for (std::size_t t = 0; t < n; ++t) {
        LetterRow row{trt_order[t], ""};
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (std::binary_search(groups[g].begin(), groups[g].end(), t)) row.Letras += letter(g);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace stats_bootstrap
