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
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t len = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
        char32_t cp = len == 1   ? lead
                      : len == 2 ? lead & 0x1Fu
                      : len == 3 ? lead & 0x0Fu
                                 : lead & 0x07u;
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        out.push_back(ok ? cp : kUnfit);
        i += ok ? len : 1;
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

// Simple lower-case mapping of the Latin, Greek and Cyrillic letters.
char32_t fold_case(char32_t cp) {
    const auto in = [cp](char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; };
    if (in(U'A', U'Z')) return cp + 0x20;
    if (in(0xC0, 0xDE) && cp != 0xD7) return cp + 0x20;
    if (cp == 0x130) return U'i';
    if (cp == 0x178) return 0xFF;
    if ((in(0x100, 0x12F) || in(0x132, 0x137) || in(0x14A, 0x177)) && cp % 2 == 0) return cp + 1;
    if ((in(0x139, 0x148) || in(0x179, 0x17E)) && cp % 2 == 1) return cp + 1;
    if (in(0x391, 0x3AB) && cp != 0x3A2) return cp + 0x20;
    if (cp == 0x3C2) return 0x3C3;
    if (cp == 0x386) return 0x3AC;
    if (in(0x388, 0x38A)) return cp + 0x25;
    if (cp == 0x38C) return 0x3CC;
    if (in(0x38E, 0x38F)) return cp + 0x3F;
    if (in(0x410, 0x42F)) return cp + 0x20;
    if (in(0x400, 0x40F)) return cp + 0x50;
    if ((in(0x460, 0x481) || in(0x48A, 0x4BF) || in(0x4D0, 0x52F)) && cp % 2 == 0) return cp + 1;
    if (in(0x1E00, 0x1E95) || in(0x1EA0, 0x1EFF)) return cp % 2 == 0 ? cp + 1 : cp;
    return cp;
}

CodePoints fold(CodePoints cps) {
    std::transform(cps.begin(), cps.end(), cps.begin(), fold_case);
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
