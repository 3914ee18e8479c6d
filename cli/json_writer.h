// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON written as it is made, into a large buffer handed to the stream in big writes: the
// replicates of a long bootstrap run to tens of megabytes, far too many for a document tree.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The layout is that of json_text (indented by two, texts as UTF-8 with any malformed byte
// shown as U+FFFD, numbers in their shortest round-trip form, NaN and infinities as null), so
// a document written either way has the same bytes. Calls follow the document: a key before
// each value of an object.
class JsonWriter {
  public:
    explicit JsonWriter(std::ostream& out);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);
    void string(std::string_view text);
    void number(double v);
    void integer(std::int64_t v);
    void unsigned_integer(std::uint64_t v);
    void null();
    // An array of numbers, elements as number() writes them.
    void numbers(const std::vector<double>& v);
    // An array made beforehand by number_array_text at this writer's depth().
    void preformatted(std::string_view text);
    // A small document made as a tree, in place.
    void value(const nlohmann::ordered_json& doc);

    // Containers open around the next value.
    std::size_t depth() const { return open_.size(); }
    // Writes out what is buffered; the stream's state tells whether it was written.
    void flush();

  private:
    void open(char bracket);
    void close(char bracket);
    void separate();
    void reserve(std::size_t bytes) {
        if (buffer_.size() + bytes > kFlushAt) flush();
    }

    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    std::ostream& out_;
    std::string buffer_;
    std::vector<std::size_t> open_;  // values written so far in every open container
    bool after_key_ = false;
};

// The text of an array of numbers as a JsonWriter at `depth` writes it: made apart, so that
// many arrays can be formatted on several threads and then written in order.
std::string number_array_text(const std::vector<double>& v, std::size_t depth);

}  // namespace cli
