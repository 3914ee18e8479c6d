// SPDX-License-Identifier: GPL-3.0-or-later
// The platform choosers of the window, answered through their own dialog as a person does.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <optional>

#include "app/main_window.h"
#include "app/path_text.h"
#include "app/qt_choosers.h"
#include "app/status_line.h"
#include "xlsx_fixture.h"

namespace fs = std::filesystem;

namespace {

// The window on the platform's choosers, and two workbooks of different sizes beside it.
struct WindowOnPlatformChoosers {
    // Members are built in the order they are declared, not in the order written here: the
    // temporary folder, then the paths taken from it, then the window. The workbooks are written
    // last, so the window is built before they exist. The name of the small one is a parameter so
    // that a test can choose its extension, as "small.XLSX" does.
    explicit WindowOnPlatformChoosers(const char* small_name)
        : root(app::text_path(tmp.path())),
          small(root / small_name),
          large(root / "large.xlsx"),
          window(app::AppPaths{root, root / "tpl", root / "icon.png"}) {
        app_test::write_xlsx(small, app_test::good_experiment());
        app_test::write_xlsx(large, app_test::larger_experiment());
        window.show();
    }
    // Declared first because the paths below are derived from it. Destruction runs the other way,
    // so the window is gone before the folder and its files are removed.
    QTemporaryDir tmp;
    fs::path root, small, large;
    app::MainWindow window;
};

}  // namespace

// The dialogs belong to the widget that asked for them, so the tests look for them among its
// children, fill in the name field and accept. They reach inside by the object names
// "fileNameEdit" and "buttonBox", which Qt's own file dialog gives its parts; a native system
// dialog has no such child widgets.
class TestChoosers : public QObject {
    Q_OBJECT
  private slots:
    void folder_chooser_takes_a_folder_not_made_yet();
    void workbook_chooser_takes_the_file_named();
    void window_loads_the_workbook_named_each_time();
    void a_workbook_dropped_on_the_window_is_loaded();
    void records_chooser_takes_the_files_named_each_time();
};

// The actions create their folder, so a typed name of one that does not exist yet is an answer.
void TestChoosers::folder_chooser_takes_a_folder_not_made_yet() {
    QTemporaryDir tmp;
    const fs::path root = app::text_path(tmp.path());
    // One of the three cases names a folder that exists; "new" and "new/inner" must stay absent.
    fs::create_directories(root / "there");
    struct Case {
        QString typed;
        fs::path answer;
    };
    const Case cases[] = {
        {"new", root / "new"}, {"new/inner", root / "new" / "inner"}, {"there", root / "there"}};
    QWidget window;
    app::QtChoosers choosers(&window);
    for (const Case& c : cases) {
        // The outer optional tells whether the callback ran, the inner one whether a folder was
        // chosen. A cancelled dialog would therefore set the outer and leave the inner empty.
        std::optional<std::optional<fs::path>> answer;
        choosers.pick_folder("Choose a folder",
                             [&](const std::optional<fs::path>& folder) { answer = folder; });
        QFileDialog* dialog = nullptr;
        // The title passed to the request identifies the dialog. This works for repeated requests
        // because the dialog is deleted at the end of each round.
        for (auto* d : window.findChildren<QFileDialog*>())
            if (d->windowTitle() == "Choose a folder") dialog = d;
        QVERIFY(dialog);
        // The pointer becomes null if the dialog is destroyed after its answer. The delete at the
        // end of the round then does nothing, and otherwise it removes the dialog before the next
        // search by title.
        const QPointer<QFileDialog> open_dialog(dialog);
        // The typed names are relative, so this folder decides what they mean: "new/inner" has to
        // come back as root/new/inner.
        dialog->setDirectory(tmp.path());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->clear();
        QTest::keyClicks(name, c.typed);
        QAbstractButton* ok = nullptr;
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(buttons);
        // The button is found by its role, since its caption may differ with the dialog's mode and
        // language.
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) ok = b;
        QVERIFY(ok);
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        // A cancel becomes the empty path here, which equals none of the expected folders.
        QCOMPARE(app::path_text(answer->value_or(fs::path())), app::path_text(c.answer));
        QVERIFY(!fs::exists(root / "new"));  // made by the action, not by the chooser
        delete open_dialog.data();
    }
}

// A person opens one workbook after another, naming each in the chooser: pasted or typed into
// its name field and Enter, or picked in its list and Open. Each answer is that file alone,
// whatever was named before.
void TestChoosers::workbook_chooser_takes_the_file_named() {
    QTemporaryDir tmp;
    const fs::path root = app::text_path(tmp.path());
    fs::create_directories(root / "other");
    const fs::path first = root / "first.xlsx", second = root / "other" / "second.xlsx";
    // One character is enough as content: the chooser is used without the main window, so the
    // files need only exist and are never read as workbooks.
    for (const fs::path& file : {first, second}) std::ofstream(file) << "x";
    QWidget window;
    app::QtChoosers choosers(&window);
    // Dialogs of earlier requests may still be children of the window, hidden. The visibility
    // check picks the one that is open now.
    const auto dialog_of = [&]() -> QFileDialog* {
        for (auto* d : window.findChildren<QFileDialog*>())
            if (d->objectName() == "fp_open" && d->isVisible()) return d;
        return nullptr;
    };
    enum class Way { pasted, typed, picked };
    // Neighbouring steps name different files, so an answer left over from the request before
    // would show. The last step pastes again after a file was picked from the list.
    const struct {
        fs::path file;
        Way way;
    } steps[] = {{first, Way::pasted}, {second, Way::pasted}, {first, Way::typed},
                 {second, Way::typed}, {first, Way::picked},  {second, Way::picked},
                 {first, Way::pasted}};
    for (const auto& step : steps) {
        std::optional<app::FilePickResult> answer;
        choosers.pick_workbook([&](const app::FilePickResult& r) { answer = r; });
        QFileDialog* dialog = dialog_of();
        QVERIFY(dialog);
        if (step.way != Way::picked) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            // Over what the field held: pasted as the clipboard inserts it, or typed key by key
            // at a person's pace (the dialog completes names as they come).
            // The field has the keyboard, as it has under a person's hands.
            QApplication::setActiveWindow(dialog);
            name->setFocus();
            name->selectAll();
            if (step.way == Way::pasted)
                name->insert(app::path_text(step.file));
            else
                QTest::keyClicks(name, app::path_text(step.file), Qt::NoModifier, 15);
            // Return in the name field accepts the dialog, so no button is clicked on this path.
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            // The folder is set first because the selection below gets a bare file name. For the
            // second workbook that is "second.xlsx" inside root/other.
            dialog->setDirectory(app::path_text(step.file.parent_path()));
            dialog->selectFile(app::path_text(step.file.filename()));
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            QVERIFY(buttons);
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    QTest::mouseClick(b, Qt::LeftButton);
        }
        QTRY_VERIFY(answer.has_value());
        // A name kept from an earlier request would give a second file or the wrong one; this line
        // catches the first, the next line the second.
        QCOMPARE(answer->files.size(), std::size_t{1});
        QCOMPARE(app::path_text(answer->files.front()), app::path_text(step.file));
    }
}

// The window on the platform's chooser: each load reads the file pasted into it, and the console
// and the status line name that file.
void TestChoosers::window_loads_the_workbook_named_each_time() {
    WindowOnPlatformChoosers w("small.xlsx");
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const fs::path &small = w.small, &large = w.large;
    app::MainWindow& window = w.window;
    auto* console = window.findChild<QPlainTextEdit*>("console");
    auto* status = window.findChild<app::StatusLine*>("status_line");
    // The two workbooks hold 5 and 120 individuals, so the counts prove which file was read and
    // not just which was named. Since the loads alternate, the text of the load before cannot
    // satisfy the wait below.
    const struct {
        fs::path file;
        const char* counts;
    } loads[] = {{small, "Loaded: 5 individuals, "},
                 {large, "Loaded: 120 individuals, "},
                 {small, "Loaded: 5 individuals, "},
                 {large, "Loaded: 120 individuals, "}};
    for (const auto& load : loads) {
        QTest::mouseClick(window.findChild<QPushButton*>("btn_open_excel"), Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        for (auto* d : window.findChildren<QFileDialog*>())
            if (d->objectName() == "fp_open" && d->isVisible()) dialog = d;
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->selectAll();
        name->insert(app::path_text(load.file));
        QTest::keyClick(name, Qt::Key_Return);
        const QString named = "Workbook: " + app::path_text(load.file);
        QTRY_VERIFY(console->toPlainText().contains(named));
        QVERIFY(console->toPlainText().startsWith(load.counts));
        QVERIFY(status->message().contains(named));
    }
}

void TestChoosers::a_workbook_dropped_on_the_window_is_loaded() {
    // The upper-case extension is deliberate: the first drop must be accepted whatever the case of
    // ".xlsx".
    WindowOnPlatformChoosers w("small.XLSX");
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const fs::path &small = w.small, &large = w.large, &root = w.root;
    app::MainWindow& window = w.window;
    auto* console = window.findChild<QPlainTextEdit*>("console");
    const auto url = [](const fs::path& f) { return QUrl::fromLocalFile(app::path_text(f)); };
    // One workbook at a time is taken. Two together are refused although both are workbooks, and
    // so is a text file.
    const struct {
        QList<QUrl> urls;
        bool taken;
        QString console;
    } drops[] = {
        {{url(small)}, true, "Workbook: " + app::path_text(small)},
        {{url(small), url(large)}, false, "Workbook: " + app::path_text(small)},
        {{url(root / "notes.txt")}, false, "Workbook: " + app::path_text(small)},
        {{url(large)}, true, "Workbook: " + app::path_text(large)},
    };
    for (const auto& drop : drops) {
        // The events keep a pointer to this object and do not copy it, so it has to live until
        // both have been handled.
        QMimeData data;
        data.setUrls(drop.urls);
        const QPoint at = window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the window's decision can be read from the event on the
        // next line.
        QApplication::sendEvent(&window, &enter);
        QCOMPARE(enter.isAccepted(), drop.taken);
        // A widget that refuses the drag on entry gets no drop from the platform, so none is sent
        // here.
        if (!drop.taken) continue;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        QVERIFY(console->toPlainText().contains(drop.console));
    }
}

// The records chooser takes several files at once, each request only the files named in it.
void TestChoosers::records_chooser_takes_the_files_named_each_time() {
    QTemporaryDir tmp;
    const fs::path root = app::text_path(tmp.path());
    for (const char* name : {"a.csv", "b.tsv", "c.xlsx"}) std::ofstream(root / name) << "x";
    QWidget window;
    app::QtChoosers choosers(&window);
    // In a dialog for several files, names are given in quotes with spaces between them. The
    // second request names one file, so either name kept from the first would make its answer too
    // long.
    const struct {
        QString typed;
        std::vector<fs::path> files;
    } steps[] = {{"\"a.csv\" \"c.xlsx\"", {root / "a.csv", root / "c.xlsx"}},
                 {"b.tsv", {root / "b.tsv"}}};
    for (const auto& step : steps) {
        std::optional<app::FilePickResult> answer;
        choosers.pick_records([&](const app::FilePickResult& r) { answer = r; });
        QFileDialog* dialog = nullptr;
        for (auto* d : window.findChildren<QFileDialog*>())
            if (d->objectName() == "fp_records" && d->isVisible()) dialog = d;
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(), QStringList({"Records (*.csv *.tsv *.txt *.xlsx)"}));
        dialog->setDirectory(tmp.path());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->selectAll();
        name->insert(step.typed);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        // The order in which the dialog returns the files is not part of the test. The answer is
        // sorted, and the expected lists are written in sorted order.
        std::vector<fs::path> got = answer->files;
        std::sort(got.begin(), got.end());
        // A failed QCOMPARE leaves the function, so past this line both lists have the same length
        // and the index below stays in range.
        QCOMPARE(got.size(), step.files.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            QCOMPARE(app::path_text(got[i]), app::path_text(step.files[i]));
    }
}

// This supplies main with a QApplication and runs the slots. The class with Q_OBJECT is defined in
// a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestChoosers)
#include "test_choosers.moc"
