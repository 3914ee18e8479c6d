// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared_strings.h"

#include "cell_text.h"

namespace workbook::detail {

// Collects the text of each item from the XML events and adds it, unescaped, when the item ends.
// An item may hold several formatted runs, whose texts are joined. Text inside phonetic runs is a
// reading aid and not part of the string, so it is left out.
SharedStrings read_shared_strings(const Archive& archive, const std::string& part,
                                  std::uint64_t max_part_bytes) {
    SharedStrings strings;
    ZipPart source(archive, part, max_part_bytes);
    // The text is never longer than the part that spells it: one allocation, touched only
    // as far as it fills.
    strings.reserve(static_cast<std::size_t>(source.size()));
    XmlStream xml(source, part);
    bool in_item = false;
    int phonetic_depth = 0;
    bool in_text = false;
    std::string item;
    for (auto event = xml.next(); event != XmlStream::Event::done; event = xml.next()) {
        const std::string_view name = xml.name();
        if (event == XmlStream::Event::text) {
            if (!in_text) continue;
            // The cap applies to the joined runs and is tested before appending, so an item made
            // of many short pieces cannot grow past it.
            if (item.size() + xml.text().size() > XmlStream::max_token_bytes)
                damaged("part " + in_quotes(part) + " holds a string longer than " +
                        size_text(XmlStream::max_token_bytes) + ".");
            item += xml.text();
        } else if (event == XmlStream::Event::start) {
            if (name == "si") {
                in_item = true;
                item.clear();
            } else if (name == "rPh") {
                ++phonetic_depth;
            } else if (name == "t" && in_item && phonetic_depth == 0) {
                in_text = true;
            }
        } else if (name == "t") {
            in_text = false;
        } else if (name == "rPh") {
            --phonetic_depth;
        } else if (name == "si") {
            in_item = false;
            // Empty items are added too: cells refer to strings by position, and leaving one out
            // would shift all that follow.
            strings.add(unescape_text(item));
        }
    }
    return strings;
}

}  // namespace workbook::detail
