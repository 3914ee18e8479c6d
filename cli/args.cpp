// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cli {

// Splits a subcommand's words into options and positional words, and turns option text into
// checked numbers. Both public parsers run parse_words and differ in the positional count they
// accept; the file variant also copies the leading words into files. Options sit in a multimap, so
// repeats are kept. Bad input of any kind is reported by throwing UsageError.
std::optional<std::string> Args::get(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

// Equal keys in a multimap keep their insertion order, so the values come back as typed on the
// command line.
std::vector<std::string> Args::all(const std::string& name) const {
    std::vector<std::string> out;
    auto [lo, hi] = options.equal_range(name);
    for (auto it = lo; it != hi; ++it) out.push_back(it->second);
    return out;
}

namespace {

Args parse_words(int argc, char** argv, const std::vector<std::string>& value_options,
                 const std::vector<std::string>& switches) {
    Args args;
    auto contains = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    // Starts at word 0, so argv must begin after the subcommand's name.
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        // A bare "--" and words with a single dash, such as -5, count as positional.
        if (word.rfind("--", 0) == 0 && word.size() > 2) {
            std::string name = word.substr(2);
            std::optional<std::string> inline_value;
            // Splits at the first equals sign: --out=a=b gives name out and value a=b.
            if (auto eq = name.find('='); eq != std::string::npos) {
                inline_value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            // A switch written with a value, such as --json=1, doesn't match here and ends as an
            // unknown option unless it is also a value option.
            if (contains(switches, name) && !inline_value) {
                args.options.emplace(name, "");
            } else if (contains(value_options, name)) {
                if (inline_value) {
                    args.options.emplace(name, *inline_value);
                } else {
                    if (i + 1 >= argc) throw UsageError{"option --" + name + " needs a value"};
                    // The next word is taken as it is, even if it starts with two dashes.
                    args.options.emplace(name, argv[++i]);
                }
            } else {
                throw UsageError{"unknown option --" + name};
            }
        } else {
            args.positional.push_back(word);
        }
    }
    return args;
}

}  // namespace

Args parse_args(int argc, char** argv, const std::vector<std::string>& value_options,
                const std::vector<std::string>& switches, std::size_t positional_count) {
    Args args = parse_words(argc, argv, value_options, switches);
    if (args.positional.size() != positional_count)
        throw UsageError{"expected " + std::to_string(positional_count) + " argument(s)"};
    return args;
}

Args parse_file_args(int argc, char** argv, const std::vector<std::string>& value_options,
                     const std::vector<std::string>& switches, std::size_t trailing) {
    Args args = parse_words(argc, argv, value_options, switches);
    // This check also keeps the subtraction below within the list. With trailing = 1, the words a
    // b out give files a and b, while positional keeps all three.
    if (args.positional.size() < trailing + 1)
        throw UsageError{"expected " + std::to_string(trailing + 1) + " argument(s)"};
    args.files.assign(args.positional.begin(),
                      args.positional.end() - static_cast<std::ptrdiff_t>(trailing));
    return args;
}

long long parse_integer(const std::string& name, const std::string& text) {
    long long v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up, so "12x" fails, as do an empty text, a leading plus sign and
    // a value too large for the type.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        throw UsageError{"--" + name + " needs a whole number, not '" + text + "'"};
    return v;
}

double parse_double(const std::string& name, const std::string& text) {
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars accepts "inf" and "nan", hence the extra test.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v))
        throw UsageError{"--" + name + " needs a number, not '" + text + "'"};
    return v;
}

unsigned parse_threads(const Args& args) {
    auto t = args.get("threads");
    // 0 means the option was absent; a typed 0 is refused below.
    if (!t) return 0;
    const long long v = parse_integer("threads", *t);
    if (v < 1 || v > 1024) throw UsageError{"--threads needs a count from 1 to 1024"};
    return static_cast<unsigned>(v);
}

}  // namespace cli
