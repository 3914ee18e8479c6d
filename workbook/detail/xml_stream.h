// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The streaming XML reader of the sheet and shared-strings parts. Inside the reader only;
// uses the standard library.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::detail {

// The bytes of one workbook part, delivered piece by piece.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Copies up to `size` bytes into `out` and returns how many; 0 means the part has ended.
    // Throws lifetable_core::Error when the part is damaged.
    virtual std::size_t read(char* out, std::size_t size) = 0;
};

// A forward-only XML reader that holds one token at a time, so a sheet of any size is read
// in a small, constant amount of memory. Element names are reported without their namespace
// prefix ("x:row" is "row"). Malformed XML throws lifetable_core::Error naming the part.
// A document type declaration is refused: workbook parts never carry one, and refusing it
// keeps entity expansion out of reach. A token (tag, run of text, comment) longer than
// `max_token_bytes` and elements nested deeper than `max_depth` are refused as damage, so a
// forged part cannot make the buffer or the stack of open elements grow with its size.
class XmlStream {
  public:
    enum class Event { start, end, text, done };

    static constexpr std::size_t max_token_bytes = 32u << 20;
    static constexpr std::size_t max_depth = 256;

    XmlStream(ByteSource& source, std::string part_name);

    Event next();

    // Local name of the element just started or ended.
    std::string_view name() const { return name_; }
    // Decoded value of the current start tag's attribute with this local name.
    bool attribute(std::string_view local_name, std::string& value) const;
    // Decoded character data of a text event (character data and CDATA sections).
    std::string_view text() const { return text_; }

  private:
    struct Attribute {
        std::size_t name_begin, name_size, value_begin, value_size;
    };

    bool refill();
    char at(std::size_t offset) const { return buffer_[pos_ + offset]; }
    std::size_t available() const { return end_ - pos_; }
    bool ensure(std::size_t count);
    std::size_t find_after(std::size_t from, std::string_view terminator);
    std::size_t find_text_end();
    std::size_t find_tag_end();
    void check_token(std::size_t size) const;
    Event read_text(std::size_t size);
    Event read_cdata();
    Event read_end_tag();
    Event read_start_tag();
    void parse_attributes(std::size_t begin, std::size_t end);
    void decode(std::string_view raw, std::string& out) const;
    [[noreturn]] void fail(const std::string& what) const;

    ByteSource& source_;
    std::string part_name_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;        // start of the current token
    std::size_t end_ = 0;        // end of the bytes read so far
    std::size_t token_end_ = 0;  // offset from pos_ of the byte after the current token
    std::size_t discarded_ = 0;  // bytes dropped from the buffer's front, for error offsets
    bool source_done_ = false;
    bool bom_checked_ = false;
    bool root_seen_ = false;
    bool pending_end_ = false;
    std::vector<std::string> open_;  // qualified names of the open elements; [0, depth_) used
    std::size_t depth_ = 0;
    std::vector<Attribute> attributes_;
    std::string_view name_;
    std::string_view text_;
    std::string text_buffer_;
};

}  // namespace workbook::detail
