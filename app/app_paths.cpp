// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_paths.h"

#include <system_error>

namespace app {
namespace {

// Probes the candidate asset folders on disk and derives the template and icon paths from the
// first one holding a templates or icons directory; a probe that fails counts as a no.
bool has_assets(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir / "templates", ec) ||
           std::filesystem::is_directory(dir / "icons", ec);
}

std::filesystem::path assets_dir(const std::filesystem::path& app_dir,
                                 const std::filesystem::path& source_assets) {
    const std::filesystem::path candidates[] = {
        app_dir / "assets",
        app_dir.parent_path() / "share" / "vantora" / "assets",
    };
    for (const auto& dir : candidates)
        if (has_assets(dir)) return dir;
    if (!source_assets.empty() && has_assets(source_assets)) return source_assets;
    // Nothing qualified: the portable location is returned all the same, so a caller may receive
    // paths that do not exist.
    return candidates[0];
}

}  // namespace

AppPaths find_app_paths(const std::filesystem::path& app_dir,
                        const std::filesystem::path& source_assets) {
    const auto assets = assets_dir(app_dir, source_assets);
    return AppPaths{app_dir, assets / "templates", assets / "icons" / "app_icon.png"};
}

}  // namespace app
