// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/file_names.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "workbook/sheet_names.h"

namespace actions {
namespace {

// Room is left for the figure suffix ("_lx_600dpi.png"), a collision suffix and a little more,
// within the 255 bytes most file systems allow.
constexpr std::size_t max_label_bytes = 200;

// The byte is taken as unsigned because the bytes of a multi-byte UTF-8 character are 0x80 and
// above. As signed values they would be negative, fall below 0x20 and be refused, which would ruin
// every accented label.
bool unfit_char(unsigned char c) {
    constexpr std::string_view refused = "/\\<>:\"|?*";
    return c < 0x20 || c == 0x7f || refused.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

bool reserved_device_name(const std::string& name) {
    std::string_view stem(name);
    // Only the part before the first dot counts, less its trailing blanks: "con .txt" gives "con "
    // and then "con", which is reserved. Without a dot, find returns npos and the whole name is
    // kept.
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string lower = ascii_lower(stem);
    static constexpr std::array<std::string_view, 4> plain{"con", "prn", "aux", "nul"};
    if (std::find(plain.begin(), plain.end(), lower) != plain.end()) return true;
    // The length test comes first, as it makes reading lower[3] valid. "com1" matches, while
    // "com0" and "com10" do not.
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
           lower[3] >= '1' && lower[3] <= '9';
}

// Cuts at most `max_bytes` from the front without splitting a UTF-8 sequence.
std::string cut_utf8(const std::string& s, std::size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    // Since s is longer than max_bytes, s[end] exists and is the first byte left out. If it
    // continues a character, the cut moves back to where that character starts: with a limit of
    // 200 and a two-byte character at 199 and 200, 199 bytes remain.
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

}  // namespace

std::string file_name_label(const std::string& label) {
    // Cutting comes first because it can expose a new trailing dot or blank, which the steps below
    // then replace. Those swap one byte for one, so only the "_" before a device name adds length.
    std::string name = cut_utf8(label, max_label_bytes);
    for (char& c : name)
        if (unfit_char(static_cast<unsigned char>(c))) c = '_';
    // Runs from the end to the first other character, so "a. " becomes "a__" and ".." becomes
    // "__", never a path to the parent folder.
    for (auto it = name.rbegin(); it != name.rend() && (*it == '.' || *it == ' '); ++it) *it = '_';
    if (name.empty()) return "_";
    if (reserved_device_name(name)) name = "_" + name;
    return name;
}

std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
    // Case-insensitive file systems fold more than ASCII: "É_lx" and "é_lx" name one file.
    const auto key = [](const std::string& name) { return workbook::fold_sheet_name(name); };
    std::unordered_set<std::string> taken;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& name : names) {
        std::string candidate = name;
        // The chosen name is recorded too, so later names also avoid the suffixed ones: "a_lx",
        // "A_lx", "a_lx_2" become "a_lx", "A_lx_2", "a_lx_2_2".
        for (int k = 2; taken.contains(key(candidate)); ++k)
            candidate = name + "_" + std::to_string(k);
        taken.insert(key(candidate));
        out.push_back(std::move(candidate));
    }
    return out;
}

std::vector<std::string> remove_earlier_files(const lifetable_core::OutputFolder& folder,
                                              const std::vector<std::string>& written,
                                              const std::function<bool(const std::string&)>& own) {
    const std::unordered_set<std::string> kept(written.begin(), written.end());
    std::vector<std::string> removed;
    for (const std::string& name : folder.file_names()) {
        // Names are compared exactly, so `written` must hold bare file names, not paths; a path
        // would match nothing and its file could be removed.
        if (kept.count(name) > 0 || !own(name)) continue;
        folder.remove_file(name);
        removed.push_back(name);
    }
    return removed;
}

std::string removed_files_note(const std::vector<std::string>& removed,
                               const std::string& folder_name) {
    if (removed.empty()) return "";
    return " Removed " + std::to_string(removed.size()) +
           (removed.size() == 1 ? " file" : " files") + " an earlier export left in " +
           folder_name + " that this one does not write.";
}

}  // namespace actions
