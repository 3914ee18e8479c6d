#pragma once
// The core unit is the life-table engine; it uses only the C++ standard library.
// This header: writing code points as UTF-8.
#include <string>

namespace lifetable_core {

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

}  // namespace lifetable_core
