// SPDX-License-Identifier: GPL-3.0-or-later
// The window opened with a workbook on its command line, as a desktop launcher starts it.
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/launch.h"
#include "app/main_window.h"
#include "app/path_text.h"
#include "fake_choosers.h"

using namespace app;
namespace fs = std::filesystem;

class TestLaunch : public QObject {
    Q_OBJECT
  private slots:
    void workbook_on_the_command_line_is_loaded();
    void command_line_without_a_workbook_leaves_the_window_empty();
};

namespace {

struct Window {
    QTemporaryDir tmp;
    std::unique_ptr<MainWindow> window;
    Window() {
        const fs::path root = text_path(tmp.path());
        window = std::make_unique<MainWindow>(AppPaths{root, root, root / "icon.png"},
                                              std::make_unique<app_test::FakeChoosers>());
    }
    QString console() const { return window->findChild<QPlainTextEdit*>("console")->toPlainText(); }
};

const QString kExample = QString(VANTORA_SOURCE_DIR) + "/examples/example_lifetable.xlsx";

}  // namespace

void TestLaunch::workbook_on_the_command_line_is_loaded() {
    Window w;
    // Qt leaves options it does not know in the arguments: they are not taken for the workbook.
    open_from_arguments(*w.window, {"vantora", "--some-option", kExample});
    QVERIFY(w.window->state().df_ind && w.window->state().df_eggs);
    QVERIFY2(w.console().startsWith("Loaded: "), qPrintable(w.console()));
    QVERIFY(w.window->findChild<QTableWidget*>("data_preview")->rowCount() > 0);
}

void TestLaunch::command_line_without_a_workbook_leaves_the_window_empty() {
    Window w;
    open_from_arguments(*w.window, {"vantora"});
    QVERIFY(!w.window->state().df_ind);
    QCOMPARE(w.console(), QString("Ready."));

    // A file that is not there ends in the window's load message, not in a failure.
    open_from_arguments(*w.window, {"vantora", "/nonexistent/missing.xlsx"});
    QVERIFY(!w.window->state().df_ind);
    QVERIFY2(w.console().startsWith("Load error: "), qPrintable(w.console()));
}

QTEST_MAIN(TestLaunch)
#include "test_launch.moc"
