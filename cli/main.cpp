#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"

namespace {

constexpr const char* kUsage =
    "usage: vantora-cli COMMAND [options]\n"
    "  analyze    WORKBOOK [--json]\n"
    "  bootstrap  WORKBOOK [--n-boot N] [--seed S] [--alpha A] [--json] [--progress] [--threads "
    "T]\n"
    "  export     WORKBOOK OUTDIR [--n-boot N --seed S --alpha A]\n"
    "  export-all WORKBOOK OUTDIR [--width W] [--height H] [--threads T]\n"
    "  chart      WORKBOOK OUTDIR [--metric lx|mx|ex] [--multi] [--dpi 300|600]\n"
    "             [--format png|jpg|eps] [--treatment LABEL]... [--width W] [--height H]\n"
    "  template   OUTDIR\n";

struct Command {
    const char* name;
    int (*run)(int, char**);
};

constexpr Command kCommands[] = {
    {"analyze", cli::cmd_analyze}, {"bootstrap", cli::cmd_bootstrap},
    {"export", cli::cmd_export},   {"export-all", cli::cmd_export_all},
    {"chart", cli::cmd_chart},     {"template", cli::cmd_template},
};

int run_command(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        (argc < 2 ? std::cerr : std::cout) << kUsage;
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        try {
            return c.run(argc - 2, argv + 2);
        } catch (const cli::UsageError& e) {
            std::cerr << "vantora-cli " << c.name << ": " << e.message << "\n" << kUsage;
            return 2;
        } catch (const std::exception& e) {
            // Whatever a command did not turn into its own message still ends in one line.
            std::cerr << "vantora-cli " << c.name << ": " << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "vantora-cli: unknown command '" << argv[1] << "'\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    cli::CheckedOutput output;
    return output.finish(run_command(argc, argv));
}
