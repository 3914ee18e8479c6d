// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vantora-cli, the batch front end: each subcommand parses its options, calls actions/ (the
// same functions the window calls) and prints the result or the window's message on stderr.
// It may use actions/ and, for types and texts, the units below; nothing uses it.

namespace cli {

// Each subcommand takes the words after its name and returns the exit status:
// 0 success, 1 failure (message on stderr), 2 bad usage.
int cmd_analyze(int argc, char** argv);
int cmd_bootstrap(int argc, char** argv);
int cmd_export(int argc, char** argv);
int cmd_export_all(int argc, char** argv);
int cmd_chart(int argc, char** argv);
int cmd_template(int argc, char** argv);
int cmd_twosex(int argc, char** argv);
int cmd_check(int argc, char** argv);
int cmd_twosex_export(int argc, char** argv);
int cmd_convert(int argc, char** argv);
int cmd_project(int argc, char** argv);

}  // namespace cli
