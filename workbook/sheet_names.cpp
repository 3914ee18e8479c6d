// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/sheet_names.h"

#include <algorithm>

#include "core/utf8.h"

namespace workbook {
namespace {

using CodePoints = std::u32string;

constexpr char32_t kUnfit = U'_';

// A byte that does not start a well-formed sequence counts as one unfit character, so a
// damaged label still yields a name of whole characters.
CodePoints decode_utf8(std::string_view s) {
    CodePoints out;
    for (std::size_t i = 0; i < s.size();) {
        const lifetable_core::Utf8Char ch = lifetable_core::decode_utf8(s, i);
        out.push_back(ch.valid ? ch.code : kUnfit);
        i += ch.length;
    }
    return out;
}

std::string encode_utf8(const CodePoints& cps) {
    std::string out;
    for (char32_t cp : cps) lifetable_core::append_utf8(out, cp);
    return out;
}

// Characters the file format refuses in a sheet name; control characters would also break
// the workbook's XML.
bool unfit_in_sheet_name(char32_t cp) {
    static constexpr std::u32string_view kForbidden = U"[]:*?/\\";
    return cp < 0x20 || cp == 0x7F || kForbidden.find(cp) != std::u32string_view::npos;
}

CodePoints fold(CodePoints cps) {
    std::transform(cps.begin(), cps.end(), cps.begin(), lifetable_core::fold_case);
    return cps;
}

CodePoints fit_name(std::string_view wanted) {
    CodePoints name = decode_utf8(wanted);
    std::replace_if(name.begin(), name.end(), unfit_in_sheet_name, kUnfit);
    if (name.size() > kMaxSheetNameLength) name.resize(kMaxSheetNameLength);
    if (name.empty()) name.push_back(kUnfit);
    if (name.front() == U'\'') name.front() = kUnfit;
    if (name.back() == U'\'') name.back() = kUnfit;
    return name;
}

CodePoints with_suffix(const CodePoints& name, unsigned number) {
    std::string digits(1, '~');
    digits += std::to_string(number);
    const CodePoints suffix(digits.begin(), digits.end());
    CodePoints out = name.substr(0, kMaxSheetNameLength - suffix.size());
    return out + suffix;
}

}  // namespace

std::string fold_sheet_name(std::string_view name) {
    return encode_utf8(fold(decode_utf8(name)));
}

bool SheetNames::taken(const std::string& folded) const {
    return std::find(folded_.begin(), folded_.end(), folded) != folded_.end();
}

std::string SheetNames::claim(std::string_view wanted) {
    const CodePoints fitted = fit_name(wanted);
    CodePoints name = fitted;
    for (unsigned number = 2; taken(encode_utf8(fold(name))); ++number)
        name = with_suffix(fitted, number);
    folded_.push_back(encode_utf8(fold(name)));
    return encode_utf8(name);
}

}  // namespace workbook
