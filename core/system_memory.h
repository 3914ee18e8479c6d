// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lifetable_core {

// The memory the process can still take: the system's available memory, lowered to what its
// control group still allows; nullopt where neither can be read.
std::optional<std::uint64_t> available_memory();

// A byte count as people read it: "512 MB", "9.3 GB" (powers of 1024, three significant
// digits at most).
std::string memory_text(std::uint64_t bytes);

}  // namespace lifetable_core
