// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sheet names for the workbooks the program writes, and the case-insensitive key names are
// compared by (also used for output file names). Uses core only.
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

// Longest sheet name a workbook accepts, in characters (code points).
inline constexpr std::size_t kMaxSheetNameLength = 31;

// The names of one workbook's sheets, handed out in sheet order so that every name is one the
// file format accepts and no two coincide, whatever treatment labels the names come from:
// the characters [ ] : * ? / \ (and control characters) become "_", the name is cut to 31
// characters, a trailing apostrophe becomes "_", and a name equal case-insensitively to an
// earlier one gets "~2", "~3", ... (the first free one), its stem cut to keep 31 characters.
// A name that is already fit comes back unchanged.
class SheetNames {
  public:
    std::string claim(std::string_view wanted);

  private:
    bool taken(const std::string& name) const;
    std::vector<std::string> folded_;
};

// The case-insensitive key under which a sheet name collides with another: the program's one
// case fold (lifetable_core::fold_case), a malformed byte counting as "_".
std::string fold_sheet_name(std::string_view name);

}  // namespace workbook
