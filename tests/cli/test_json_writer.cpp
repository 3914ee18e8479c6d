// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming writer gives the very bytes of the tree writer, whatever the document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "cli/common.h"
#include "cli/json_writer.h"

namespace {

using cli::JsonWriter;
using nlohmann::ordered_json;

// Replays ready-made JSON trees through JsonWriter and compares the result with cli::json_text,
// which serves as the reference. The function write walks a tree and chooses a writer call for
// each node by its type and the writer's current depth; all_numbers and as_doubles pick out and
// convert the arrays that can go in one call. Each document is written twice, with and without
// handing whole subtrees to the writer.
bool all_numbers(const ordered_json& a) {
    for (const auto& x : a)
        if (!x.is_number_float() && !x.is_null()) return false;
    // An empty array is left to begin_array and end_array. Integers were refused above, since a
    // double cannot hold every 64-bit value exactly.
    return !a.empty();
}

// A null becomes NaN, because get<double>() throws on null. The writer has to turn it back: null,
// 1.0 goes in as NaN, 1.0 and must come out as null, 1.0.
std::vector<double> as_doubles(const ordered_json& a) {
    std::vector<double> v;
    for (const auto& x : a)
        v.push_back(x.is_null() ? std::numeric_limits<double>::quiet_NaN() : x.get<double>());
    return v;
}

// Writes `doc` through the writer, taking every path it offers: arrays of numbers as a whole
// (preformatted on odd depths), small parts as trees at even depths, the rest call by call.
void write(JsonWriter& w, const ordered_json& doc, bool tree_ok) {
    // Without the test for depth above 0, a whole document could go through as one tree and no
    // other call would be tried.
    if (tree_ok && w.depth() % 2 == 0 && w.depth() > 0) return w.value(doc);
    switch (doc.type()) {
        case ordered_json::value_t::object:
            w.begin_object();
            for (const auto& [k, v] : doc.items()) {
                w.key(k);
                write(w, v, tree_ok);
            }
            return w.end_object();
        case ordered_json::value_t::array:
            if (all_numbers(doc)) {
                if (w.depth() % 2 == 1)
                    return w.preformatted(cli::number_array_text(as_doubles(doc), w.depth()));
                return w.numbers(as_doubles(doc));
            }
            w.begin_array();
            for (const auto& v : doc) write(w, v, tree_ok);
            return w.end_array();
        case ordered_json::value_t::string:
            return w.string(doc.get<std::string>());
        case ordered_json::value_t::number_float:
            return w.number(doc.get<double>());
        case ordered_json::value_t::number_integer:
            return w.integer(doc.get<std::int64_t>());
        case ordered_json::value_t::number_unsigned:
            return w.unsigned_integer(doc.get<std::uint64_t>());
        // Null ends up here, and so would a boolean; a case that contains one needs its own branch
        // first.
        default:
            return w.null();
    }
}

TEST(JsonWriter, SameBytesAsTheTreeWriter) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> long_run;
    for (int i = 0; i < 200000; ++i) long_run.push_back(std::sqrt(i) * 1e-3 - 0.25);
    // The library reads a brace list as an object when every element is a pair that starts with a
    // string, otherwise as an array.
    const ordered_json cases[] = {
        ordered_json::object(),
        ordered_json::array(),
        {{"n", 3}, {"empty", ordered_json::array()}, {"none", ordered_json::object()}},
        {{"numbers", {0.0, -0.0, 1.0, 0.1, 1e-07, 1.5e16, 123456789012.5, -2.5e-300, 1e308}},
         {"limits",
          {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()}}},
        {{"nulls", cli::json_numbers({nan, 1.0, std::numeric_limits<double>::infinity()})},
         {"null", nullptr}},
        {{"texts",
          {"plain", "quote \" and \\ back", "tab\tline\nbell\x07", "\xc3\xa9 \xe2\x80\x94",
           "bad \xff\xfe byte", ""}},
         {"k\xffy", "value"}},
        {{"rows", {{1.0, 2.0}, {nan}, ordered_json::array()}}},
        {{"deep", {{{"a", {{{"b", {1.5, 2.5}}, {"c", ordered_json::array()}}}}}}}},
        {{"long", long_run}, {"after", "end"}},
    };
    for (const bool tree_ok : {false, true})
        for (const auto& doc : cases) {
            SCOPED_TRACE(cli::json_text(doc).substr(0, 200));
            std::ostringstream out;
            JsonWriter w(out);
            write(w, doc, tree_ok);
            // The writer may still hold text, so it is flushed before the stream is read.
            w.flush();
            EXPECT_EQ(out.str(), cli::json_text(doc));
        }
}

}  // namespace
