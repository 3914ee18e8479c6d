// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program looks for its template and icon.
#include <QTemporaryDir>
#include <QTest>

#include "app/app_paths.h"
#include "app/path_text.h"

namespace fs = std::filesystem;

// Checks which assets folder app::find_app_paths picks for three program locations, built one
// after another as real folders under one temporary directory.
class TestAppPaths : public QObject {
    Q_OBJECT
  private slots:
    void assets_beside_installed_portable_or_source_program();
};

void TestAppPaths::assets_beside_installed_portable_or_source_program() {
    QTemporaryDir tmp;
    const fs::path root = app::text_path(tmp.path());
    // Present in all three cases, so the first two also show that assets of the program's own win
    // over this fallback.
    const fs::path source_assets = root / "src" / "assets";
    fs::create_directories(source_assets / "templates");

    struct Case {
        const char* layout;
        fs::path assets_made;  // empty: the program folder has no assets of its own
        fs::path program_dir;
        fs::path expected_assets;
    };
    const Case cases[] = {
        {"installed", root / "usr" / "share" / "vantora" / "assets", root / "usr" / "bin",
         root / "usr" / "share" / "vantora" / "assets"},
        {"portable", root / "portable" / "assets", root / "portable", root / "portable" / "assets"},
        {"build tree", {}, root / "build" / "app", source_assets},
    };
    for (const Case& c : cases) {
        // In the first two cases only the icons folder is made, without an icon file: the template
        // and icon paths are expected although nothing exists there.
        if (!c.assets_made.empty()) fs::create_directories(c.assets_made / "icons");
        fs::create_directories(c.program_dir);
        const app::AppPaths paths = app::find_app_paths(c.program_dir, source_assets);
        QVERIFY2(paths.app_dir == c.program_dir, c.layout);
        QVERIFY2(paths.tpl_dir == c.expected_assets / "templates", c.layout);
        QVERIFY2(paths.icon_path == c.expected_assets / "icons" / "app_icon.png", c.layout);
    }
}

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
