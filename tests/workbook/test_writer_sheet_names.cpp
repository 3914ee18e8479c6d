// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "workbook/sheet_names.h"

namespace {

using workbook::SheetNames;

// Counts UTF-8 characters rather than bytes, as the 31 limit is one of characters. A continuation
// byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80 and adds nothing: "é" is the two
// bytes C3 A9, of which only C3 counts, giving 1.
std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct NamingCase {
    const char* what;
    std::vector<std::string> wanted;
    std::vector<std::string> expected;
};

class SheetNaming : public testing::TestWithParam<NamingCase> {};

TEST_P(SheetNaming, HandsOutFitDistinctNames) {
    SheetNames names;
    std::vector<std::string> got;
    // One SheetNames object serves the whole case, so each answer depends on the names handed out
    // before it and the order of `wanted` matters.
    for (const auto& w : GetParam().wanted) got.push_back(names.claim(w));
    EXPECT_EQ(got, GetParam().expected);
    for (const auto& name : got) EXPECT_LE(code_points(name), 31u) << name;
}

// With the seven characters of "series_" these 24 letters make exactly 31. A suffix such as "~2"
// takes two of them, which is why the clash cases expect only the first 22 letters before it.
const std::string k24 = "abcdefghijklmnopqrstuvwx";

// In the apostrophe case, 7 + 23 characters come first, so the apostrophe is the 31st and ends up
// last, where it becomes "_"; the one inside "series_it's" stays. In the suffix case "series_X"
// clashes with "series_x" regardless of letter case, and "~2" is already claimed, so it gets "~3".
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetNaming,
    testing::Values(NamingCase{"fit names unchanged",
                               {"summary", "series_control", "means_se"},
                               {"summary", "series_control", "means_se"}},
                    NamingCase{"cut to 31 characters", {"series_" + k24 + "yz"}, {"series_" + k24}},
                    NamingCase{"forbidden characters",
                               {"series_25°C/70%RH", "series_[a]:*?\\b"},
                               {"series_25°C_70%RH", "series__a_____b"}},
                    NamingCase{"control characters", {"series_a\tb\x01"}, {"series_a_b_"}},
                    NamingCase{"cut counts characters, not bytes",
                               {"series_" + repeat("x", 30), "series_" + repeat("é", 30)},
                               {"series_" + repeat("x", 24), "series_" + repeat("é", 24)}},
                    NamingCase{"trailing apostrophe after the cut",
                               {"series_it's", "series_abcdefghijklmnopqrstuvw'yz"},
                               {"series_it's", "series_abcdefghijklmnopqrstuvw_"}},
                    NamingCase{"coincide after the cut",
                               {"series_" + k24 + "_one", "series_" + k24 + "_two",
                                "series_" + k24 + "_three"},
                               {"series_" + k24, "series_" + k24.substr(0, 22) + "~2",
                                "series_" + k24.substr(0, 22) + "~3"}},
                    NamingCase{"letter case",
                               {"series_Abc", "series_aBC", "series_ÉTÉ", "series_été",
                                "series_ΑΒΓ", "series_αβγ", "series_Жук", "series_жук"},
                               {"series_Abc", "series_aBC~2", "series_ÉTÉ", "series_été~2",
                                "series_ΑΒΓ", "series_αβγ~2", "series_Жук", "series_жук~2"}},
                    NamingCase{"first free suffix",
                               {"series_x", "series_x~2", "series_X"},
                               {"series_x", "series_x~2", "series_X~3"}},
                    NamingCase{"mended names may collide too",
                               {"series_a/b", "series_a_b"},
                               {"series_a_b", "series_a_b~2"}},
                    NamingCase{"damaged text", {std::string("series_a\xff\xc3")}, {"series_a__"}}),
    [](const testing::TestParamInfo<NamingCase>& param_info) {
        std::string name = param_info.param.what;
        // GoogleTest accepts only letters, digits and underscores in a parameter name. The cast
        // matters because std::isalnum is undefined for negative char values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(SheetNaming, CutNeverSplitsACharacter) {
    SheetNames names;
    // The prefix and 23 letters fill 30 characters, leaving room for one "€". That sign is three
    // bytes long, so the result has 31 characters but 33 bytes; a cut made by bytes would break
    // it.
    const std::string name = names.claim("series_" + repeat("a", 23) + "€€€");
    EXPECT_EQ(name, "series_" + repeat("a", 23) + "€");
}

}  // namespace
