// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/asset_paths.h"

#include <system_error>

namespace cli {
namespace {

// Finds the blank input workbook by looking next to the running program first and then in the
// source tree whose path was set at build time.
const std::filesystem::path kTemplateName = "lifetable_template.xlsx";

std::filesystem::path program_folder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::filesystem::path template_file() {
    const std::filesystem::path bin = program_folder();
    if (!bin.empty()) {
        const auto installed =
            bin.parent_path() / "share" / "vantora" / "assets" / "templates" / kTemplateName;
        std::error_code ec;
        // The error code overload returns false for a missing file instead of throwing.
        if (std::filesystem::is_regular_file(installed, ec)) return installed;
    }
    return std::filesystem::path(VANTORA_SOURCE_DIR) / "assets" / "templates" / kTemplateName;
}

}  // namespace cli
