// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>

namespace cli {

// The blank input workbook that ships with the program: beside the installed program
// (<bin>/../share/vantora/assets/templates/) or, for a program run from its build tree, in
// the source tree.
std::filesystem::path template_file();

}  // namespace cli
