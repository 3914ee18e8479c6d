// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <filesystem>

namespace app {

// Paths cross the toolkit boundary as UTF-16 so that no code page is involved on any platform.
inline QString path_text(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}
inline std::filesystem::path text_path(const QString& s) {
    return std::filesystem::path(s.toStdU16String());
}

}  // namespace app
