// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml_stream.h"

#include <cstring>

#include "core/error.h"
#include "core/utf8.h"

namespace workbook::detail {
namespace {

// Turns the bytes of a ByteSource into start, end, text and done events, one for each call of
// next(). The current token stays whole in buffer_ from pos_ on, and positions inside it are
// offsets from pos_, so they still hold after refill() has moved the bytes. A call first steps
// over the token of the call before, so text() and attribute() must be used before next() is
// called again. Names of open elements are copied into open_, where end tags are checked against
// them.
constexpr std::size_t chunk_size = 256 * 1024;

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts at the first colon, so "a:b:c" gives "b:c"; a name without a colon comes back whole. The
// result is a view into the argument's bytes.
std::string_view local_part(std::string_view qualified) {
    for (std::size_t i = 0; i < qualified.size(); ++i)
        if (qualified[i] == ':') return qualified.substr(i + 1);
    return qualified;
}

// The cast matters where char is signed: bytes from 0x80 up, which make up non-ASCII UTF-8
// characters, would otherwise be negative and fail the comparison.
bool is_name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}

// Text with neither an entity nor a carriage return is already in its final form, so read_text()
// can hand out a view of the buffer without copying.
bool needs_decoding(std::string_view raw) {
    for (const char c : raw)
        if (c == '&' || c == '\r') return true;
    return false;
}

bool ends_name(char c) {
    return is_xml_space(c) || c == '/' || c == '>' || c == '=';
}

}  // namespace

// No tag or run of text in a spreadsheet comes near the token cap (a cell holds at most
// 32,767 characters), and no part nests more than a handful of elements.
static_assert(XmlStream::max_token_bytes == 32u << 20, "the refusal below names the cap");
static_assert(XmlStream::max_depth == 256, "the refusal below names the depth");

XmlStream::XmlStream(ByteSource& source, std::string part_name)
    : source_(source), part_name_(std::move(part_name)) {}

// The reported offset is where the current token starts, counted from the start of the part, not
// the exact byte at fault.
void XmlStream::fail(const std::string& what) const {
    throw lifetable_core::Error("Damaged workbook: part '" + part_name_ +
                                "' is not well-formed XML (" + what + " at byte " +
                                std::to_string(discarded_ + pos_) + ").");
}

// Moves the unfinished token to the front of the buffer, then reads behind it. Pointers and views
// into buffer_ are stale afterwards because the bytes move and the vector may reallocate; offsets
// from pos_ stay right. Returns false once the source has reported its end, and does not ask it
// again.
bool XmlStream::refill() {
    if (source_done_) return false;
    check_token(end_ - pos_);
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        discarded_ += pos_;
        pos_ = 0;
    }
    // Doubling keeps the copying low while one long token grows, and at least chunk_size bytes are
    // free for the read.
    if (buffer_.size() - end_ < chunk_size)
        buffer_.resize(std::max(buffer_.size() * 2, end_ + chunk_size));
    const std::size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    end_ += got;
    if (got == 0) source_done_ = true;
    return got > 0;
}

void XmlStream::check_token(std::size_t size) const {
    if (size > max_token_bytes) fail("a tag or text longer than 32 MiB");
}

// False means the part ended before `count` bytes were there. That is not an error here; the
// caller decides.
bool XmlStream::ensure(std::size_t count) {
    while (available() < count)
        if (!refill()) return false;
    return true;
}

// Returns the offset from pos_ just past the terminator, so the caller can add it to pos_ or store
// it as token_end_.
std::size_t XmlStream::find_after(std::size_t from, std::string_view terminator) {
    for (;;) {
        const std::string_view window(buffer_.data() + pos_, available());
        const auto at = window.find(terminator, from);
        if (at != std::string_view::npos) {
            check_token(at + terminator.size());
            return at + terminator.size();
        }
        // A terminator may be split between two reads, so the search resumes early enough to see
        // its first bytes again: with "-->" and a window of 100 bytes it goes on at 98, where "--"
        // may already stand.
        if (window.size() >= terminator.size()) from = window.size() - terminator.size() + 1;
        if (!refill()) fail("unexpected end of the part");
    }
}

// Character data between tags is short in workbook parts, so a plain loop beats a library
// search here.
std::size_t XmlStream::find_text_end() {
    std::size_t i = 0;
    for (;;) {
        const char* data = buffer_.data() + pos_;
        const std::size_t size = available();
        for (; i < size; ++i)
            if (data[i] == '<') return i;
        // The end of the part also ends the text. Inside an open element the following next() then
        // reports the missing end tag.
        if (!refill()) return i;
    }
}

// A '>' inside a quoted value does not close the tag, so the open quote is tracked, also across
// refills. The count includes the closing '>'.
std::size_t XmlStream::find_tag_end() {
    char quote = 0;
    std::size_t i = 1;
    for (;;) {
        const char* data = buffer_.data() + pos_;
        const std::size_t size = available();
        for (; i < size; ++i) {
            const char c = data[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '>') {
                check_token(i + 1);
                return i + 1;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                fail("'<' inside a tag");
            }
        }
        if (!refill()) fail("unexpected end of the part inside a tag");
    }
}

XmlStream::Event XmlStream::next() {
    // A self-closing tag such as <c/> was reported as a start; this supplies its end without
    // consuming input. token_end_ still covers the tag, so the call after this one steps over it.
    if (pending_end_) {
        pending_end_ = false;
        --depth_;
        name_ = local_part(open_[depth_]);
        return Event::end;
    }
    pos_ += token_end_;
    // Reset so that a further call after done does not advance pos_ again.
    token_end_ = 0;
    if (!bom_checked_) {
        bom_checked_ = true;
        if (ensure(3) && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    }
    for (;;) {
        if (available() == 0 && !refill()) {
            if (depth_ > 0) fail("unexpected end of the part");
            if (!root_seen_) fail("no root element");
            return Event::done;
        }
        if (at(0) != '<') {
            const std::size_t size = find_text_end();
            // A comment, processing instruction or CDATA section splits the text around it:
            // "ab<!--x-->cd" gives two text events, which the caller has to join.
            if (depth_ > 0) return read_text(size);
            for (std::size_t i = 0; i < size; ++i)
                if (!is_xml_space(at(i))) fail("text outside the root element");
            pos_ += size;
            continue;
        }
        if (!ensure(2)) fail("unexpected end of the part");
        const char second = at(1);
        if (second == '?') {
            pos_ += find_after(2, "?>");
            continue;
        }
        if (second == '/') return read_end_tag();
        if (second != '!') return read_start_tag();
        if (ensure(4) && std::memcmp(buffer_.data() + pos_, "<!--", 4) == 0) {
            pos_ += find_after(4, "-->");
            continue;
        }
        if (ensure(9) && std::memcmp(buffer_.data() + pos_, "<![CDATA[", 9) == 0)
            return read_cdata();
        fail("unsupported markup declaration");
    }
}

XmlStream::Event XmlStream::read_text(std::size_t size) {
    // refill() checks the size before it reads, so the last read can still carry the text past the
    // cap.
    check_token(size);
    token_end_ = size;
    const std::string_view raw(buffer_.data() + pos_, size);
    if (!needs_decoding(raw)) {
        text_ = raw;
    } else {
        decode(raw, text_buffer_);
        text_ = text_buffer_;
    }
    return Event::text;
}

XmlStream::Event XmlStream::read_cdata() {
    if (depth_ == 0) fail("character data outside the root element");
    token_end_ = find_after(9, "]]>");
    // The 12 bytes taken off are the 9 of "<![CDATA[" and the 3 of "]]>". Entities are not decoded
    // in such a section.
    text_ = std::string_view(buffer_.data() + pos_ + 9, token_end_ - 12);
    return Event::text;
}

XmlStream::Event XmlStream::read_end_tag() {
    token_end_ = find_tag_end();
    std::string_view inner(buffer_.data() + pos_ + 2, token_end_ - 3);
    while (!inner.empty() && is_xml_space(inner.back())) inner.remove_suffix(1);
    // Compares the names with their prefixes, so <x:row> is not closed by </row>. Testing depth_
    // first keeps the index from wrapping below zero.
    if (depth_ == 0 || inner != open_[depth_ - 1]) fail("mismatched end tag");
    --depth_;
    name_ = local_part(open_[depth_]);
    return Event::end;
}

XmlStream::Event XmlStream::read_start_tag() {
    token_end_ = find_tag_end();
    // inner_end is the offset of the closing '>' or of the '/' before it. For <a/> token_end_ is 4
    // and inner_end drops from 3 to 2, leaving the name at offset 1.
    std::size_t inner_end = token_end_ - 1;
    const bool self_closing = buffer_[pos_ + inner_end - 1] == '/';
    if (self_closing) --inner_end;
    if (inner_end <= 1 || !is_name_start(at(1))) fail("malformed start tag");
    std::size_t name_end = 1;
    while (name_end < inner_end && !ends_name(at(name_end))) ++name_end;
    if (depth_ == 0 && root_seen_) fail("a second root element");
    root_seen_ = true;
    if (depth_ == max_depth) fail("elements nested more than 256 deep");
    // Entries are kept when elements close, so their strings are reused by later elements of the
    // same depth.
    if (open_.size() == depth_) open_.emplace_back();
    open_[depth_].assign(buffer_.data() + pos_ + 1, name_end - 1);
    name_ = local_part(open_[depth_]);
    ++depth_;
    parse_attributes(name_end, inner_end);
    pending_end_ = self_closing;
    return Event::start;
}

// Records where names and values lie without copying them. For <c r="A1"> the range is 2 to 9 and
// the entry is {3, 1, 6, 2}.
void XmlStream::parse_attributes(std::size_t begin, std::size_t end) {
    attributes_.clear();
    std::size_t i = begin;
    for (;;) {
        const std::size_t before_space = i;
        while (i < end && is_xml_space(at(i))) ++i;
        if (i == end) return;
        // Whitespace must come before each attribute, so a="1"b="2" is refused.
        if (i == before_space || !is_name_start(at(i))) fail("malformed attribute");
        const std::size_t name_begin = i;
        while (i < end && !ends_name(at(i))) ++i;
        const std::size_t name_size = i - name_begin;
        while (i < end && is_xml_space(at(i))) ++i;
        if (i == end || at(i) != '=') fail("attribute without a value");
        ++i;
        while (i < end && is_xml_space(at(i))) ++i;
        if (i == end || (at(i) != '"' && at(i) != '\'')) fail("unquoted attribute value");
        const char quote = at(i++);
        const std::size_t value_begin = i;
        while (i < end && at(i) != quote) ++i;
        if (i == end) fail("unterminated attribute value");
        attributes_.push_back({name_begin, name_size, value_begin, i - value_begin});
        ++i;
    }
}

// Takes the first attribute whose name matches without its prefix: asking for "id" also finds
// "r:id". When none matches, `value` is left as it was.
bool XmlStream::attribute(std::string_view local_name, std::string& value) const {
    for (const Attribute& a : attributes_) {
        const std::string_view name(buffer_.data() + pos_ + a.name_begin, a.name_size);
        if (local_part(name) != local_name) continue;
        decode(std::string_view(buffer_.data() + pos_ + a.value_begin, a.value_size), value);
        return true;
    }
    return false;
}

void XmlStream::decode(std::string_view raw, std::string& out) const {
    if (!needs_decoding(raw)) {
        out.assign(raw);
        return;
    }
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out += '\n';
            // A CR LF pair becomes one line feed, and so does a lone CR.
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const auto semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos) fail("unterminated entity");
        const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
        i = semicolon;
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            // Eight digits keep the sum below within 32 bits, even in hexadecimal. For "&#x41;"
            // the digits are "41", and 4 * 16 + 1 gives 65, the letter A.
            if (digits.empty() || digits.size() > 8) fail("malformed character reference");
            unsigned long code = 0;
            for (const char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0) fail("malformed character reference");
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            }
            // Zero, surrogate halves and values above the Unicode range are not characters that
            // XML allows.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                fail("invalid character reference");
            lifetable_core::append_utf8(out, static_cast<char32_t>(code));
        } else {
            fail("unknown entity '&" + std::string(entity) + ";'");
        }
    }
}

}  // namespace workbook::detail
