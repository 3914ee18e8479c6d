// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The workbook's shared-strings table, read once and then referenced by the sheet cells.
// Inside the reader only; uses the archive access and the streaming XML reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip_part.h"

namespace workbook::detail {

// The strings packed into one buffer: a table of millions of short strings would otherwise
// cost several times its part's size. The strings are kept as the part spells them once
// unescaped (made well-formed only when a cell takes a copy), so the table never outgrows
// its part.
class SharedStrings {
  public:
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    void add(std::string_view s) {
        text_ += s;
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }

  private:
    std::string text_;
    std::vector<std::uint32_t> ends_;  // the parts are far below 4 GiB, and decoding only shrinks
};

// Reads the part; a string longer than the token cap of the XML reader is refused as damage.
SharedStrings read_shared_strings(const Archive& archive, const std::string& part,
                                  std::uint64_t max_part_bytes);

}  // namespace workbook::detail
