#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/utf8.h"
#include "stats/compare.h"

namespace stats_bootstrap {
namespace {

// A set of positions in the mean order, one bit per position.
using Bits = std::vector<std::uint64_t>;

std::size_t word_count(std::size_t n) {
    return (n + 63) / 64;
}

void add(std::uint64_t* s, std::size_t t) {
    s[t / 64] |= std::uint64_t{1} << (t % 64);
}

bool none(const std::uint64_t* s, std::size_t words) {
    return std::all_of(s, s + words, [](std::uint64_t w) { return w == 0; });
}

// Calls f(t) for every member t of s, in ascending order.
template <class F>
void for_each_member(const std::uint64_t* s, std::size_t words, F f) {
    for (std::size_t w = 0; w < words; ++w)
        for (std::uint64_t bits = s[w]; bits != 0; bits &= bits - 1)
            f(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

// Which treatments of the mean order do not differ: row t holds every other treatment that
// does not differ from t (never t itself).
class Alike {
  public:
    Alike(const std::vector<std::string>& trt_order, const PairwiseTable& comp_df, double alpha)
        : n_(trt_order.size()), words_(word_count(n_)), rows_(n_ * words_, 0) {
        std::unordered_map<std::string_view, std::size_t> position;
        for (std::size_t i = 0; i < n_; ++i) position.emplace(trt_order[i], i);
        std::vector<std::uint64_t> differs(n_ * words_, 0);
        for (const auto& row : comp_df) {
            if (!(row.p_bootstrap < alpha)) continue;
            auto a = position.find(row.A), b = position.find(row.B);
            if (a == position.end() || b == position.end()) continue;
            add(&differs[a->second * words_], b->second);
            add(&differs[b->second * words_], a->second);
        }
        for (std::size_t t = 0; t < n_; ++t) {
            for (std::size_t w = 0; w < words_; ++w)
                rows_[t * words_ + w] = ~differs[t * words_ + w];
            rows_[t * words_ + t / 64] &= ~(std::uint64_t{1} << (t % 64));
            if (n_ % 64 != 0) rows_[t * words_ + words_ - 1] &= (std::uint64_t{1} << (n_ % 64)) - 1;
        }
    }

    std::size_t size() const { return n_; }
    std::size_t words() const { return words_; }
    const std::uint64_t* row(std::size_t t) const { return &rows_[t * words_]; }

  private:
    std::size_t n_, words_;
    std::vector<std::uint64_t> rows_;
};

// The letter groups of a true display are the largest sets of treatments that pairwise do
// not differ (maximal cliques of the "alike" relation): these are exactly the columns the
// split-and-absorb construction ends with, whatever the order of the pairs. They are built
// here one treatment at a time, which never passes through more groups than the end result
// has (each group of the first k treatments lives on, alone or with treatment k + 1, in the
// groups of the first k + 1), so the work stays polynomial in the number of groups. Returns
// nothing as soon as there are more than `limit` groups.
std::optional<std::vector<Bits>> maximal_groups(const Alike& alike, std::size_t limit) {
    const std::size_t n = alike.size(), words = alike.words();
    std::vector<Bits> groups;
    if (n == 0) return groups;
    groups.emplace_back(words, 0);
    add(groups[0].data(), 0);
    Bits alike_before(words), reach(words);
    for (std::size_t v = 1; v < n; ++v) {
        // The treatments before v that do not differ from v.
        std::copy_n(alike.row(v), words, alike_before.begin());
        std::fill(alike_before.begin() + static_cast<std::ptrdiff_t>(v / 64) + 1,
                  alike_before.end(), 0);
        alike_before[v / 64] &= (std::uint64_t{1} << (v % 64)) - 1;

        // A group that holds a treatment differing from v stays; every new group holding v
        // is v joined to the part of an old group alike to v, when no other treatment
        // before v is alike to v and to that whole part.
        std::vector<Bits> next, parts;
        for (auto& g : groups) {
            Bits part(words);
            for (std::size_t w = 0; w < words; ++w) part[w] = g[w] & alike_before[w];
            if (part != g) next.push_back(std::move(g));
            parts.push_back(std::move(part));
        }
        std::sort(parts.begin(), parts.end());
        parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
        for (auto& part : parts) {
            for (std::size_t w = 0; w < words; ++w) reach[w] = alike_before[w] & ~part[w];
            for_each_member(part.data(), words, [&](std::size_t t) {
                if (none(reach.data(), words)) return;
                for (std::size_t w = 0; w < words; ++w) reach[w] &= alike.row(t)[w];
            });
            if (!none(reach.data(), words)) continue;
            add(part.data(), v);
            next.push_back(std::move(part));
        }
        if (next.size() > limit) return std::nullopt;
        groups = std::move(next);
    }
    return groups;
}

// A valid display with fewer groups than all the largest ones: for every alike pair not yet
// in a common group, the first treatments in mean order that are alike to the whole group
// join it until none is left. Each group holds a pair no earlier group holds, and none can
// grow, so no group lies within another. A treatment that differs from all others gets a
// group of its own.
std::vector<Bits> covering_groups(const Alike& alike) {
    const std::size_t n = alike.size(), words = alike.words();
    std::vector<std::uint64_t> together(n * words, 0);
    std::vector<Bits> groups;
    Bits open(words);
    for (std::size_t i = 0; i < n; ++i) {
        if (none(alike.row(i), words)) {
            groups.emplace_back(words, 0);
            add(groups.back().data(), i);
            continue;
        }
        for (std::size_t w = i / 64; w < words; ++w) {
            const std::uint64_t above =
                w == i / 64 ? ~((std::uint64_t{2} << (i % 64)) - 1) : ~std::uint64_t{0};
            for (std::uint64_t bits;
                 (bits = alike.row(i)[w] & ~together[i * words + w] & above) != 0;) {
                const std::size_t j = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                Bits group(words, 0);
                add(group.data(), i);
                add(group.data(), j);
                for (std::size_t x = 0; x < words; ++x) open[x] = alike.row(i)[x] & alike.row(j)[x];
                for (std::size_t x = 0; x < words; ++x)
                    while (open[x] != 0) {
                        const std::size_t k =
                            x * 64 + static_cast<std::size_t>(std::countr_zero(open[x]));
                        add(group.data(), k);
                        for (std::size_t y = x; y < words; ++y) open[y] &= alike.row(k)[y];
                    }
                for_each_member(group.data(), words, [&](std::size_t t) {
                    for (std::size_t x = 0; x < words; ++x) together[t * words + x] |= group[x];
                });
                groups.push_back(std::move(group));
            }
        }
    }
    return groups;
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
    const Alike alike(trt_order, comp_df, alpha);
    // All the largest groups while they need no more letters than there are treatments;
    // beyond that their number may grow exponentially, and a covering set of them is shown.
    auto bit_groups = maximal_groups(alike, n);
    if (!bit_groups) bit_groups = covering_groups(alike);

    std::vector<std::vector<std::size_t>> groups;
    for (const auto& g : *bit_groups) {
        std::vector<std::size_t> members;
        for_each_member(g.data(), g.size(), [&](std::size_t t) { members.push_back(t); });
        groups.push_back(std::move(members));
    }
    bit_groups.reset();
    std::sort(groups.begin(), groups.end());

    LetterTable out;
    for (const auto& label : trt_order) out.push_back({label, ""});
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string name = letter(g);
        for (std::size_t t : groups[g]) out[t].Letras += name;
    }
    return out;
}

}  // namespace stats_bootstrap
