// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>

namespace app {

// The three folders fixed at start.
struct AppPaths {
    std::filesystem::path app_dir;    // folder of the program
    std::filesystem::path tpl_dir;    // the template workbook's folder
    std::filesystem::path icon_path;  // the window icon
};

// Finds the assets beside the program (a portable folder, or <prefix>/share/vantora/assets
// for an installed program), falling back to `source_assets` (the build tree's copy).
AppPaths find_app_paths(const std::filesystem::path& app_dir,
                        const std::filesystem::path& source_assets);

}  // namespace app
