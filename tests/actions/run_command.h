// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard output of a shell command (the PDF tools the export tests read reports with).
#include <cstdio>
#include <string>

inline std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
    return out;
}
