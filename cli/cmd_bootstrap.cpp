// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <iostream>
#include <new>

#include "actions/actions.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "core/error.h"
#include "core/number_format.h"
#include "plots/task_pool.h"

namespace cli {
namespace {

using nlohmann::ordered_json;
using stats_bootstrap::BootMap;

// Cell text of the statistics tables: doubles in their shortest round-trip form.
std::vector<std::vector<std::string>> pairwise_cells(const stats_bootstrap::PairwiseTable& pairs) {
    using lifetable_core::format_shortest;
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : pairs)
        rows.push_back({r.param, r.A, r.B, format_shortest(r.diff), format_shortest(r.ci_low),
                        format_shortest(r.ci_high), format_shortest(r.p_bootstrap),
                        std::to_string(r.n_boot)});
    return rows;
}

// A table, or the one-dash placeholder the window shows when there is nothing to show.
std::string table_or_placeholder(const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return text_table({"\u2014"}, {{"\u2014"}});
    return text_table(headers, rows);
}

std::string bootstrap_text(const actions::BootReport& report) {
    static const std::vector<std::string> pair_headers{
        "param", "A", "B", "diff", "ci_low", "ci_high", "p_bootstrap", "n_boot"};
    std::string out;
    // Each parameter gets its own pair of tables; the means table follows once at the end.
    for (const auto& c : report.comparisons) {
        std::vector<std::vector<std::string>> letter_rows;
        for (const auto& l : c.letters) letter_rows.push_back({l.Tratamento, l.Letras});
        out += c.param + "\n\nPairwise comparisons (95% CI and p_bootstrap)\n";
        out += table_or_placeholder(pair_headers, pairwise_cells(c.pairs));
        out += "\nLetters (CLD) by parameter\n";
        out += table_or_placeholder({"Treatment", "Letters"}, letter_rows);
        out += "\n";
    }
    out += "Means \u00b1 SE per parameter (bootstrap)\n";
    out += table_or_placeholder(
        stats_bootstrap::formatted_columns(),
        report.tables ? report.tables->formatted : stats_bootstrap::FormattedTable{});
    return out;
}

// The tables beside the replicates: small, made as a tree.
ordered_json tables_json(const actions::BootReport& report) {
    ordered_json out;
    out["pairwise"] = ordered_json::object();
    out["letters"] = ordered_json::object();
    for (const auto& c : report.comparisons) {
        out["pairwise"][c.param] = pairwise_json(c.pairs);
        out["letters"][c.param] = letters_json(c.letters);
    }
    out["means_se"] = ordered_json::array();
    out["formatted"] = ordered_json::array();
    // Without tables, both keys stay in the document as empty arrays.
    if (!report.tables) return out;
    const auto& cols = stats_bootstrap::means_se_columns();
    for (const auto& r : report.tables->means) {
        ordered_json row;
        // Walks the headings in step with the values: label, then mean and SE for each parameter,
        // then all the letters. For two parameters that is label, mean 1, SE 1, mean 2, SE 2,
        // letter 1, letter 2, and means_se_columns has to list them in this order.
        std::size_t col = 0;
        row[cols[col++]] = r.Tratamento;
        for (const auto& p : r.params) {
            row[cols[col++]] = json_number(p.mean);
            row[cols[col++]] = json_number(p.se);
        }
        for (const auto& p : r.params) row[cols[col++]] = p.letter;
        out["means_se"].push_back(std::move(row));
    }
    const auto& headers = stats_bootstrap::formatted_columns();
    for (const auto& cells : report.tables->formatted) {
        ordered_json row;
        for (std::size_t i = 0; i < headers.size(); ++i) row[headers[i]] = cells[i];
        out["formatted"].push_back(std::move(row));
    }
    return out;
}

// The replicates are most of the document: their columns are formatted on every thread, a
// few at a time, and written in order.
void write_replicates(JsonWriter& w, const BootMap& map, const actions::BootReport& report,
                      unsigned threads) {
    // Flattened by treatment and then by parameter, the same nesting as the writing loop below, so
    // that next can serve as the index into this list. The pointers refer to the map's own
    // columns.
    std::vector<const std::vector<double>*> columns;
    for (const auto& [label, rep] : map)
        for (const auto& c : report.comparisons) columns.push_back(rep.column(c.param));
    // Each array sits inside two objects that aren't open yet, the outer one and the treatment's,
    // and the text must be indented for that level.
    const std::size_t depth = w.depth() + 2;
    // A few hundred megabytes of text at most are held at a time.
    const std::size_t column_bytes = (map.empty() ? 0 : map.front().second.rows()) * 32 + 64;
    // Allows 32 bytes for each value. For 100,000 replicates a column takes about 3.2 MB, so at
    // most 83 fit in 256 MiB; for 10 million the division gives 0 and the lower bound raises it to
    // 1. The thread count caps it from above.
    const auto workers = static_cast<unsigned>(
        std::clamp<std::size_t>((std::size_t{256} << 20) / column_bytes, 1,
                                plot_utils::worker_count(threads, columns.size(), 0)));
    std::vector<std::string> texts(workers);
    std::size_t next = 0;
    // Formats the next columns into texts[0] onwards; the last wave may be shorter than the number
    // of workers.
    auto format_wave = [&](std::size_t first) {
        const std::size_t count = std::min<std::size_t>(workers, columns.size() - first);
        plot_utils::run_tasks(count, workers, [&](std::size_t i) {
            texts[i] = number_array_text(*columns[first + i], depth);
        });
    };
    w.begin_object();
    for (const auto& [label, rep] : map) {
        w.key(label);
        // With no parameters compared there are no columns, and the treatment is still listed,
        // with null.
        if (report.comparisons.empty()) {
            w.null();
            continue;
        }
        w.begin_object();
        for (const auto& c : report.comparisons) {
            // A new wave starts only when every text of the last one has been written, so
            // overwriting them loses nothing. With 4 workers, column 4 triggers the formatting of
            // columns 4 to 7 into slots 0 to 3.
            if (next % workers == 0) format_wave(next);
            w.key(c.param);
            w.preformatted(texts[next % workers]);
            ++next;
        }
        w.end_object();
    }
    w.end_object();
}

void write_bootstrap_json(const BootMap& map, const actions::BootReport& report, unsigned threads) {
    JsonWriter w(std::cout);
    w.begin_object();
    w.key("n_completed");
    w.unsigned_integer(actions::completed_iterations(map));
    w.key("replicates");
    write_replicates(w, map, report, threads);
    const ordered_json tables = tables_json(report);
    // The four tables become keys of the top-level object, beside n_completed and replicates.
    for (const auto& [key, part] : tables.items()) {
        w.key(key);
        w.value(part);
    }
    w.end_object();
    // The newline goes straight to std::cout, so the writer has to hand over its text first.
    w.flush();
    std::cout << "\n";
}

}  // namespace

int cmd_bootstrap(int argc, char** argv) {
    // All options are read before any file is loaded, so a mistyped one fails at once.
    const Args args = parse_file_args(argc, argv, {"n-boot", "seed", "alpha", "threads"},
                                      {"json", "progress"}, 0);
    actions::BootSettings settings;
    if (auto n = args.get("n-boot")) settings.n_boot = n_boot_option(*n);
    const double alpha = args.get("alpha") ? parse_double("alpha", *args.get("alpha")) : 0.05;
    if (!(alpha > 0 && alpha < 1)) throw UsageError{"--alpha needs a number between 0 and 1"};
    settings.threads = parse_threads(args);
    try {
        settings.seed = seed_option(args);
    } catch (const lifetable_core::Error& e) {
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return 1;
    }

    auto input = load_input(args.files);
    if (!input) return 1;
    // Names the current step for the out-of-memory message. It is declared outside the try block
    // so that the handler can read it, and has to be updated before each new step.
    const char* doing = "resampling";
    try {
        BootMap map;
        // The map is filled through the reference capture, so it outlives the callback. The
        // callback returns the number of iterations completed, which can be lower than requested
        // after an interruption.
        const bool stopped = run_interruptible(
            args.has("progress"), settings.n_boot, [&](const actions::Progress& progress) {
                map = actions::run_bootstrap(input->df_ind, input->df_eggs, settings, progress);
                return static_cast<std::int64_t>(actions::completed_iterations(map));
            });
        doing = "comparing the treatments";
        const actions::BootReport report =
            actions::boot_report(map, actions::boot_param_names(), alpha, settings.threads);
        doing = "writing the results";
        if (args.has("json"))
            write_bootstrap_json(map, report, settings.threads);
        else
            std::cout << bootstrap_text(report);
        // Checked after the output: an interrupted run still reports what it completed, and only
        // the exit status tells the difference.
        if (stopped) return interrupted_status();
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so this handler must stay ahead of the general
        // one.
        std::cerr << "Bootstrap error: Out of memory while " << doing << ".\n";
        return 1;
    } catch (const std::exception& e) {
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return 1;
    }
    return 0;
}

}  // namespace cli
