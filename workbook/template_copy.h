// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>

namespace workbook {

// Copies the template's bytes into `dest_folder` (created with its parents) under the
// template's file name and returns the destination path. The template is opened before the
// destination is created, so a missing template leaves the folder's files untouched; a copy
// onto itself leaves the template intact. Throws lifetable_core::Error.
std::filesystem::path copy_template(const std::filesystem::path& template_file,
                                    const std::filesystem::path& dest_folder);

}  // namespace workbook
