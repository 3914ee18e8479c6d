// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace app {

// Which workbook load a result was computed on, and the run that made it ("analysis run at
// 14:05:09"): a view of it can then say whether the data loaded now is the data it shows.
struct ResultOrigin {
    std::filesystem::path file;
    // The load's number: every load that replaced the tables counts one up.
    std::uint64_t load = 0;
    std::string run;
};

}  // namespace app
