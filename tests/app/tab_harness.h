// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window driven through its real widgets, with choosers answered by the test: the one
// harness of every window test.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "app/path_text.h"
#include "fake_choosers.h"
#include "stats/bootstrap.h"
#include "xlsx_fixture.h"

namespace app_test {

namespace fs = std::filesystem;

// Runs the main window over a temporary folder and drives it through widgets found by object name,
// while the file and folder choosers only queue their requests for the test to answer. A test acts
// through click, type and choose, answers what is queued through `choosers`, and reads the outcome
// from the console, labels and tables. The free functions turn tables into text lists to compare
// and build a bootstrap result with a known p-value.
struct TabHarness {
    // Declared before `window`, so it is destroyed after it: the folder outlives the window that
    // uses it.
    QTemporaryDir tmp;
    // Not owned: the object goes to the window's constructor, so don't use this once `window` is
    // reset.
    FakeChoosers* choosers = nullptr;
    std::unique_ptr<app::MainWindow> window;

    explicit TabHarness(i18n::StringTable strings = i18n::STR) {
        auto fake = std::make_unique<FakeChoosers>();
        choosers = fake.get();
        const fs::path root = app::text_path(tmp.path());
        fs::create_directories(root / "tpl");
        window =
            std::make_unique<app::MainWindow>(app::AppPaths{root, root / "tpl", root / "icon.png"},
                                              std::move(fake), std::move(strings));
        window->show();
        // Stops the whole program, since a QVERIFY here would only return from the constructor and
        // let the test run on.
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("window not shown");
    }

    fs::path dir() const { return app::text_path(tmp.path()); }
    app::AppState& state() const { return window->state(); }

    template <class W = QWidget>
    W* find(const char* name) const {
        W* w = window->findChild<W*>(name);
        // A wrong name and a widget of another type both give null; stopping here names the widget
        // instead of crashing in the caller.
        if (!w) qFatal("no widget named %s", name);
        return w;
    }
    void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    void type(const char* field, const QString& text) {
        auto* edit = find<QLineEdit>(field);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void choose(const char* drop_down, const QString& text) {
        find<QComboBox>(drop_down)->setCurrentText(text);
    }
    QString console() const { return find<QPlainTextEdit>("console")->toPlainText(); }
    QString label(const char* name) const { return find<QLabel>(name)->text(); }
    QTableWidget* table(const char* name) const { return find<QTableWidget>(name); }

    fs::path workbook(const std::string& name, const std::vector<Sheet>& sheets) const {
        const fs::path file = dir() / name;
        write_xlsx(file, sheets);
        return file;
    }
    // Opening asks the chooser once; the test answers with `file`.
    void open(const fs::path& file) {
        // Counted first, so the check below holds with earlier requests still open; the answer
        // goes to the oldest of them, though.
        const std::size_t asked = choosers->workbook_requests.size();
        click("btn_open_excel");
        QCOMPARE(choosers->workbook_requests.size(), asked + 1);
        choosers->answer_workbook({{file}, std::nullopt});
    }
    void open_and_analyse(const std::vector<Sheet>& sheets = good_experiment()) {
        open(workbook("experiment.xlsx", sheets));
        click("btn_run");
    }
    std::vector<QCheckBox*> checks() const {
        const auto boxes = find("tr_checks")->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly);
        return {boxes.begin(), boxes.end()};
    }
};

// Two treatments whose R0 differ with p = 0.06: alike at α 0.05 and 0.01, apart at 0.10.
// With `b_lower` B has the lower mean, so the letters list it first although A comes first in
// treatment order.
inline stats_bootstrap::BootMap borderline_result(bool b_lower = false) {
    stats_bootstrap::BootReplicates a, b;
    for (int i = 0; i < 100; ++i) {
        for (auto* col : {&a.R0, &a.T, &a.rm, &a.lambda, &a.DT}) col->push_back(1.0);
        // By default B is 0 in the first 3 replicates and 2 in the other 97, against A's constant
        // 1: the difference changes sign in 3 of 100, and 2 x 3/100 = 0.06. `b_lower` swaps the
        // two values, so B's mean is 0.06 instead of 1.94.
        b.R0.push_back((i < 3) == b_lower ? 2.0 : 0.0);
        for (auto* col : {&b.T, &b.rm, &b.lambda, &b.DT}) col->push_back(1.0);
    }
    return {{"A", a}, {"B", b}};
}

inline QStringList headers(const QTableWidget* t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
    return out;
}

// Each cell of the row must have an item: `item` gives null for a cell never set.
inline QStringList row_texts(const QTableWidget* t, int row) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->item(row, c)->text();
    return out;
}

inline QStringList column_texts(const QTableWidget* t, int col) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, col)->text();
    return out;
}

// The counts are tested first, so cell (0, 0) is read only in a one-by-one table.
inline bool is_placeholder(const QTableWidget* t) {
    const QString dash = QString::fromUtf8("—");
    return t->columnCount() == 1 && t->rowCount() == 1 && headers(t) == QStringList{dash} &&
           t->item(0, 0)->text() == dash;
}

}  // namespace app_test
