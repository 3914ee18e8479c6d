// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8.h"

namespace {

using lifetable_core::decode_utf8;
using lifetable_core::fold_text;

TEST(Utf8, DecodesOnlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        char32_t code;
        std::size_t length;  // 0: not well-formed, one byte to step over
    };
    const std::vector<Case> cases{
        {"A", U'A', 1},
        {"\xC3\xAA", 0xEA, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80", 0, 0},              // stray continuation byte
        {"\xC3", 0, 0},              // truncated
        {"\xC3(", 0, 0},             // continuation missing
        {"\xC0\xAF", 0, 0},          // overlong "/"
        {"\xE0\x80\xAF", 0, 0},      // overlong "/"
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        const auto ch = decode_utf8(c.bytes, 0);
        EXPECT_EQ(ch.valid, c.length != 0) << c.bytes;
        EXPECT_EQ(ch.length, c.length == 0 ? 1 : c.length) << c.bytes;
        EXPECT_EQ(ch.valid ? ch.code : 0, c.code) << c.bytes;
    }
}

// One fold serves header keys, sex words, sheet names and file names; the letters below are
// those where a plain lower-casing and a case fold part ways.
TEST(Utf8, FoldsCaseOfLatinGreekAndCyrillicLetters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"F\xC3\x8A"
         "MEA \xC3\x97",
         "f\xC3\xAA"
         "mea \xC3\x97"},  // Ê; × is no letter
        {"\xC5\xB8\xC4\xB0\xC4\xB1",
         "\xC3\xBF"
         "i\xC4\xB1"},                                             // Ÿ İ ı
        {"\xCE\xA3\xCF\x82\xCE\x86", "\xCF\x83\xCF\x83\xCE\xAC"},  // Σ ς Ά
        {"\xD0\x81\xD0\xAF\xD1\xA2", "\xD1\x91\xD1\x8F\xD1\xA3"},  // Ё Я Ѣ
        {"\xE1\xBA\xA0\xE1\xBB\xB2", "\xE1\xBA\xA1\xE1\xBB\xB3"},  // Ạ Ỳ
        {"A\xFF"
         "B",
         "a\xFF"
         "b"},  // malformed bytes kept
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(fold_text(text), folded) << text;
}

TEST(Utf8, BrokenBytesBecomeTheReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain \xC3\xAA \xF0\x9F\x90\x9D", "plain \xC3\xAA \xF0\x9F\x90\x9D"},
        {"bad\xFFname", "bad" + r + "name"},
        {"\xC3", r},
        {"\xE2\x82", r + r},
        {"\xC0\xAF\xED\xA0\x80", r + r + r + r + r},
        {"ctrl \x1b stays", "ctrl \x1b stays"},
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(lifetable_core::valid_utf8(bytes), valid);
}

}  // namespace
