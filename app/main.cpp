// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <iostream>

#include "actions/help_text.h"
#include "app/app_paths.h"
#include "app/launch.h"
#include "app/main_window.h"
#include "app/path_text.h"

#ifndef VANTORA_SOURCE_ASSETS
#define VANTORA_SOURCE_ASSETS ""
#endif

// Starts the desktop program: it answers command-line requests that need no window, finds the
// application's paths, shows the window and loads a workbook named on the command line, then hands
// control to the event loop.
int main(int argc, char** argv) {
    // Answered before the toolkit starts, so that they work without a display.
    if (const auto status = help::answer_window_request(argc, argv, std::cout)) return *status;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantora");
    QApplication::setDesktopFileName("vantora");

    // applicationDirPath() needs the application object made above, so the paths cannot be found
    // earlier.
    const auto app_dir = app::text_path(QApplication::applicationDirPath());
    const app::AppPaths paths = app::find_app_paths(app_dir, VANTORA_SOURCE_ASSETS);

    app::MainWindow window(paths);
    window.show();
    app::open_from_arguments(window, QApplication::arguments());
    return QApplication::exec();
}
