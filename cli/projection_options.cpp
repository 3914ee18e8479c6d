// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/projection_options.h"

#include <string>

#include "core/twosex_projection.h"

namespace cli {
namespace {

// Reads --days, --eggs and --start into the projection settings and throws UsageError on a value
// out of range. An option that is not given leaves its setting as it was. read_projection_options
// refuses the two kinds of start together before it parses either, and start_items turns the
// --start values into stage and count pairs, with trimmed taking spaces and tabs off both halves
// of an item.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "STAGE=COUNT,..." items of every --start, in the order given; zero counts left out.
std::vector<std::pair<std::string, double>> start_items(const std::vector<std::string>& values) {
    std::vector<std::pair<std::string, double>> items;
    // Holds the stages with a zero count too, so that `egg=0,egg=5` is still refused as a repeat.
    std::vector<std::string> named;
    for (const auto& value : values) {
        std::size_t pos = 0;
        // With <=, an empty value or one ending in a comma yields a last empty item, which is
        // refused for want of '='. In `a=1,` pos reaches 4, the size, and the item there is empty.
        while (pos <= value.size()) {
            std::size_t end = value.find(',', pos);
            if (end == std::string::npos) end = value.size();
            const std::string item = value.substr(pos, end - pos);
            pos = end + 1;
            // The last '=' divides the item, so a stage name may hold one itself: `a=b=3` is stage
            // `a=b` with count 3.
            const auto eq = item.rfind('=');
            if (eq == std::string::npos)
                throw UsageError{"--start needs STAGE=COUNT items, not '" + item + "'"};
            const std::string stage = trimmed(item.substr(0, eq));
            if (stage.empty()) throw UsageError{"--start item '" + item + "' names no stage"};
            const double count = parse_double("start", trimmed(item.substr(eq + 1)));
            if (count < 0 || count > lifetable_core::kMaxProjectionCount)
                throw UsageError{"--start needs counts from 0 to 1e15, not '" + item + "'"};
            for (const auto& s : named)
                if (s == stage) throw UsageError{"--start names the stage '" + stage + "' twice"};
            named.push_back(stage);
            if (count > 0) items.emplace_back(stage, count);
        }
    }
    if (items.empty()) throw UsageError{"--start needs a positive count for at least one stage"};
    return items;
}

}  // namespace

void read_projection_options(const Args& args, actions::ProjectionSettings& settings) {
    if (const auto days = args.get("days")) {
        const long long d = parse_integer("days", *days);
        if (d < 1 || d > lifetable_core::kMaxProjectionDays)
            throw UsageError{"--days needs a whole number from 1 to 3650"};
        settings.days = d;
    }
    if (args.has("eggs") && args.has("start"))
        throw UsageError{"--eggs and --start cannot be given together"};
    if (const auto eggs = args.get("eggs")) {
        const double n = parse_double("eggs", *eggs);
        // Written as !(n > 0) so that NaN, which compares false with everything, is refused too.
        if (!(n > 0) || n > lifetable_core::kMaxProjectionCount)
            throw UsageError{"--eggs needs a number above 0 and at most 1e15"};
        settings.start.eggs = n;
    }
    // The values go in together, so a stage repeated across two --start options is caught.
    if (args.has("start")) settings.start.stages = start_items(args.all("start"));
}

}  // namespace cli
