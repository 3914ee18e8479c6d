// SPDX-License-Identifier: GPL-3.0-or-later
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
        : n_(trt_order.size()), words_(word_count(n_)), rows_(n_ * words_, ~std::uint64_t{0}) {
        for (std::size_t t = 0; t < n_; ++t) {
            if (n_ % 64 != 0) rows_[t * words_ + words_ - 1] = (std::uint64_t{1} << (n_ % 64)) - 1;
            remove(t, t);
        }
        std::unordered_map<std::string_view, std::size_t> position;
        for (std::size_t i = 0; i < n_; ++i) position.emplace(trt_order[i], i);
        for (const auto& row : comp_df) {
            if (!(row.p_bootstrap < alpha)) continue;
            auto a = position.find(row.A), b = position.find(row.B);
            if (a == position.end() || b == position.end()) continue;
            remove(a->second, b->second);
            remove(b->second, a->second);
        }
    }

    std::size_t size() const { return n_; }
    std::size_t words() const { return words_; }
    const std::uint64_t* row(std::size_t t) const { return &rows_[t * words_]; }

  private:
    void remove(std::size_t from, std::size_t t) {
        rows_[from * words_ + t / 64] &= ~(std::uint64_t{1} << (t % 64));
    }

    std::size_t n_, words_;
    std::vector<std::uint64_t> rows_;
};

// Sets of treatments, each `words` wide, in one block.
class SetList {
  public:
    explicit SetList(std::size_t words) : words_(words) {}
    std::size_t size() const { return count_; }
    const std::uint64_t* operator[](std::size_t k) const { return &data_[k * words_]; }
    std::uint64_t* operator[](std::size_t k) { return &data_[k * words_]; }
    // Appends an empty set.
    std::uint64_t* push() {
        ++count_;
        data_.resize(data_.size() + words_, 0);
        return data_.data() + data_.size() - words_;
    }
    std::uint64_t* push(const std::uint64_t* set) {
        return std::copy_n(set, words_, push()) - words_;
    }
    void clear() {
        data_.clear();
        count_ = 0;
    }

  private:
    std::size_t words_, count_ = 0;
    std::vector<std::uint64_t> data_;
};

// The letter groups of a true display are the largest sets of treatments that pairwise do
// not differ (maximal cliques of the "alike" relation): these are exactly the columns the
// split-and-absorb construction ends with, whatever the order of the pairs. They are built
// here one treatment at a time, which never passes through more groups than the end result
// has (each group of the first k treatments lives on, alone or with treatment k + 1, in the
// groups of the first k + 1), so the work stays polynomial in the number of groups. Returns
// nothing as soon as there are more than `limit` groups.
std::optional<SetList> maximal_groups(const Alike& alike, std::size_t limit) {
    const std::size_t n = alike.size(), words = alike.words();
    SetList groups(words), next(words), parts(words);
    if (n == 0) return groups;
    add(groups.push(), 0);
    Bits alike_before(words), part(words), reach(words);
    std::vector<std::size_t> order, size, taken;
    for (std::size_t v = 1; v < n; ++v) {
        // Groups so far hold treatments before v only, in the first `used` words.
        const std::size_t used = v / 64 + 1;
        std::copy_n(alike.row(v), used, alike_before.begin());
        alike_before[v / 64] &= (std::uint64_t{1} << (v % 64)) - 1;

        // A group that holds a treatment differing from v stays; every new group holding v
        // is v joined to the part of an old group alike to v, when no other treatment
        // before v is alike to v and to that whole part. An empty part makes v a group of
        // its own, which it is exactly when it differs from every treatment before it.
        next.clear();
        parts.clear();
        if (none(alike_before.data(), used)) add(next.push(), v);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            bool whole = true, empty = true;
            for (std::size_t w = 0; w < used; ++w) {
                part[w] = groups[g][w] & alike_before[w];
                whole = whole && part[w] == groups[g][w];
                empty = empty && part[w] == 0;
            }
            if (!whole) next.push(groups[g]);
            if (!empty) parts.push(part.data());
        }
        // A part joins v unless another part holds it whole. With the largest parts
        // first, a part is held whole by another exactly when one already taken holds it,
        // and also exactly when some treatment before v is alike to v and to the whole
        // part; the shorter of the two checks is made.
        size.resize(parts.size());
        order.resize(parts.size());
        for (std::size_t k = 0; k < parts.size(); ++k) {
            size[k] = 0;
            for (std::size_t w = 0; w < used; ++w)
                size[k] += static_cast<std::size_t>(std::popcount(parts[k][w]));
            order[k] = k;
        }
        const auto same = [&](std::size_t a, std::size_t b) {
            return std::equal(parts[a], parts[a] + used, parts[b]);
        };
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (size[a] != size[b]) return size[a] > size[b];
            return std::lexicographical_compare(parts[a], parts[a] + used, parts[b],
                                                parts[b] + used);
        });
        taken.clear();
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::uint64_t* candidate = parts[order[k]];
            if (k > 0 && same(order[k - 1], order[k])) continue;
            bool held;
            if (taken.size() <= size[order[k]]) {
                held = std::any_of(taken.begin(), taken.end(), [&](std::size_t t) {
                    for (std::size_t w = 0; w < used; ++w)
                        if (candidate[w] & ~parts[t][w]) return false;
                    return true;
                });
            } else {
                for (std::size_t w = 0; w < used; ++w) reach[w] = alike_before[w] & ~candidate[w];
                for_each_member(candidate, used, [&](std::size_t t) {
                    if (none(reach.data(), used)) return;
                    for (std::size_t w = 0; w < used; ++w) reach[w] &= alike.row(t)[w];
                });
                held = !none(reach.data(), used);
            }
            if (held) continue;
            taken.push_back(order[k]);
            add(next.push(candidate), v);
        }
        if (next.size() > limit) return std::nullopt;
        std::swap(groups, next);
    }
    return groups;
}

// A valid display with fewer groups than all the largest ones. For every alike pair not yet
// in a common group, a group grows from the pair: first by the earliest treatment in mean
// order that is alike to the whole group and shares a group with none of it yet, while
// there is one, then by the earliest alike to the whole group, until none is left. Each
// group holds a pair no earlier group holds, and none can grow, so no group lies within
// another. A treatment that differs from all others gets a group of its own.
SetList covering_groups(const Alike& alike) {
    const std::size_t n = alike.size(), words = alike.words();
    std::vector<std::uint64_t> together(n * words, 0);
    const auto together_with = [&](std::size_t t) { return &together[t * words]; };
    SetList groups(words);
    Bits open(words), fresh(words);
    // Moves the earliest member of `from` into the group and keeps in `open` and `fresh`
    // only what stays alike to it (and, for `fresh`, apart from it), until `from` is empty.
    const auto join_earliest = [&](std::uint64_t* group, const Bits& from) {
        for (std::size_t x = 0; x < words; ++x)
            while (from[x] != 0) {
                const std::size_t k = x * 64 + static_cast<std::size_t>(std::countr_zero(from[x]));
                add(group, k);
                for (std::size_t y = 0; y < words; ++y) {
                    open[y] &= alike.row(k)[y];
                    fresh[y] &= alike.row(k)[y] & ~together_with(k)[y];
                }
            }
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (none(alike.row(i), words)) {
            add(groups.push(), i);
            continue;
        }
        for (std::size_t w = i / 64; w < words; ++w) {
            const std::uint64_t above =
                w == i / 64 ? ~((std::uint64_t{2} << (i % 64)) - 1) : ~std::uint64_t{0};
            for (std::uint64_t bits;
                 (bits = alike.row(i)[w] & ~together_with(i)[w] & above) != 0;) {
                const std::size_t j = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                std::uint64_t* group = groups.push();
                add(group, i);
                add(group, j);
                for (std::size_t x = 0; x < words; ++x) {
                    open[x] = alike.row(i)[x] & alike.row(j)[x];
                    fresh[x] = open[x] & ~together_with(i)[x] & ~together_with(j)[x];
                }
                join_earliest(group, fresh);
                join_earliest(group, open);
                for_each_member(group, words, [&](std::size_t t) {
                    for (std::size_t x = 0; x < words; ++x) together_with(t)[x] |= group[x];
                });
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
    for (std::size_t g = 0; g < bit_groups->size(); ++g) {
        std::vector<std::size_t> members;
        for_each_member((*bit_groups)[g], alike.words(),
                        [&](std::size_t t) { members.push_back(t); });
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
