// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/common.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "actions/actions.h"
#include "actions/records.h"
#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "core/error.h"

namespace cli {

// Holds the steps the subcommands share: loading and analysing input, reading options, running
// cancellable work under a progress bar, and turning results into JSON or table text. Failures of
// loading and analysis are printed here and come back as an empty optional, while a bad option
// value leaves as a UsageError for the caller. Load errors, exception messages and table cells go
// through terminal_text before they are shown. CheckedOutput replaces the buffer of std::cout, so
// ordinary stream output passes through it and finish() can turn a failed write into the exit
// status.
std::optional<workbook::LoadResult> load_workbook_input(const std::vector<std::string>& paths) {
    auto result = actions::load(actions::input_files(paths));
    if (!result.ok()) {
        std::cerr << "Load error: " << terminal_text(*result.error) << "\n";
        return std::nullopt;
    }
    return result;
}

std::optional<InputTables> load_input(const std::vector<std::string>& paths) {
    auto result = load_workbook_input(paths);
    if (!result) return std::nullopt;
    // Moves the two tables out and drops the rest of the load; the dereferences rely on a load
    // without an error holding both tables.
    return InputTables{std::move(*result->df_ind), std::move(*result->df_eggs)};
}

std::optional<lifetable_core::Analysis> analyze_input(const InputTables& input) {
    try {
        return actions::analyse(input.df_ind, input.df_eggs);
    } catch (const std::exception& e) {
        print_failure("Analysis error: ", e, "running the analysis");
        return std::nullopt;
    }
}

std::string one_of(const Args& args, const std::string& name,
                   const std::vector<std::string>& choices, const std::string& fallback) {
    const std::string value = args.get(name).value_or(fallback);
    // The fallback is checked like a given value, so one missing from `choices` throws even when
    // the option is absent.
    if (std::find(choices.begin(), choices.end(), value) != choices.end()) return value;
    std::string list;
    for (const auto& c : choices) {
        if (!list.empty()) list.push_back('|');
        list.append(c);
    }
    throw UsageError{"--" + name + " must be " + list + ", not '" + value + "'"};
}

std::int64_t n_boot_option(const std::string& text) {
    // The command line takes the count as one plain whole number: no blanks, no "+", nothing
    // beyond what a signed 64-bit count holds. The window's field is more forgiving.
    parse_integer("n-boot", text);
    // The value comes from here; the call above serves only to refuse other forms by throwing.
    const auto n = actions::parse_iterations(text);
    if (!n) throw UsageError{"--n-boot needs a whole number, not '" + text + "'"};
    return *n;
}

std::optional<std::uint64_t> seed_option(const Args& args) {
    const auto text = args.get("seed");
    // An absent option leaves here, so an empty result from parse_seed below can only mean
    // unreadable text.
    if (!text) return std::nullopt;
    auto seed = stats_bootstrap::parse_seed(*text);
    if (!seed) throw UsageError{"--seed needs a whole number, not '" + *text + "'"};
    return seed;
}

bool run_interruptible(bool draw_bar, std::int64_t n_boot,
                       const std::function<std::int64_t(const actions::Progress&)>& work) {
    ProgressBar bar = ProgressBar::on_stderr("it");
    // Starts with no report function: without a bar the work still gets its cancel flag.
    actions::Progress progress{{}, &interrupt_flag()};
    // After a Ctrl-C the run still reports its end; the bar stays where the run stopped.
    if (draw_bar)
        progress.report = [&](std::int64_t done, std::int64_t total) {
            if (!interrupted()) bar.update(done, total);
        };
    std::int64_t completed = 0;
    try {
        // Making the guard clears the flag, so an earlier signal does not count against this run.
        // It ends with the try block, which puts the old handlers back, but the flag keeps its
        // value for the check after it.
        InterruptCancels guard;
        completed = work(progress);
    } catch (...) {
        bar.finish();
        throw;
    }
    bar.finish();
    if (!interrupted()) return false;
    std::cerr << "Cancelled: " << completed << " of " << n_boot << " iterations completed.\n";
    return true;
}

int run_export(const std::function<std::string(const actions::Progress&)>& work) {
    ProgressBar bar = ProgressBar::on_stderr("files");
    std::int64_t done = 0, total = 0;
    const actions::Progress progress{[&](std::int64_t written, std::int64_t of) {
                                         // The counts go on being kept after a signal, when the
                                         // bar no longer moves, so the stop message includes files
                                         // finished while the work was winding down.
                                         done = written;
                                         total = of;
                                         if (!interrupted()) bar.update(written, of);
                                     },
                                     &interrupt_flag()};
    std::string message;
    std::optional<std::string> failure;
    {
        // Outlives the work so that a signal is still caught while the bar is ended and the stop
        // message is written.
        InterruptCancels guard;
        try {
            message = work(progress);
        } catch (const std::exception& e) {
            // Kept as text rather than printed at once, because whether it reads as a stop or as
            // an error depends on the flag, checked below.
            failure = lifetable_core::failure_message(e, "writing the export");
        }
        bar.finish();
        // A stop that came once every file was written leaves a complete export.
        if (interrupted() && failure) {
            std::cerr << "Stopped: " << done << " of " << total
                      << " files were written and are complete; files being written were "
                         "removed, the others not written.\n";
            return interrupted_status();
        }
    }
    if (failure) {
        std::cerr << "Export error: " << terminal_text(*failure) << "\n";
        return 1;
    }
    std::cout << terminal_text(message) << "\n";
    // The signal still ends the command as that signal does, once the export is whole.
    return interrupted() ? interrupted_status() : 0;
}

nlohmann::ordered_json json_number(double v) {
    if (!std::isfinite(v)) return nullptr;
    return v;
}

nlohmann::ordered_json pairwise_json(const stats_bootstrap::PairwiseTable& pairs) {
    // ordered_json keeps keys in the order they are inserted, so the order written below is the
    // order printed.
    auto rows = nlohmann::ordered_json::array();
    for (const auto& r : pairs)
        rows.push_back({{"param", r.param},
                        {"A", r.A},
                        {"B", r.B},
                        {"diff", json_number(r.diff)},
                        {"ci_low", json_number(r.ci_low)},
                        {"ci_high", json_number(r.ci_high)},
                        {"p_bootstrap", json_number(r.p_bootstrap)},
                        {"n_boot", r.n_boot}});
    return rows;
}

nlohmann::ordered_json letters_json(const stats_bootstrap::LetterTable& letters) {
    auto rows = nlohmann::ordered_json::array();
    for (const auto& l : letters)
        rows.push_back({{"Treatment", l.Tratamento}, {"Letters", l.Letras}});
    return rows;
}

nlohmann::ordered_json json_numbers(const std::vector<double>& v) {
    auto out = nlohmann::ordered_json::array();
    for (double x : v) out.push_back(json_number(x));
    return out;
}

std::string json_text(const nlohmann::ordered_json& doc) {
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// Length of the UTF-8 sequence starting at `i`, or 0 when the bytes there are not one.
std::size_t utf8_length(const std::string& s, std::size_t i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t n = 0;
    char32_t code = 0;
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF only continue a sequence, and C0 and C1 could only start overlong forms, so
    // two-byte leads begin at C2. The mask keeps the lead's payload bits: for C3 A9, code starts
    // as 3 and the loop makes it (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, code = lead & 0x07u;
    else
        return 0;
    // A sequence cut off by the end of the text is refused before the loop reads past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Well-formed bytes can still name a forbidden value: E0 80 80 gives 0, which needs one byte;
    // ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000, past the last code point.
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return n;
}

// `length` must be the non-zero result of utf8_length at `i`; that is what makes reading s[i + 1]
// valid for a length of 2.
bool is_control(const std::string& s, std::size_t i, std::size_t length) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    // U+0080 to U+009F: C2 80 to C2 9F.
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

void append_escaped(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

// Width on a terminal: code points, not bytes.
std::size_t display_width(const std::string& s) {
    std::size_t w = 0;
    // Continuation bytes have the form 10xxxxxx and add nothing, so C3 A9 counts as one column.
    for (unsigned char c : s) w += (c & 0xC0) != 0x80;
    return w;
}

}  // namespace

std::string terminal_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_length(text, i);
        if (length == 0 || is_control(text, i, length)) {
            // A malformed byte has length 0 but is escaped and stepped over as one, so the scan
            // advances and tries again at the next byte. A C1 control such as C2 85 becomes
            // "\xc2\x85". Line breaks and tabs are escaped too, which keeps a message on one line.
            for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k)
                append_escaped(out, static_cast<unsigned char>(text[i + k]));
            i += std::max<std::size_t>(length, 1);
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

void print_failure(const std::string& prefix, const std::exception& e, const std::string& doing) {
    std::cerr << prefix << terminal_text(lifetable_core::failure_message(e, doing)) << "\n";
}

// Bytes for file descriptor 1, written in large pieces; the first failure is kept and every
// later write fails.
class CheckedOutput::Buffer final : public std::streambuf {
  public:
    Buffer() { setp(data_, data_ + sizeof data_); }
    int error() const { return error_; }
    int sync() override { return drain() ? 0 : -1; }

  protected:
    // Called when the buffer is full. A successful drain empties it, so there is room for `c`; an
    // eof argument asks for the drain alone. Returning eof on failure is what puts the stream into
    // its failed state.
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

  private:
    bool drain() {
        const char* p = pbase();
        auto left = static_cast<std::size_t>(pptr() - pbase());
        while (error_ == 0 && left > 0) {
            const ssize_t n = ::write(1, p, left);
            // A signal handler may interrupt the write before any byte went out; the same bytes
            // are tried again.
            if (n < 0 && errno == EINTR) continue;
            // A write of zero bytes sets no errno and would repeat forever, so it counts as an I/O
            // error.
            if (n <= 0) error_ = n < 0 ? errno : EIO;
            // A write may take only part of the bytes; the loop goes on with the rest.
            if (n > 0) p += n, left -= static_cast<std::size_t>(n);
        }
        // The buffer is emptied after a failure too: unwritten bytes are dropped, and error_ makes
        // later drains fail without writing.
        setp(data_, data_ + sizeof data_);
        return error_ == 0;
    }

    char data_[1 << 16];
    int error_ = 0;
};

CheckedOutput::CheckedOutput() : buffer_(std::make_unique<Buffer>()) {
    previous_ = std::cout.rdbuf(buffer_.get());
    // A person watching sees each line as it comes, as with the C library's own buffering.
    if (::isatty(1)) std::cout << std::unitbuf;
}

// Gives std::cout its old buffer back before buffer_ is destroyed. It does not flush, so finish()
// has to come first for the last bytes to be written.
CheckedOutput::~CheckedOutput() {
    std::cout.rdbuf(previous_);
}

int CheckedOutput::finish(int status) {
    std::cout.flush();
    if (buffer_->error() != 0) {
        std::cerr << "Write error: standard output: " << std::strerror(buffer_->error()) << ".\n";
        // Only success is changed; a status such as 130 after a Ctrl-C stays.
        if (status == 0) status = 1;
    }
    std::cerr.flush();
    if ((std::fflush(stderr) != 0 || std::cerr.fail()) && status == 0) status = 1;
    return status;
}

std::string text_table(const std::vector<std::string>& headers_as_given,
                       const std::vector<std::vector<std::string>>& rows_as_given) {
    const auto shown = [](const std::vector<std::string>& cells) {
        std::vector<std::string> out;
        for (const auto& cell : cells) out.push_back(terminal_text(cell));
        return out;
    };
    // Cells are escaped before they are measured, since an escape is wider than its byte: 0x1B
    // takes four columns as "\x1b".
    const std::vector<std::string> headers = shown(headers_as_given);
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : rows_as_given) rows.push_back(shown(row));
    std::vector<std::size_t> width(headers.size());
    for (std::size_t c = 0; c < headers.size(); ++c) width[c] = display_width(headers[c]);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = std::max(width[c], display_width(row[c]));
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        // Cells beyond the header's columns are left out, and a short row simply ends early.
        for (std::size_t c = 0; c < cells.size() && c < width.size(); ++c) {
            if (c) out += "  ";
            out += cells[c];
            // The last cell gets no padding, so lines do not end in blanks. The subtraction cannot
            // go below zero, as width[c] is the maximum over these same cells: "Egg" under "Stage"
            // gets 5 - 3 = 2 blanks, then the separator.
            if (c + 1 < cells.size()) out += std::string(width[c] - display_width(cells[c]), ' ');
        }
        out += "\n";
    };
    line(headers);
    for (const auto& row : rows) line(row);
    return out;
}

}  // namespace cli
