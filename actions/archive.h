// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export's archive.
#include <filesystem>
#include <string>
#include <vector>

namespace actions {

// A Deflate archive of `files` in order, each entry named by the file's bare name; files that
// do not exist and the archive itself are left out. Replaces an existing archive. The files
// are compressed on up to `threads` threads (0: every core); the archive does not depend on
// it. Returns `zip_path` as text.
std::string zip_outputs(const std::filesystem::path& zip_path,
                        const std::vector<std::string>& files, unsigned threads = 0);

}  // namespace actions
