#pragma once
#include <string>

namespace lifetable_core {

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

}  // namespace lifetable_core
