// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 for the whole program: the one encoder, the one decoder and the one case fold. Every
// unit may use it; it uses nothing but the standard library.
#include <cstddef>
#include <string>
#include <string_view>

namespace lifetable_core {

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

// One code point decoded at a byte offset, and the bytes it took. Only well-formed sequences
// decode (no stray continuation bytes, truncated or overlong sequences, surrogates or code
// points above U+10FFFF); anything else is `valid == false` with `length == 1`, so a caller
// can step over the offending byte alone.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// The text as valid UTF-8: every byte that is not part of a well-formed character becomes
// U+FFFD (the replacement character), which a reader sees; valid text comes back unchanged.
std::string valid_utf8(std::string_view text);

// Simple case fold of the Latin (Basic, Latin-1, Extended-A and Additional), Greek (accented
// capitals and the final sigma included) and Cyrillic (extensions included) letters to lower
// case; every other code point comes back unchanged.
char32_t fold_case(char32_t code);

// The text with every well-formed character case-folded; malformed bytes are kept as they are.
std::string fold_text(std::string_view text);

// The text without the white space at both ends (ASCII blanks and the Unicode space
// characters); a malformed byte is never white space.
std::string_view trim_blanks(std::string_view text);

}  // namespace lifetable_core
