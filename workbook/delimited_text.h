// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text files of delimited fields, as spreadsheet programs and R save them: their bytes made
// UTF-8 text by the byte-order mark or by what the bytes are, and the text cut into rows of
// fields by the separator its first row uses. Used by the records reader; uses core only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

// The bytes as UTF-8 text. EF BB BF: UTF-8 (the mark removed, malformed bytes as U+FFFD);
// FF FE / FE FF: UTF-16 little / big endian (an unpaired surrogate or an odd last byte as
// U+FFFD); otherwise UTF-8 when the whole text is well-formed UTF-8, else Windows-1252 (its
// five unassigned bytes as the code points of the same number).
std::string decode_text_bytes(std::string_view bytes);

// Tab, semicolon or comma: the one the first row holds most often outside quotes (each '"'
// toggles), the first of that order on a tie, comma when there is none.
char detect_separator(std::string_view text);

// The text's rows of fields, cut at `separator`. A field starting with '"' is quoted up to the
// next '"' that is not doubled ("" inside is one '"') and may hold separators and line ends;
// what follows its closing quote up to the next separator is appended as it is. Rows end at
// CR LF, LF or CR outside quotes; a line end at the very end adds no row, an empty line is a
// row of one empty field. Throws lifetable_core::Error (a message without the file's name) for
// a quoted field never closed, or when the rows times the widest row exceed `max_cells`.
std::vector<std::vector<std::string>> split_delimited(std::string_view text, char separator,
                                                      std::uint64_t max_cells);

// What a text file may hold before it is refused.
struct TextFileLimits {
    std::uint64_t max_bytes = 256ull << 20;
    std::uint64_t max_cells = 3'000'000;
};

// The file's rows of fields (decoded, separator detected). Throws lifetable_core::Error with a
// message without the file's name: the system's reason when it cannot be read, not a regular
// file, too large, and the refusals of split_delimited.
std::vector<std::vector<std::string>> read_delimited_file(const std::filesystem::path& path,
                                                          const TextFileLimits& limits = {});

}  // namespace workbook
