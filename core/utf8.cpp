// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utf8.h"

namespace lifetable_core {

// Converts between UTF-8 bytes and code points, and folds, trims and repairs text on that basis.
// fold_text and valid_utf8 walk the input with decode_utf8, which reports a malformed sequence as
// not valid instead of failing; the first keeps such bytes, the second replaces them. Both advance
// by the returned length even then, so an invalid result must carry a length above zero or they
// would never end. append_utf8 checks nothing and relies on being given a real code point.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The caller must pass i < s.size(), since the first byte is read unchecked. The lead byte gives
// the length and the top bits of the code; each following byte adds six bits. C3 A9 gives 3, then
// 3 * 64 + 0x29 = 0xE9.
Utf8Char decode_utf8(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t length = 0;
    char32_t code = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        code = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        code = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        code = b0 & 0x07u;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text is invalid; this test also keeps the loop below
    // inside the view.
    if (i + length > s.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {};
        code = (code << 6) | (b & 0x3Fu);
    }
    // Smallest code that needs each length, indexed by length. C0 80 decodes to 0, below 0x80, so
    // this overlong form is refused, as are surrogates and codes past 0x10FFFF.
    static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length, true};
}

// Maps one code point to exactly one other, and returns whatever no rule covers unchanged. The
// folded character can take fewer bytes (0x130 becomes "i"), so offsets into folded text need not
// fit the original.
char32_t fold_case(char32_t cp) {
    const auto in = [cp](char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; };
    if (in(U'A', U'Z')) return cp + 0x20;
    if (in(0xC0, 0xDE) && cp != 0xD7) return cp + 0x20;  // not the multiplication sign
    if (cp == 0x130) return U'i';
    if (cp == 0x178) return 0xFF;
    // In these ranges capital and small letters alternate with the capital on the even code; in
    // the ranges of the next test it is on the odd one, so 0x139 becomes 0x13A. The codes left
    // between the ranges break the pattern.
    if ((in(0x100, 0x12F) || in(0x132, 0x137) || in(0x14A, 0x177)) && cp % 2 == 0) return cp + 1;
    if ((in(0x139, 0x148) || in(0x179, 0x17E)) && cp % 2 == 1) return cp + 1;
    if (in(0x391, 0x3AB) && cp != 0x3A2) return cp + 0x20;
    // Final sigma folds to the ordinary small sigma, so both forms and the capital compare equal.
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

std::string fold_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8(text, i);
        if (ch.valid)
            append_utf8(out, fold_case(ch.code));
        else
            out += text[i];
        i += ch.length;
    }
    return out;
}

}  // namespace lifetable_core

namespace lifetable_core {
namespace {

// Bytes of the white-space character that starts at s[i], or 0: the ASCII blanks and the
// Unicode spaces (no-break space, ideographic space, ...), which pasted text often carries.
std::size_t space_at(std::string_view s, std::size_t i) {
    // Reads past the end give 0, which matches no blank, so a truncated sequence is not taken for
    // a space.
    const auto byte = [&](std::size_t k) {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
    };
    const unsigned b0 = byte(0);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D) || (b0 >= 0x1C && b0 <= 0x1F)) return 1;
    if (b0 == 0xC2) return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;
    const unsigned b1 = byte(1), b2 = byte(2);
    if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
    if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    if (b0 != 0xE2) return 0;
    if (b1 == 0x80)
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
    return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
}

}  // namespace

// Returns a view into the caller's text, which must outlive it. Inner blanks stay, and text made
// only of blanks gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = space_at(text, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = begin;
    // Scans forward, moving `end` past each byte that is not blank: in "  a b " it goes from 3 to
    // 5, giving "a b". Stepping bytewise through a longer character is harmless, as a continuation
    // byte cannot begin a blank.
    for (std::size_t i = begin; i < text.size();) {
        const std::size_t n = space_at(text, i);
        i += n == 0 ? 1 : n;
        if (n == 0) end = i;
    }
    return text.substr(begin, end - begin);
}

// Valid characters are copied byte for byte; each invalid step adds U+FFFD, three bytes long, so
// the result can outgrow the reserved size.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8(text, at);
        if (c.valid)
            out.append(text.substr(at, c.length));
        else
            out += "\xEF\xBF\xBD";
        at += c.length;
    }
    return out;
}

}  // namespace lifetable_core
