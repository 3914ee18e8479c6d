// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads written workbooks back with openpyxl, a reader independent of the writers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace writer_probe {

inline bool openpyxl_available() {
    static const bool available =
        std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
    return available;
}

// Every sheet in order: name, cell values row by row (null for an empty cell), row heights,
// row formats, column widths and the style and number format of every cell in the used range.
inline constexpr const char* kProbeScript = R"PY(
import json, sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def style(o):
    return {"bold": bool(o.font.b), "h": o.alignment.horizontal, "v": o.alignment.vertical,
            "border": [o.border.left.style, o.border.right.style,
                       o.border.top.style, o.border.bottom.style]}
out = []
for ws in wb.worksheets:
    cells = list(ws.iter_rows())
    out.append({
        "name": ws.title,
        "rows": [[c.value for c in r] for r in cells],
        "cell_styles": [[style(c) for c in r] for r in cells],
        "number_formats": [[c.number_format for c in r] for r in cells],
        "row_heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height is not None},
        "row_styles": {str(k): style(v) for k, v in ws.row_dimensions.items() if v.customFormat},
        "col_widths": [{"min": v.min, "max": v.max, "width": v.width}
                       for v in ws.column_dimensions.values() if v.customWidth],
    })
print(json.dumps(out))
)PY";

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The probe's report, or a JSON null when openpyxl cannot read the file.
inline nlohmann::json read_workbook(const std::filesystem::path& file) {
    const std::string command = "/usr/bin/python3 -c " + shell_quote(kProbeScript) + " " +
                                shell_quote(file.string()) + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 4096> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) text += buffer.data();
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        ADD_FAILURE() << "openpyxl could not read " << file << ":\n" << text;
        return nullptr;
    }
    return json;
}

inline std::vector<std::string> sheet_names(const nlohmann::json& workbook) {
    std::vector<std::string> names;
    for (const auto& s : workbook) names.push_back(s["name"]);
    return names;
}

}  // namespace writer_probe

#define SKIP_WITHOUT_OPENPYXL()                                                 \
    do {                                                                        \
        if (!writer_probe::openpyxl_available()) GTEST_SKIP() << "no openpyxl"; \
    } while (0)
