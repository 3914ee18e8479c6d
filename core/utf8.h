#pragma once
#include <string>
#include <string_view>

namespace lifetable_core {

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

// The text without the white space at both ends (ASCII blanks and the Unicode space
// characters); a malformed byte is never white space.
std::string_view trim_blanks(std::string_view text);

}  // namespace lifetable_core
