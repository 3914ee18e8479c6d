#include <QApplication>

#include "app/app_paths.h"
#include "app/main_window.h"
#include "app/path_text.h"

#ifndef VANTORA_SOURCE_ASSETS
#define VANTORA_SOURCE_ASSETS ""
#endif

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantora");
    QApplication::setDesktopFileName("vantora");

    const auto app_dir = app::text_path(QApplication::applicationDirPath());
    const app::AppPaths paths = app::find_app_paths(app_dir, VANTORA_SOURCE_ASSETS);

    app::MainWindow window(paths);
    window.show();
    return QApplication::exec();
}
