// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/launch.h"

#include "app/main_window.h"
#include "app/path_text.h"

namespace app {

// Loads the first argument that does not start with a dash and ignores the rest; index 0 is the
// program's name.
void open_from_arguments(MainWindow& window, const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith('-')) continue;
        window.load_excel(text_path(arguments[i]));
        return;
    }
}

}  // namespace app
