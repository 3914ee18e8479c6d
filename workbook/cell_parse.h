// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text and number rules cells are read by: UTF-8 repair, trimming, lower-casing and the
// numbers typed as text. Used by the reader and the loader; uses core only.
#include <optional>
#include <string>
#include <string_view>

namespace workbook {

// The text with every byte that does not belong to a well-formed UTF-8 sequence (stray
// continuation bytes, truncated or overlong sequences, surrogates, code points above
// U+10FFFF) replaced by U+FFFD. Valid text comes back unchanged.
std::string repair_utf8(std::string text);

// White space removed from both ends: ASCII blanks and the Unicode space characters
// (no-break space, ideographic space, ...), so a header or sex word pasted from a web page
// still matches.
std::string trim_text(std::string_view text);

// Lower case by the program's one case fold (lifetable_core::fold_case: Latin, Greek and
// Cyrillic letters, "FÊMEA" -> "fêmea"); other characters and malformed UTF-8 bytes are kept
// as they are.
std::string lower_text(std::string_view text);

// The number a text cell stands for in a numeric column: optional blanks around, optional
// sign, digits with an optional decimal point (or a single decimal comma when there is no
// point), optional exponent. Anything else ("inf", "nan", hex, thousands separators), and a
// value too large for a double, reads as no number.
std::optional<double> parse_number_text(std::string_view text);

}  // namespace workbook
