#include <iostream>

#include "cli/commands.h"

namespace cli {

int cmd_bootstrap(int, char**) {
    std::cerr << "vantora-cli: this command is not built yet\n";
    return 1;
}

}  // namespace cli
