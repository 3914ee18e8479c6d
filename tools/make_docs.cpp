// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the manual pages and the bash completion of both programs from their help table:
//   make_docs man        vantora-cli|vantora OUT.1
//   make_docs completion vantora-cli|vantora OUT
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "actions/help_text.h"

namespace {

// Text made safe for roff: backslashes doubled, dashes kept as dashes (so that options can be
// copied from the page), and no line starting with a control character.
std::string roff(const std::string& text) {
    std::string out;
    // The \x01 that unbroken_groups puts in place of a blank becomes roff's unbreakable space
    // here. It needs a byte of its own, because a backslash written earlier would be doubled by
    // the first branch.
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '\x01')
            out += "\\ ";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // The second pass guards line starts: "\&" prints nothing but keeps a leading '.' or quote
    // mark from being read as a request, so ".5 days" goes out as "\&.5 days".
    std::string safe;
    std::size_t start = 0;
    while (start <= out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line = "\\&" + line;
        safe += line;
        // The newline is put back only where the text had one, so the callers add the one that
        // ends their line.
        if (end < out.size()) safe += '\n';
        start = end + 1;
    }
    return safe;
}

// A blank line in the help text separates paragraphs, while single newlines stay inside their
// paragraph. Empty text still yields one .PP with an empty line after it.
std::string paragraphs(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find("\n\n", pos);
        if (end == std::string::npos) end = text.size();
        out += ".PP\n" + roff(text.substr(pos, end - pos)) + "\n";
        // Steps over both newlines of the separator. After the last paragraph pos becomes size +
        // 2, which ends the loop.
        pos = end + 2;
    }
    return out;
}

// Each option is a .TP entry: the line after the macro is the hanging tag, and what follows is its
// indented body. The name and value must therefore stay on one line.
std::string options(const std::vector<help::Option>& list) {
    std::string out;
    for (const auto& o : list) {
        out += ".TP\n";
        if (o.name == "help") out += "\\fB\\-h\\fR, ";
        out += "\\fB\\-\\-" + roff(o.name) + "\\fR";
        if (!o.value.empty()) out += " \\fI" + roff(o.value) + "\\fR";
        out += "\n" + roff(o.text) + "\n";
    }
    return out;
}

// Changes ASCII letters only, so the result does not depend on the locale and bytes of UTF-8
// characters pass through untouched.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Blanks inside [...] made unbreakable, so that an optional group never splits across lines.
std::string unbroken_groups(const std::string& line) {
    // In "[--seed N] FILE" the blank before N is at depth 1 and becomes \x01, while the one after
    // the bracket is at depth 0 and may still break. The result must go through roff(), which
    // alone turns the marker into something printable.
    std::string out;
    int depth = 0;
    for (char c : line) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        out += c == ' ' && depth > 0 ? std::string("\x01") : std::string(1, c);
    }
    return out;
}

// One usage: the command in bold, then its words, as a synopsis block.
std::string synopsis(const std::string& command, const std::vector<std::string>& lines) {
    // The quotes keep a program and its command, two words with a blank between them, as the
    // single argument of .SY.
    std::string out = ".SY \"" + roff(command) + "\"\n";
    for (const auto& l : lines) out += roff(unbroken_groups(l)) + "\n";
    return out + ".YS\n";
}

// Sections are appended in page order. A macro counts only at the start of a line, so every piece
// added here has to end with a newline.
std::string man_page(const help::Program& p) {
    const std::string other = p.name == "vantora" ? "vantora-cli" : "vantora";
    std::string out =
        ".\\\" Made by make_docs from the programs' help table; edit that, not this.\n";
    // The date argument of .TH is left empty, so the page does not carry the day it was made.
    out += ".TH " + roff(upper(p.name)) + " 1 \"\" \"Vantora " + help::version() +
           "\" \"User Commands\"\n";
    out += ".SH NAME\n" + roff(p.name) + " \\- " + roff(p.summary) + "\n.SH SYNOPSIS\n";
    // Each form is passed as a list of one and so gets its own .SY block with the program name
    // repeated, unlike the lines of a command below, which share a block.
    for (const auto& s : p.synopsis) out += synopsis(p.name, {s});
    out += ".SH DESCRIPTION\n" + paragraphs(p.description);
    if (!p.commands.empty()) {
        out += ".SH COMMANDS\n";
        for (const auto& c : p.commands) {
            // The synopsis lines of a command continue one usage: filled under a hanging
            // indent, they wrap at any width without looking like further usages.
            out += ".SS " + roff(c.name) + "\n" + synopsis(p.name + " " + c.name, c.synopsis);
            out +=
                ".PP\n" + roff(c.summary) + "\n" + paragraphs(c.description) + options(c.options);
        }
    }
    out += ".SH OPTIONS\n" + options(p.options);
    out += ".SH \"EXIT STATUS\"\n" + paragraphs(p.exit_status);
    // .EX to .EE switches filling off, so a command keeps its own line breaks, and .RS indents it
    // by 2. The heading is left out when there are no examples.
    if (!p.examples.empty()) {
        out += ".SH EXAMPLES\n";
        for (const auto& e : p.examples)
            out +=
                ".PP\n" + roff(e.text) + "\n.PP\n.RS 2\n.EX\n" + roff(e.command) + "\n.EE\n.RE\n";
    }
    out += ".SH \"SEE ALSO\"\n.BR " + roff(other) + " (1)\n";
    return out;
}

// The joined list lands unescaped inside double quotes in the generated script, where compgen -W
// splits it at blanks. Words must therefore hold no blank, quote or dollar sign.
std::string words(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& w : list) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string option_words(const std::vector<help::Option>& list) {
    std::vector<std::string> names;
    for (const auto& o : list) names.push_back("--" + o.name);
    return words(names);
}

std::string cli_completion(const help::Program& p) {
    std::vector<std::string> commands;
    for (const auto& c : p.commands) commands.push_back(c.name);
    // "help" has to stay last: the completion of the word after "help" offers this list without
    // its final entry.
    commands.push_back("help");
    // One pass over the commands gathers three pieces of the script: case arms that offer values,
    // a pattern of options whose value cannot be guessed, and the option list of each command.
    std::string values, takes_value, per_command;
    for (const auto& c : p.commands) {
        for (const auto& o : c.options) {
            if (o.value.empty()) continue;
            // The key matches $command:$prev in the script, as in "run:--seed", so an option of
            // the same name can offer different values under different commands.
            const std::string key = c.name + ":--" + o.name;
            // Choices win over suggestions; with neither, the list is empty and the key goes to
            // takes_value.
            const auto& offered = o.choices.empty() ? o.suggestions : o.choices;
            if (!offered.empty())
                values += "        " + key + ") COMPREPLY=($(compgen -W \"" + words(offered) +
                          "\" -- \"$cur\")); return ;;\n";
            else
                takes_value += (takes_value.empty() ? "" : "|") + key;
        }
        per_command += "        " + c.name + ") opts=\"" + option_words(c.options) + "\" ;;\n";
    }
    std::string out = "# bash completion for vantora-cli; made by make_docs from its help table.\n";
    out += "_vantora_cli() {\n";
    out += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} opts=\n";
    out += "    COMPREPLY=()\n";
    out += "    if ((COMP_CWORD == 1)); then\n";
    out += "        COMPREPLY=($(compgen -W \"" + words(commands) + " " + option_words(p.options) +
           "\" -- \"$cur\"))\n        return\n    fi\n";
    out += "    local command=${COMP_WORDS[1]}\n";
    out += "    if [[ $command == help ]]; then\n";
    out += "        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W \"" +
           words({commands.begin(), commands.end() - 1}) +
           "\" -- \"$cur\"))\n        return\n    fi\n";
    out += "    case $command:$prev in\n" + values;
    // These options return with COMPREPLY empty, so no file names are offered where a value is
    // due. Without the test, an empty pattern would leave a case arm that bash cannot parse.
    if (!takes_value.empty()) out += "        " + takes_value + ") return ;;\n";
    out += "    esac\n";
    // Options are offered only once the word starts with a dash. For a command without an arm opts
    // stays empty, so nothing is offered.
    out += "    if [[ $cur == -* ]]; then\n        case $command in\n" + per_command +
           "        esac\n";
    out += "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n        return\n    fi\n";
    // Tells bash that the replies are file names, so it quotes them and marks directories. Where
    // compopt does not exist, the error is hidden and completion goes on.
    out += "    compopt -o filenames 2>/dev/null\n";
    out += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n}\n";
    out += "complete -F _vantora_cli vantora-cli\n";
    return out;
}

std::string window_completion(const help::Program& p) {
    std::string out = "# bash completion for vantora; made by make_docs from its help table.\n";
    out += "_vantora() {\n";
    out += "    local cur=${COMP_WORDS[COMP_CWORD]}\n";
    out += "    if [[ $cur == -* ]]; then\n";
    out += "        COMPREPLY=($(compgen -W \"" + option_words(p.options) + "\" -- \"$cur\"))\n";
    out += "        return\n    fi\n";
    out += "    compopt -o filenames 2>/dev/null\n";
    // The pattern after -X begins with '!', so it drops every name that does not end in .xlsx, in
    // either case. That drops directories too, and compgen -d adds them back so that the user can
    // descend into them.
    out +=
        "    COMPREPLY=($(compgen -f -X '!*.[xX][lL][sS][xX]' -- \"$cur\") $(compgen -d -- "
        "\"$cur\"))\n}\n";
    out += "complete -F _vantora vantora\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Any other argument count leaves both strings empty, which fails the test below and prints
    // the usage.
    const std::string kind = argc == 4 ? argv[1] : "";
    const std::string program = argc == 4 ? argv[2] : "";
    if ((kind != "man" && kind != "completion") ||
        (program != "vantora-cli" && program != "vantora")) {
        std::cerr << "usage: make_docs man|completion vantora-cli|vantora OUT\n";
        return 2;
    }
    const help::Program& p = program == "vantora" ? help::window_program() : help::cli_program();
    std::string text;
    if (kind == "man")
        text = man_page(p);
    else
        text = program == "vantora" ? window_completion(p) : cli_completion(p);
    std::ofstream out(argv[3], std::ios::binary);
    out << text;
    // Closing before the test flushes the buffer, so a failure that shows only then, such as a
    // full disk, still gives exit code 1.
    out.close();
    if (!out) {
        std::cerr << "make_docs: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
