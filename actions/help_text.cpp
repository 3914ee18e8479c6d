// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/help_text.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#ifndef VANTORA_VERSION
// Stands in when the build defines no version of its own. A definition from the build must be a
// quoted string, because version() builds a std::string from it.
#define VANTORA_VERSION "unknown"
#endif

namespace help {
namespace {

// Options that several commands share.
Option help_option() {
    // The empty second field marks an option that takes no value: option_list then prints the name
    // alone, and asks_for_help does not skip the word after it. The name "help" also matters,
    // since option_list looks for it to print "-h, --help".
    return {"help", "", "Print this help and exit.", {}};
}

// Shared by the commands that run work in parallel. The range and the default are only words here:
// nothing in the help code checks them, so a change of the limits has to be repeated in this text.
Option threads_option() {
    return {"threads",
            "T",
            "How many threads do the work, from 1 to 1024 (default: every core). The "
            "results never depend on it.",
            {}};
}
// Used by bootstrap, twosex, twosex-export and project. The export command spells out a seed entry
// of its own, because its text has to say that the seed needs --n-boot.
Option seed_option() {
    return {"seed",
            "S",
            "Seed of the random numbers: the same seed gives the same results on any machine and "
            "with any --threads. Without it every run differs.",
            {}};
}
// The three projection options are shared by project and twosex-export, so both commands describe
// the same projection in the same words.
Option projection_days_option() {
    return {"days", "D", "Days projected, from 1 to 3650 (default 60).", {}};
}
Option projection_eggs_option() {
    return {"eggs", "N", "Start from N eggs, above 0 and at most 1e15 (default 10).", {}};
}
// The synopses of project and twosex-export show this as the alternative to --eggs, inside one
// bracket group with a bar, so that usage_lines keeps the two choices together on a line.
Option projection_start_option() {
    return {"start",
            "STAGE=COUNT,...",
            "Start from counts by stage instead of eggs, each spread over its stage's ages as "
            "in the stable age structure; may be repeated.",
            {}};
}
Option width_option() {
    return {"width", "W", "Width of the figures in inches (default 8).", {}};
}
Option height_option() {
    return {"height", "H", "Height of the figures in inches (default 6).", {}};
}

// Builds the whole description of the command line tool as data. The help texts, the command
// lookup and the search for a help request all read it, so a new command or option is entered here
// once and appears in each of them. cli_program() calls this once and keeps the result.
Program make_cli_program() {
    Program p;
    p.name = "vantora-cli";
    p.summary = "insect life tables, bootstrap statistics and charts in batch";
    // Each entry here is a usage line of its own, which cli_help prints behind the program's name.
    // A command's synopsis below works differently: its entries are pieces of one line that
    // usage_lines joins and breaks again to fit the width.
    p.synopsis = {"COMMAND [options]", "help [COMMAND]", "COMMAND --help", "--version"};
    p.description =
        "vantora-cli runs the engine of the Vantora window without a window, for scripted and "
        "reproducible runs. Every command reads its input FILE... the way the window reads it, "
        "and prints or writes what the window would show or save: either one input workbook (an "
        ".xlsx file with the sheets 'individuals' and 'eggs'), or one or more records files, one "
        "row per individual (its ID, its days in each pre-adult stage, its adult days, its sex, "
        "then its eggs day by day), as CSV, TSV or TXT files or workbooks with a 'records' "
        "sheet. Records files are read, in the order given, as the input workbook they describe, "
        "which convert writes.";
    // Each entry holds the name, the synopsis, the arguments, a one-line summary, the description
    // and the options, in that order. The order of the entries is the order of the printed lists.
    // cli_help does not wrap summaries: they start after 17 columns (2 + 13 for "twosex-export" +
    // 2), so one of more than 62 characters runs past the 79-column limit.
    p.commands = {
        {"analyze",
         {"FILE... [--json]"},
         {"FILE..."},
         "Print the life table parameters of every treatment.",
         "Prints the Results table: R0, T, rm, lambda, DT, e0, mean lifespan and number of "
         "individuals of every treatment, to six significant digits.",
         {{"json",
           "",
           "Print the summary and every treatment's curves (age, lx, mx, ex) as JSON instead.",
           {}}}},
        {"bootstrap",
         {"FILE... [--n-boot N] [--seed S] [--alpha A] [--json] [--progress] [--threads T]"},
         {"FILE..."},
         "Resample the experiment and compare the treatments.",
         "Runs the bootstrap and prints, for every parameter, the pairwise comparisons of the "
         "treatments, their letter groups and the means with their standard errors. Ctrl-C stops "
         "the run early and reports the iterations done.",
         {{"n-boot", "N", "Number of bootstrap iterations (default 1000).", {}},
          seed_option(),
          {"alpha", "A", "Significance level of the intervals and letters (default 0.05).", {}},
          {"json", "", "Print the replicates, comparisons, letters and tables as JSON.", {}},
          {"progress", "", "Draw a progress bar on stderr.", {}},
          threads_option()}},
        {"export",
         {"FILE... OUTDIR [--n-boot N --seed S --alpha A]"},
         {"FILE...", "OUTDIR"},
         "Write the results workbook.",
         "Writes OUTDIR/results.xlsx as \"Export results (Excel)\" writes it. With --n-boot it "
         "also writes the bootstrap sheets and OUTDIR/final_table_formatted.xlsx.",
         {{"n-boot", "N", "Run N bootstrap iterations and add their sheets.", {}},
          {"seed", "S", "Seed of the bootstrap (needs --n-boot).", {}},
          {"alpha",
           "A",
           "Significance level of the bootstrap (needs --n-boot; default 0.05).",
           {}}}},
        {"export-all",
         {"FILE... OUTDIR [--width W] [--height H] [--threads T]"},
         {"FILE...", "OUTDIR"},
         "Write every figure, the results, the report and the archive.",
         "Writes the full export into OUTDIR: the figures in figures/, results.xlsx, "
         "LifeTable_Report.pdf and LifeTable_Outputs.zip.",
         {width_option(), height_option(), threads_option()}},
        {"chart",
         {"FILE... OUTDIR [--metric lx|mx|ex] [--multi] [--dpi 300|600]",
          "[--format png|jpg|eps] [--treatment LABEL]... [--width W] [--height H]"},
         {"FILE...", "OUTDIR"},
         "Write one chart.",
         "Writes one chart file into OUTDIR, named as \"Save current chart...\" names it.",
         {{"metric",
           "M",
           "The curve drawn: lx (survivorship, the default), mx (fecundity) or ex "
           "(life expectancy).",
           {"lx", "mx", "ex"}},
          {"multi", "", "One panel per treatment instead of every treatment in one plot.", {}},
          {"dpi", "D", "Resolution of the file: 300 or 600 (the default).", {"300", "600"}},
          {"format", "F", "File format: png (the default), jpg or eps.", {"png", "jpg", "eps"}},
          {"treatment",
           "LABEL",
           "Draw this treatment; may be repeated. Without it every treatment is drawn, in "
           "treatment order.",
           {}},
          width_option(),
          height_option()}},
        {"twosex",
         {"FILE... [--n-boot N] [--seed S] [--alpha A] [--json] [--curves] [--progress]",
          "[--threads T]"},
         {"FILE..."},
         "Print the age-stage, two-sex life table of every treatment.",
         "Prints the parameter table of a two-sex paper: stage durations, longevity, "
         "oviposition, fecundity, survival, sex ratio, r, lambda, R0, T, GRR and DT of every "
         "treatment, as the estimate with its bootstrap standard error and letter groups; with "
         "a consumption sheet also the consumption rates (stage and sex amounts, C0, Qp, psi, "
         "omega). Ctrl-C stops the bootstrap early and reports the iterations done.",
         {{"n-boot",
           "N",
           "Number of bootstrap iterations (default 100000; 0 prints the estimates only).",
           {}},
          seed_option(),
          {"alpha", "A", "Significance level of the intervals and letters (default 0.05).", {}},
          {"json",
           "",
           "Print the parameters, bootstrap summaries, comparisons and letters as JSON.",
           {}},
          {"curves",
           "",
           "With --json, add every treatment's curves by age and stage (lx, mx, fx, sxj, exj, "
           "vxj; with a consumption sheet cxj, kx, qx, qx_cumulative).",
           {}},
          {"progress", "", "Draw a progress bar on stderr.", {}},
          threads_option()}},
        {"check",
         {"FILE... [--json] [--strict]"},
         {"FILE..."},
         "List what the two-sex analysis leaves out or reads otherwise.",
         "Checks the workbook row by row and lists every finding with its sheet, spreadsheet "
         "row, column and value: egg rows that name no female or fall outside her adult life, "
         "duplicate IDs, missing or fractional day counts, unknown sex words, formulas without "
         "a stored result, stage rows that disagree with ImmatureDays, consumption rows left out "
         "or read otherwise and days of feeding stages without a row. It changes no number of "
         "the classic analysis.",
         {{"json", "", "Print the findings and their counts as JSON.", {}},
          {"strict", "", "Exit with status 3 when there is a warning.", {}}}},
        {"twosex-export",
         {"FILE... OUTDIR [--n-boot N] [--seed S] [--alpha A] [--threads T]",
          "[--size single|1.5|double|WxH] [--dpi 300|600] [--format F]...",
          "[--days D] [--eggs N | --start STAGE=COUNT,...]"},
         {"FILE...", "OUTDIR"},
         "Write the two-sex results workbook, figures and report.",
         "Runs the age-stage, two-sex life table analysis with its bootstrap and writes into "
         "OUTDIR: twosex_results.xlsx (the parameter table, every parameter's estimate, mean, "
         "standard error and interval, the pairwise tests, the life table and age-stage curves "
         "of every treatment, the data check and how the run was made), the two-sex figures in "
         "twosex_figures/ (every figure in every --format) and TwoSex_Report.pdf. Each also "
         "holds the population projection of --days days (as 'project' makes it, with this "
         "run's bootstrap): its sheets, figures and report section. Ctrl-C stops the bootstrap "
         "and writes nothing.",
         {{"n-boot",
           "N",
           "Number of bootstrap iterations (default 100000; 0: estimates only).",
           {}},
          seed_option(),
          {"alpha", "A", "Significance level of the tests and letters (default 0.05).", {}},
          threads_option(),
          {"size",
           "SIZE",
           "Printed width of the figures: a journal's single column (84 mm, the default), 1.5 "
           "column (129 mm), double column (174 mm), or WxH, a width and height in inches such "
           "as 5x3.5.",
           {},
           {"single", "1.5", "double"}},
          {"dpi",
           "D",
           "Resolution of the PNG, JPEG and TIFF figures, written into each file: 300 (the "
           "default) or 600.",
           {"300", "600"}},
          {"format",
           "F",
           "Format of the figure files; repeat the option or separate formats with commas "
           "(--format tiff,eps) for several: png, jpg, tiff (LZW compressed, files ending in "
           ".tif), eps, pdf or svg. Default: png and pdf.",
           {"png", "jpg", "tiff", "eps", "pdf", "svg"}},
          projection_days_option(),
          projection_eggs_option(),
          projection_start_option()}},
        {"convert",
         {"FILE... OUT.xlsx"},
         {"FILE...", "OUT.xlsx"},
         "Write the input workbook that records files describe.",
         "Reads the records files (CSV, TSV or TXT files, or workbooks with a 'records' sheet) "
         "in the order given and writes the input workbook they describe, with the sheets "
         "individuals, eggs and stages, to OUT.xlsx; it prints the counts of its rows. Every "
         "other command reads the records files exactly as it reads that workbook. An OUT.xlsx "
         "that is one of the FILEs is refused.",
         {}},
        {"project",
         {"FILE... [--days D] [--eggs N | --start STAGE=COUNT,...] [--treatment LABEL]...",
          "[--n-boot N] [--seed S] [--threads T] [--json] [--progress]"},
         {"FILE..."},
         "Project every treatment's population day by day, by stage.",
         "Starts a population of eggs (or of counts by stage) with each treatment's age-stage, "
         "two-sex life table and prints how many individuals of every stage there are on each "
         "day, with the finite rate, damping ratio, period and stable stage distribution. With "
         "--n-boot it adds the bootstrap samples at the 2.5th and 97.5th percentiles of lambda "
         "and the 2.5 and 97.5 percentile bands of every day; iteration b is iteration b of "
         "'twosex' with the same seed. When the workbook has a consumption sheet, every "
         "treatment also gets its projected daily consumption (each cell's mean daily amount "
         "times its number) and the running sum, banded as the totals (null for a treatment "
         "without a counted row). Ctrl-C stops the bootstrap early and prints the "
         "iterations done.",
         {projection_days_option(),
          projection_eggs_option(),
          projection_start_option(),
          {"treatment",
           "LABEL",
           "Project this treatment; may be repeated. Without it every treatment is projected, "
           "in treatment order.",
           {}},
          {"n-boot", "N", "Number of bootstrap iterations (default 0: none).", {}},
          seed_option(),
          threads_option(),
          {"json", "", "Print the projections, samples and bands as JSON.", {}},
          {"progress", "", "Draw a progress bar on stderr.", {}}}},
        {"template",
         {"OUTDIR"},
         {"OUTDIR"},
         "Save the blank input workbook.",
         "Saves the blank input workbook, with the sheets and headers the other commands read, "
         "into OUTDIR.",
         {}},
    };
    // Added after the table is complete, so that --help comes last in every command's list and
    // convert and template, which have no options of their own, still list one. The loop needs the
    // reference: with a copy the option would be lost.
    for (auto& c : p.commands) c.options.push_back(help_option());
    // These are the options of the program itself, given in place of a command; cli_help lists
    // them after the commands.
    p.options = {help_option(), {"version", "", "Print the version and exit.", {}}};
    // Of these statuses answer_cli_request returns only 0 and 2, so the text has to be kept in
    // step with the commands by hand.
    p.exit_status =
        "0 when the command did its work; 1 when it failed, with the message the window would "
        "show on stderr (for example \"Load error: Sheets must be 'individuals' and 'eggs'.\"); "
        "2 for bad usage (an unknown command or option, a missing argument or a value out of "
        "range), with the usage on stderr; 3 when check --strict finds a warning; 130 when "
        "Ctrl-C stopped a bootstrap after it printed the iterations done.";
    // Pairs of a command line and what it does. cli_help and command_help do not print them.
    p.examples = {
        {"vantora-cli analyze /usr/share/vantora/examples/example_lifetable.xlsx",
         "Print the life table parameters of the example workbook."},
        {"vantora-cli bootstrap data.xlsx --n-boot 10000 --seed 2024 --json > boot.json",
         "Compare the treatments of data.xlsx with 10000 iterations, reproducibly, as JSON."},
        {"vantora-cli twosex-export data.xlsx results --seed 7 --size double",
         "Write the two-sex workbook, the figures at a journal's double-column width and the "
         "report into the folder results."},
        {"vantora-cli check data.xlsx --strict",
         "List what the two-sex analysis leaves out; exit with status 3 on a warning."},
        {"vantora-cli project data.xlsx --days 90 --start Female=5,Male=5 --seed 7",
         "Project every treatment for 90 days from five females and five males, with the "
         "bootstrap's samples and bands."},
        {"vantora-cli convert control.csv neem.csv data.xlsx",
         "Write the workbook that two records files, one per treatment, describe."},
    };
    return p;
}

// The same kind of description for the window program, with no commands: window_help prints only
// its synopsis, description and options.
Program make_window_program() {
    Program p;
    p.name = "vantora";
    p.summary = "insect life tables, bootstrap statistics and charts";
    p.synopsis = {"[WORKBOOK]", "--help", "--version"};
    // The blank line inside the text is what paragraphs() splits at. A single newline would not
    // do, because wrap() breaks only at spaces and would count the words around it as one.
    p.description =
        "vantora opens the Vantora window, which turns a cohort rearing experiment into the life "
        "tables, statistics and charts of a paper. Given a WORKBOOK (an .xlsx file with the "
        "sheets 'individuals' and 'eggs'), the window opens with it loaded, as \"Open filled "
        "workbook...\" loads it.\n\n"
        "The same engine runs without a window as vantora-cli(1).";
    p.options = {help_option(), {"version", "", "Print the version and exit.", {}}};
    p.exit_status = "0 when the window was closed normally.";
    p.examples = {
        {"vantora /usr/share/vantora/examples/example_lifetable.xlsx",
         "Open the window with the example workbook loaded."},
    };
    return p;
}

// The limit includes the indent and is itself allowed: wrap() and usage_lines() start a new line
// only when the width would exceed 79.
constexpr std::size_t kWidthLimit = 79;

// `text` cut into lines of at most kWidthLimit columns, each starting with `indent` spaces.
std::string wrap(const std::string& text, std::size_t indent) {
    std::string out;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        // Must come before the end is used: npos + 1 wraps round to 0, and the loop would start
        // again at the first word without end.
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        // The 1 is the space before the word. With an indent of 18 and 55 characters on the line,
        // a word of 5 gives 18 + 55 + 1 + 5 = 79 and stays, while one of 6 moves to the next line.
        // The test for an empty line keeps a word longer than the limit from putting a blank line
        // before itself; such a word is written whole and overruns.
        if (!line.empty() && indent + line.size() + 1 + word.size() > kWidthLimit) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        pos = end + 1;
    }
    // Writes the last, partly filled line. Empty text leaves nothing to write, so the result is
    // then an empty string without even a newline.
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

// Wraps each paragraph on its own and puts one blank line between them. Text that is not empty
// comes back ending in a newline, so callers add a single "\n" to get a blank line after it.
std::string paragraphs(const std::string& text, std::size_t indent) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find("\n\n", pos);
        if (end == std::string::npos) end = text.size();
        if (!out.empty()) out += "\n";
        out += wrap(text.substr(pos, end - pos), indent);
        // Steps over the two newline characters. After the last paragraph, where end is the text's
        // size, this passes the size and ends the loop.
        pos = end + 2;
    }
    return out;
}

// Prints each option's name in a left column and its text from column 18 on, wrapped. Options
// appear in the order of the table.
std::string option_list(const std::vector<Option>& options) {
    std::string out = "Options:\n";
    for (const auto& o : options) {
        std::string head = "  --" + o.name + (o.value.empty() ? "" : " " + o.value);
        // Only help has a short form, so its head is written out here instead of being built from
        // the name.
        if (o.name == "help") head = "  -h, --help";
        const std::size_t column = 18;
        // Every wrapped line begins with 18 spaces, and the head is then written over those of the
        // first line. An option's text must not be empty: wrap() would return nothing, leaving
        // neither the spaces to replace nor the newline.
        std::string text = wrap(o.text, column);
        // At least two spaces must separate head and text, so a head of up to 16 characters shares
        // the line. "  --threads T" has 13 and fits; "  --treatment LABEL" has 19 and gets a line
        // of its own above the text.
        if (head.size() + 2 <= column)
            text.replace(0, head.size(), head);
        else
            text = head + "\n" + text;
        out += text;
    }
    return out;
}

// A command's synopsis after `lead`, filled to the width and continued under its first word;
// an optional group [...] is never split across lines.
std::string usage_lines(const std::string& lead, const std::vector<std::string>& synopsis) {
    // First the synopsis is cut into groups that must stay whole, then the groups are laid out. A
    // group is a word outside brackets or a complete bracket with whatever touches it, so
    // "[--treatment LABEL]..." is one group.
    std::vector<std::string> groups;
    int depth = 0;
    for (const auto& part : synopsis) {
        // The end of a synopsis entry separates groups just as a space does, so the entries need
        // no trailing space.
        bool fresh = true;
        for (char c : part) {
            // Only a space outside brackets ends a group; inside, it is kept as part of the text,
            // as in "[--seed S]".
            if (c == ' ' && depth == 0) {
                fresh = true;
                continue;
            }
            // A group is opened at its first character, not at the space before it, so several
            // spaces in a row make no empty groups. It also guarantees that groups.back() exists
            // below.
            if (fresh) groups.emplace_back();
            fresh = false;
            groups.back() += c;
            // Counted after the character is added, so the closing bracket still belongs to its
            // group. Brackets may nest but must balance, because the depth carries over from one
            // entry to the next.
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        }
    }
    std::string out = lead;
    std::size_t width = lead.size();
    for (const auto& g : groups) {
        // A width equal to the lead's means that the line has no group yet, so a group too long
        // for any line is placed there instead of breaking again. For chart the lead takes 25
        // columns and the groups up to "[--multi]" reach 69; "[--dpi 300|600]" would make 69 + 1 +
        // 15 = 85, so it starts the next line, under "FILE...".
        if (width > lead.size() && width + 1 + g.size() > kWidthLimit) {
            out += "\n" + std::string(lead.size(), ' ');
            width = lead.size();
        } else if (width > lead.size()) {
            out += ' ';
            ++width;
        }
        out += g;
        width += g.size();
    }
    return out + "\n";
}

// Matches the whole word only. The bare word "help" is not included: answer_cli_request treats it
// as a request in first place only.
bool is_help_word(const char* word) {
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

// Whether the words after a command ask for its help: "--help" or "-h" standing as an option,
// not as the value of the option before it.
bool asks_for_help(const Command& command, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        // Tested before the option lookup, so a help word counts unless an earlier option has
        // already claimed it as its value.
        if (is_help_word(argv[i])) return true;
        const std::string word = argv[i];
        // Arguments claim no following word, and neither does an option written as --name=value,
        // which carries its value with it. So "--seed=5 --help" asks for help.
        if (word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) continue;
        // An option that takes a value claims the next word, which is skipped: in "--seed --help"
        // the second word is the seed's value, while in "--json --help" it asks for help. Names
        // must be unique within a command, or more than one word would be skipped. A skip past the
        // last word just ends the outer loop.
        for (const auto& o : command.options)
            if (word == "--" + o.name && !o.value.empty()) ++i;
    }
    return false;
}

}  // namespace

// Built on the first call and kept, so the returned reference stays valid while the program runs;
// the functions below that return references work the same way.
const std::string& version() {
    static const std::string v = VANTORA_VERSION;
    return v;
}

// Ends in a newline, so the two --version answers add none after it.
const std::string& licence_notice() {
    static const std::string text =
        "Copyright (C) 2026-2027 The Vantora developers\n"
        "License GPL-3.0-or-later: GNU GPL version 3 or later "
        "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

// Everything that reads the command table goes through this one object. Pointers from find_command
// point into it, which is why it is built once and handed out as const.
const Program& cli_program() {
    static const Program p = make_cli_program();
    return p;
}

const Program& window_program() {
    static const Program p = make_window_program();
    return p;
}

// The name must match exactly, including case. Returns null for an unknown name, which callers
// have to test; the pointer is otherwise owned by the table and must not be deleted.
const Command* find_command(const std::string& name) {
    for (const auto& c : cli_program().commands)
        if (c.name == name) return &c;
    return nullptr;
}

// The width of the longest command name, so that lists of commands line up.
std::size_t command_column() {
    std::size_t width = 0;
    for (const auto& c : cli_program().commands) width = std::max(width, c.name.size());
    return width;
}

// The short text for bad usage: one synopsis per command, without descriptions. It is written to
// the error stream by answer_cli_request.
std::string cli_usage() {
    std::string out = "usage: vantora-cli COMMAND [options]\n";
    const std::size_t column = command_column();
    for (const auto& c : cli_program().commands) {
        std::string lead = "  " + c.name;
        // Pads every name to the same width so that the synopses line up, and their continuation
        // lines with them. The longest name, "twosex-export", has 13 letters, giving 2 + 13 + 1 =
        // 16 columns; since the width comes from the longest name, resize never cuts one off.
        lead.resize(2 + column + 1, ' ');
        out += usage_lines(lead, c.synopsis);
    }
    return out;
}

std::string cli_help() {
    const Program& p = cli_program();
    std::string out = "usage:";
    // The comparison is true only before the first line is added. Later lines begin with seven
    // spaces, the width of "usage: ".
    for (const auto& s : p.synopsis)
        out += (out == "usage:" ? " " : "       ") + p.name + " " + s + "\n";
    out += "\n" + paragraphs(p.description, 0) + "\nCommands:\n";
    const std::size_t column = command_column();
    for (const auto& c : p.commands) {
        std::string name = "  " + c.name;
        name.resize(2 + column + 2, ' ');
        out += name + c.summary + "\n";
    }
    out += "\n" + option_list(p.options) + "\n";
    out += "Run 'vantora-cli help COMMAND' for a command's arguments and options.\n\n";
    out += "Exit status:\n" + paragraphs(p.exit_status, 2);
    return out;
}

std::string command_help(const Command& command) {
    std::string out;
    // The space at the end of the lead separates the name from the first argument and counts in
    // the indent, so continued lines start right under that argument.
    out += usage_lines("usage: vantora-cli " + command.name + " ", command.synopsis);
    out += "\n" + command.summary + "\n\n" + paragraphs(command.description, 0) + "\n";
    out += option_list(command.options);
    return out;
}

std::string window_help() {
    const Program& p = window_program();
    std::string out;
    // Usage lines are printed as they stand, without wrapping, so each synopsis entry of the
    // window program must be short enough for one line.
    for (std::size_t i = 0; i < p.synopsis.size(); ++i)
        out += (i == 0 ? "usage: " : "       ") + p.name + " " + p.synopsis[i] + "\n";
    out += "\n" + paragraphs(p.description, 0) + "\n" + option_list(p.options);
    return out;
}

// Answers the requests that need no command to run. A value is the exit status the program should
// end with; nullopt means nothing was printed and the caller should go on with the command.
// Requested text goes to `out`, usage errors to `err`.
std::optional<int> answer_cli_request(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // The count includes the program's own name, so below 2 there is no first word and argv[1]
    // must not be read as one.
    if (argc < 2) {
        err << cli_usage();
        return 2;
    }
    const std::string first = argv[1];
    if (first == "--version") {
        out << "vantora-cli " << version() << "\n" << licence_notice();
        return 0;
    }
    // "help" with nothing after it gives the general help; with more words it falls through to the
    // branch for a single command.
    if (is_help_word(argv[1]) || (first == "help" && argc == 2)) {
        out << cli_help();
        return 0;
    }
    if (first == "help") {
        // The count is checked first, so argv[2] is read only when it is there. Too many words and
        // an unknown name both end as null, and the message below tells them apart by the count.
        const Command* command = argc == 3 ? find_command(argv[2]) : nullptr;
        if (!command) {
            err << "vantora-cli help: "
                << (argc == 3 ? "unknown command '" + std::string(argv[2]) + "'"
                              : "expected one command")
                << "\n"
                << cli_usage();
            return 2;
        }
        out << command_help(*command);
        return 0;
    }
    // The two words skipped are the program and the command, as in "vantora-cli chart data.xlsx
    // out -h". An unknown command is not reported here: the lookup gives null and the caller gets
    // nullopt.
    if (const Command* command = find_command(first);
        command && asks_for_help(*command, argc - 2, argv + 2)) {
        out << command_help(*command);
        return 0;
    }
    return std::nullopt;
}

// The window's options take no values, so every word can be tested directly and the first request
// found wins, even after a workbook: "vantora data.xlsx --help" prints the help. Other words are
// ignored here, and without a request the result is nullopt and nothing is printed.
std::optional<int> answer_window_request(int argc, char** argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            out << "vantora " << version() << "\n" << licence_notice();
            return 0;
        }
        if (is_help_word(argv[i])) {
            out << window_help();
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace help
