// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/json_writer.h"

#include <charconv>
#include <cmath>

namespace cli {
namespace {

// Writes indented JSON call by call. open_ holds, for each open array or object, how many members
// it has so far, and separate() uses that count to place commas and line breaks. key() sets
// after_key_, so the value that follows stays on the key's line. Text gathers in buffer_, and
// flush() passes it to the stream.
void append_indent(std::string& out, std::size_t depth) {
    out.append(2 * depth, ' ');
}

// The shortest text that reads back as v, in the tree writer's own form ("1.0", "1e-07"),
// so that both writers give the same bytes.
void append_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[64];
    char* end = nlohmann::detail::to_chars(text, text + sizeof text, v);
    out.append(text, end);
}

// `depth` is the level of the line that holds the opening bracket: elements go one level deeper
// and the closing bracket returns to it, the layout that JsonWriter::numbers gives.
void append_array(std::string& out, const std::vector<double>& v, std::size_t depth) {
    if (v.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        append_indent(out, depth + 1);
        append_number(out, v[i]);
    }
    out += '\n';
    append_indent(out, depth);
    out += ']';
}

// Dumping a lone string yields it with its quotes and escapes; malformed UTF-8 is replaced instead
// of throwing.
std::string escaped(std::string_view text) {
    return nlohmann::ordered_json(std::string(text))
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

JsonWriter::JsonWriter(std::ostream& out) : out_(out) {
    buffer_.reserve(kFlushAt + 4096);
}

void JsonWriter::flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (open_.empty()) return;
    // The count is read, then raised: the first member gets a bare line break, later ones a comma
    // as well. In an object key() does the counting, since its value returns early above.
    buffer_ += open_.back()++ == 0 ? "\n" : ",\n";
    append_indent(buffer_, open_.size());
}

void JsonWriter::open(char bracket) {
    reserve(256);
    separate();
    buffer_ += bracket;
    open_.push_back(0);
}

void JsonWriter::close(char bracket) {
    reserve(256);
    // Needs a matching open(). An empty container closes on the same line, as "[]" or "{}".
    const std::size_t written = open_.back();
    open_.pop_back();
    if (written > 0) {
        buffer_ += '\n';
        append_indent(buffer_, open_.size());
    }
    buffer_ += bracket;
}

void JsonWriter::key(std::string_view name) {
    const std::string text = escaped(name);
    reserve(text.size() + 256);
    separate();
    buffer_ += text;
    buffer_ += ": ";
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    const std::string quoted = escaped(text);
    reserve(quoted.size() + 256);
    separate();
    buffer_ += quoted;
}

void JsonWriter::number(double v) {
    reserve(256);
    separate();
    append_number(buffer_, v);
}

void JsonWriter::integer(std::int64_t v) {
    reserve(256);
    separate();
    // The longest 64-bit values, signed or unsigned, take 20 characters.
    char text[24];
    buffer_.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t v) {
    reserve(256);
    separate();
    char text[24];
    buffer_.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void JsonWriter::null() {
    reserve(256);
    separate();
    buffer_ += "null";
}

void JsonWriter::numbers(const std::vector<double>& v) {
    reserve(256);
    separate();
    if (v.empty()) {
        buffer_ += "[]";
        return;
    }
    buffer_ += '[';
    // Pushed directly because separate() has already run for the array itself; open() would count
    // it twice in its parent.
    open_.push_back(0);
    for (const double x : v) {
        reserve(256);
        separate();
        append_number(buffer_, x);
    }
    close(']');
}

void JsonWriter::preformatted(std::string_view text) {
    reserve(256);
    separate();
    if (text.size() > kFlushAt) {
        // Text already buffered must reach the stream first, or the large piece would overtake it.
        flush();
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    reserve(text.size());
    buffer_ += text;
}

void JsonWriter::value(const nlohmann::ordered_json& doc) {
    const std::string text =
        doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    reserve(256);
    separate();
    // Texts in JSON hold no raw line break, so every one starts a line to indent.
    for (const char c : text) {
        if (buffer_.size() >= kFlushAt) flush();
        buffer_ += c;
        // Adds the writer's own depth to the indent dump() made: inside one open object, a line
        // indented by 2 ends up at 4.
        if (c == '\n') append_indent(buffer_, open_.size());
    }
}

// To match numbers(), `depth` must be the count of containers open where the text will go; the
// result can then be handed to preformatted().
std::string number_array_text(const std::vector<double>& v, std::size_t depth) {
    std::string out;
    out.reserve(v.size() * (2 * depth + 24));
    append_array(out, v, depth);
    return out;
}

}  // namespace cli
