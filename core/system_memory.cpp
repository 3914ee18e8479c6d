// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system_memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

namespace lifetable_core {
namespace {

// Works out how much memory the process can still take from the Linux /proc and cgroup files, and
// formats byte counts for people. A figure that cannot be read is left out rather than taken as
// zero, so either source can stand alone.
std::optional<std::uint64_t> read_number(const char* file) {
    std::ifstream in(file);
    std::uint64_t v = 0;
    if (in >> v) return v;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> available_memory() {
    std::optional<std::uint64_t> avail;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;) {
        std::uint64_t kib = 0;
        if (!(meminfo >> kib)) break;
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        if (key == "MemAvailable:") {
            // The kernel gives this figure in units of 1024 bytes.
            avail = kib * 1024;
            break;
        }
    }
    // "max" (no limit) does not read as a number.
    const auto limit = read_number("/sys/fs/cgroup/memory.max");
    const auto used = read_number("/sys/fs/cgroup/memory.current");
    if (limit && used) {
        // Usage can exceed the limit, and the unsigned subtraction would then wrap to a huge
        // number.
        const std::uint64_t left = *limit > *used ? *limit - *used : 0;
        avail = avail ? std::min(*avail, left) : left;
    }
    return avail;
}

std::string memory_text(std::uint64_t bytes) {
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // One decimal appears only below 10: 1536 bytes give "1.5 KB", 536870912 give "512 MB".
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

}  // namespace lifetable_core
