// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Treatment labels as parts of figure file names: every figure of an export lands inside its
// folder under a name that the usual file systems accept and that no other figure shares.
#include <functional>
#include <string>
#include <vector>

#include "core/output_folder.h"

namespace actions {

// The label made fit to stand as a single file name: path separators, < > : " | ? *, control
// characters and trailing dots or blanks become "_"; an empty label becomes "_"; a reserved
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case and also before an extension,
// as in "con.txt") gets a "_" in front; a label too long for a file name is cut at a character
// boundary. A fit label comes back unchanged.
std::string file_name_label(const std::string& label);

// The names in order, each that coincides (ignoring letter case) with an earlier one given
// the first free suffix "_2", "_3", ... so that no two of them name the same file.
std::vector<std::string> distinct_names(const std::vector<std::string>& names);

// So that a folder holds one run's files: removes from `folder` every file whose name `own`
// takes for one of an export's own that this run did not write (`written`, file names);
// nothing else is touched. Returns the names removed, sorted. Throws lifetable_core::Error
// naming a file that cannot be removed.
std::vector<std::string> remove_earlier_files(const lifetable_core::OutputFolder& folder,
                                              const std::vector<std::string>& written,
                                              const std::function<bool(const std::string&)>& own);

// " Removed N files an earlier export left in <folder> that this one does not write.", or
// nothing when none was removed.
std::string removed_files_note(const std::vector<std::string>& removed,
                               const std::string& folder_name);

}  // namespace actions
