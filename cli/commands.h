#pragma once

namespace cli {

// Each subcommand takes the words after its name and returns the exit status:
// 0 success, 1 failure (message on stderr), 2 bad usage.
int cmd_analyze(int argc, char** argv);
int cmd_bootstrap(int argc, char** argv);
int cmd_export(int argc, char** argv);
int cmd_export_all(int argc, char** argv);
int cmd_chart(int argc, char** argv);
int cmd_template(int argc, char** argv);

}  // namespace cli
