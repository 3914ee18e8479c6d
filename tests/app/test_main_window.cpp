// SPDX-License-Identifier: GPL-3.0-or-later
// The window driven through its real widgets, with choosers answered by the test.
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <fstream>
#include <iterator>

#include "app/charts_tab.h"
#include "app/main_window.h"
#include "app/origin_line.h"
#include "app/path_text.h"
#include "app/status_line.h"
#include "core/number_format.h"
#include "fake_choosers.h"
#include "plots/chart_texts.h"
#include "tab_harness.h"
#include "workbook/xlsx_reader.h"
#include "xlsx_fixture.h"

using namespace app;
using app_test::FakeChoosers;
using app_test::Sheet;
namespace fs = std::filesystem;

namespace {

// The console text of a fresh window. Several tests compare against it after an action to show
// that the action logged nothing.
const QString kReady = "Ready.";

// Binary mode keeps line ends and null bytes as they are, so two files can be compared exactly. A
// file that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Harness = app_test::TabHarness;
using app_test::borderline_result;
using app_test::headers;
using app_test::row_texts;

// Works on its own copy, so the caller's sheets stay whole. The column goes from the header row
// and the data rows alike, and each row must be long enough to have it. To drop several columns,
// take the highest index first, as each removal shifts those to its right.
std::vector<Sheet> without_column(std::vector<Sheet> sheets, std::size_t sheet, std::size_t col) {
    for (auto& row : sheets[sheet].rows) row.erase(row.begin() + static_cast<long>(col));
    return sheets;
}

}  // namespace

// Each test builds its own harness, so no window state passes from one to the next. A click on a
// button that needs a file or folder leaves a request with the fake choosers, and the action goes
// on when the test answers it. Whatever a test does between the click and the answer therefore
// happens while the chooser is open. Most outcomes are read from the console text, the tables or
// the window's state.
class TestMainWindow : public QObject {
    Q_OBJECT
  private slots:
    void start_state();
    void text_table_lookups();
    void only_the_frame_texts_come_from_the_table();
    void numbers_ignore_the_users_locale();
    void load_good_workbook();
    void load_failures_leave_state_as_far_as_the_load_got();
    void open_chooser_cancelled_or_path_only();
    void run_analysis_before_and_after_loading();
    void analysis_reticks_every_treatment();
    void failing_analysis_keeps_previous_results();
    void results_export_needs_an_analysis();
    void results_export_cancelled_twice_and_unwritable();
    void results_export_reads_alpha_at_the_answer();
    void template_copy_and_cancel();
    void instructions_dialog_and_its_fallback();
    void citation_twice();
    void theme_switch();
    void keyboard_shortcuts();
    void status_bar_shows_the_latest_message();
    void numbers_are_aligned_right();
    void every_view_names_its_workbook_and_says_when_another_is_loaded();
    void records_files_load_together_and_save_as_a_workbook();
};

void TestMainWindow::start_state() {
    Harness h;
    MainWindow& w = *h.window;
    QCOMPARE(w.windowTitle(), QString("Vantora"));
    QCOMPARE(w.size(), QSize(1200, 700));
    auto* tabs = h.find<QTabWidget>("tabs");
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i) names << tabs->tabText(i);
    QCOMPARE(names, QStringList({"Data", "Results", "Charts", "Console", "Statistics", "Two-sex",
                                 "Projection"}));
    // Counted from zero, this is Charts, not the first tab.
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(h.console(), kReady);
    QCOMPARE(headers(h.table("results_table")),
             QStringList({"Treatment", "R0", "T", "rm", "lambda", "DT", "e0", "mean_lifespan",
                          "n_individuals"}));
    QCOMPARE(h.table("results_table")->rowCount(), 0);
    // Relabelling touches a table of any other width not at all.
    h.table("results_table")->setColumnCount(3);
    // These labels would be lost if the relabelling below ignored the column count: the table now
    // has three columns where the results have nine.
    h.table("results_table")->setHorizontalHeaderLabels({"x", "y", "z"});
    w.update_results_headers();
    QCOMPARE(headers(h.table("results_table")), QStringList({"x", "y", "z"}));
    QCOMPARE(headers(h.table("data_preview")), QStringList({"col"}));
    QCOMPARE(h.table("data_preview")->rowCount(), 0);
    QCOMPARE(h.find("sidebar")->width(), 300);
    QVERIFY(h.checks().empty());
    QVERIFY(!h.find<QAbstractButton>("theme_sw")->isChecked());
    QCOMPARE(h.find<QComboBox>("cite_style")->currentText(), QString("APA"));
    QCOMPARE(h.find<QComboBox>("cite_style")->width(), 120);

    // Nothing is loaded or computed yet, so the optional parts of the state are unset rather than
    // empty tables.
    const AppState& s = w.state();
    QVERIFY(!s.df_ind && !s.df_eggs && !s.summary_df && !s.boot_result);
    QVERIFY(s.series_map.empty());
    QVERIFY(!s.cancel_boot);

    // A screen reader announces these widgets by their accessible name, so an empty one would
    // leave them unnamed. The name is passed as the failure message to show which widget it was.
    for (const char* name : {"console", "data_preview", "results_table", "pairs_table",
                             "letters_table", "means_se_table", "prog_bar", "chart_img"})
        QVERIFY2(!h.find(name)->accessibleName().isEmpty(), name);
    QCOMPARE(h.find("means_se_table")->accessibleName(), QString::fromUtf8("Means ± SE"));
    // A labelled control is named by its caption, which is also its buddy.
    QCOMPARE(h.find("metric_dd")->accessibleName(), QString("Metric"));
    QCOMPARE(h.find("alpha_dd")->accessibleName(), QString::fromUtf8("α (significance)"));
}

void TestMainWindow::text_table_lookups() {
    // The size is pinned, so adding or removing a text means changing this number too.
    QCOMPARE(i18n::STR.at("en").size(), 59u);
    QCOMPARE(i18n::L("btn_run"), std::string("Run analysis"));
    // A missing key comes back as itself unless the caller gives a fallback, so a lookup does not
    // fail.
    QCOMPARE(i18n::L("no_such_key"), std::string("no_such_key"));
    QCOMPARE(i18n::L("no_such_key", "fallback"), std::string("fallback"));

    // This table has no "en" entry. The window must still come up with its usual title and console
    // text, and must not borrow the "pt" one.
    Harness h(i18n::StringTable{{"pt", {{"app_title", "Outro"}}}});
    QCOMPARE(h.window->windowTitle(), QString("Vantora"));
    QCOMPARE(h.window->L("theme", "Theme"), QString("Theme"));
    QCOMPARE(h.console(), kReady);
}

void TestMainWindow::only_the_frame_texts_come_from_the_table() {
    auto strings = i18n::STR;
    // Each text becomes its own key with a mark in front, so a widget showing "X:" took its text
    // from the table and one without it did not. The table is a copy, so the other tests still see
    // the real texts.
    for (auto& [key, text] : strings["en"]) text = "X:" + key;
    Harness h(strings);
    QCOMPARE(h.window->windowTitle(), QString("X:app_title"));
    QCOMPARE(h.find<QAbstractButton>("btn_tpl_en")->text(), QString("X:btn_tpl_en"));
    QCOMPARE(h.console(), QString("X:console_ready"));

    // Every other control carries its own text, whatever the table holds.
    const auto caption_of = [&](const char* name) {
        // A caption is found through its buddy, the control it belongs to. If there is none, the
        // placeholder below is returned and appears in the failed comparison.
        for (auto* caption : h.window->findChildren<QLabel*>())
            if (caption->buddy() == h.find(name)) return caption->text();
        return QString("<no caption>");
    };
    QCOMPARE(caption_of("metric_dd"), QString("Metric"));
    QCOMPARE(caption_of("height_in"), QString("Height (in)"));
    QCOMPARE(caption_of("boot_iters"), QString("Iterations (n-boot)"));
    QCOMPARE(caption_of("alpha_dd"), QString::fromUtf8("α (significance)"));
    QCOMPARE(caption_of("means_se_table"),
             QString::fromUtf8("Means ± SE per parameter (bootstrap)"));
    QCOMPARE(caption_of("boot_note"), QString("This bootstrap run info"));
    const std::pair<const char*, const char*> buttons[] = {
        {"btn_open_excel", "Open filled workbook..."},
        {"btn_preview", "Preview chart"},
        {"btn_export_all", "Export EVERYTHING (figures + PDF + ZIP)..."},
        {"run_boot_btn", "Run bootstrap"},
        {"cancel_btn", "Cancel"},
        {"btn_update_view", "Update view"},
    };
    for (const auto& [name, text] : buttons)
        QCOMPARE(h.find<QAbstractButton>(name)->text(), QString(text));
    QCOMPARE(h.find<QLabel>("prog_label")->text(), QString("Progress"));
    // The chart list has its own source of labels, which the changed table must not affect.
    QCOMPARE(h.window->findChild<ChartsTab*>()->chart_labels(), plot_utils::window_chart_labels());
}

// The toolkit hands the user's locale to the C library; a decimal comma must reach neither
// the Results tab nor the number cells of results.xlsx.
void TestMainWindow::numbers_ignore_the_users_locale() {
    // setlocale returns null for a locale that is not installed, so the loop stops at the first
    // one the machine has. C.UTF-8 comes last, after the locales that write a decimal comma.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "pt_BR.UTF-8", "C.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) break;
    Harness h;
    // With a null pointer, setlocale reports the current locale and changes nothing. By the time
    // the harness stands, the number locale must be back to "C".
    QCOMPARE(std::string(std::setlocale(LC_NUMERIC, nullptr)), std::string("C"));
    h.open_and_analyse();
    for (int r = 0; r < h.table("results_table")->rowCount(); ++r)
        for (const QString& cell : row_texts(h.table("results_table"), r))
            QVERIFY2(!cell.contains(','), qPrintable(cell));
    h.click("btn_export");
    h.choosers->answer_folder(h.dir());
    const auto summary = workbook::XlsxReader(h.dir() / "results.xlsx").read_sheet("summary");
    // The reader returns a cell as one of several types. Finding a double here means the cell was
    // written as a number, not as text that looks like one.
    QVERIFY(std::holds_alternative<double>(summary.rows.at(0).at(1)));
}

void TestMainWindow::load_good_workbook() {
    Harness h;
    const fs::path good = h.workbook("good.xlsx", app_test::good_experiment());
    h.open(good);
    // The message has three parts: the counts, the full path and the result of the data check.
    QCOMPARE(h.console(), "Loaded: 5 individuals, 5 eggs.\nWorkbook: " + app::path_text(good) +
                              "\nData check: no findings.");
    const auto* preview = h.table("data_preview");
    QCOMPARE(headers(preview),
             QStringList({"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"}));
    QCOMPARE(preview->rowCount(), 5);
    // Whole numbers appear without a decimal part, as "11" and not "11.0".
    QCOMPARE(row_texts(preview, 1), QStringList({"A", "2", "M", "11", "4"}));
    QVERIFY(h.window->state().df_ind && h.window->state().df_eggs);
    QCOMPARE(h.window->state().df_eggs->rows.size(), 5u);

    std::vector<Sheet> many = app_test::good_experiment();
    // Twenty rows join the five of the good workbook. The console must count all 25, while the
    // preview stops at 10 rows.
    for (int i = 0; i < 20; ++i)
        many[0].rows.push_back({std::string("C"), 100.0 + i, std::string("F"), 5.0, 5.0});
    const fs::path many_file = h.workbook("many.xlsx", many);
    h.open(many_file);
    QCOMPARE(h.table("data_preview")->rowCount(), 10);
    QCOMPARE(h.console(), "Loaded: 25 individuals, 5 eggs.\nWorkbook: " +
                              app::path_text(many_file) + "\nData check: no findings.");
}

void TestMainWindow::load_failures_leave_state_as_far_as_the_load_got() {
    using lifetable_core::Table;
    // The last two flags say which tables of the state the failed load had already replaced. The
    // individuals are stored before their headers are checked, and the eggs come after that check.
    // A missing individuals column therefore changes the first table alone, and a missing eggs
    // column changes both.
    struct Case {
        const char* what;
        std::vector<Sheet> sheets;  // empty: a file that is no workbook
        QString message;            // the whole console text, or its start when `prefix_only`
        bool prefix_only;
        bool ind_changed;
        bool eggs_changed;
    };
    const auto good = app_test::good_experiment();
    auto renamed = good;
    renamed[0].name = "Individuals";
    renamed[1].name = "Eggs";
    auto bigger = good;
    // The extra individual makes this sheet differ from the good one even when all its columns are
    // kept. Without it, the case with bad eggs headers could not show that the individuals were
    // replaced.
    bigger[0].rows.push_back({std::string("B"), 6.0, std::string("F"), 9.0, 8.0});
    // In the eggs case column 3 is removed before column 1; the other way round, index 3 would no
    // longer point at the same column.
    const Case cases[] = {
        {"not a workbook", {}, "Load error: ", true, false, false},
        {"sheet names", renamed, "Load error: Sheets must be 'individuals' and 'eggs'.", false,
         false, false},
        {"individuals headers", without_column(bigger, 0, 2),
         "Load error: Individuals sheet is missing required columns: ['Sex']", false, true, false},
        {"eggs headers", without_column(without_column(bigger, 1, 3), 1, 1),
         "Load error: Eggs sheet is missing required columns: ['FemaleID', 'Eggs']", false, true,
         true},
    };
    for (const Case& c : cases) {
        Harness h;
        h.open(h.workbook("good.xlsx", good));
        // Copies, not references: a reference would follow the state and compare it with itself
        // after the second load.
        const Table ind_before = *h.window->state().df_ind;
        const Table eggs_before = *h.window->state().df_eggs;

        // A case without sheets gets a plain text file under the same .xlsx name, so the failure
        // comes from the content and not from the extension.
        fs::path bad = h.dir() / "bad.xlsx";
        if (c.sheets.empty())
            std::ofstream(bad) << "this is not a zip archive";
        else
            bad = h.workbook("bad.xlsx", c.sheets);
        h.open(bad);

        if (c.prefix_only) {
            // The detail after the prefix is not fixed, but there must be some: a message made of
            // the prefix alone fails.
            QVERIFY2(h.console().startsWith(c.message) && h.console().size() > c.message.size(),
                     c.what);
        } else {
            QCOMPARE(h.console(), c.message);
        }
        const AppState& s = h.window->state();
        QVERIFY2((*s.df_ind != ind_before) == c.ind_changed, c.what);
        QVERIFY2((*s.df_eggs != eggs_before) == c.eggs_changed, c.what);
        QVERIFY2(h.table("data_preview")->rowCount() == 5, c.what);  // still the good workbook
        // The line above the preview does not pass it off as the file just named.
        QCOMPARE(h.label("data_summary"), QString("bad.xlsx: not loaded; the console says why."));
    }

    // The sheet left as read keeps its own headers.
    Harness h;
    // With no good load before it, the failure shows what the load itself leaves behind:
    // individuals with four columns, no eggs, and the preview still at its starting header.
    h.open(h.workbook("bad.xlsx", without_column(good, 0, 2)));
    QCOMPARE(h.window->state().df_ind->columns,
             (std::vector<std::string>{"Treatment", "ID", "ImmatureDays", "AdultDays"}));
    QVERIFY(!h.window->state().df_eggs);
    QCOMPARE(headers(h.table("data_preview")), QStringList({"col"}));
}

void TestMainWindow::open_chooser_cancelled_or_path_only() {
    Harness h;
    h.click("btn_open_excel");
    // An answer with neither files nor a path is a cancel.
    h.choosers->answer_workbook({});
    QCOMPARE(h.console(), QString("Open file cancelled."));
    QVERIFY(!h.window->state().df_ind);

    const fs::path file = h.workbook("good.xlsx", app_test::good_experiment());
    h.click("btn_open_excel");
    // Here the list of files is empty and just the single path is set. The window has to load that
    // path and not take the empty list for a cancel.
    h.choosers->answer_workbook({{}, file});
    QCOMPARE(h.console(), "Loaded: 5 individuals, 5 eggs.\nWorkbook: " + app::path_text(file) +
                              "\nData check: no findings.");
}

void TestMainWindow::run_analysis_before_and_after_loading() {
    Harness h;
    // An empty bootstrap result is planted so that the test can see it go. A run drops the old
    // bootstrap even when there is no data to analyse.
    h.window->state().boot_result = stats_bootstrap::BootMap{};
    h.click("btn_run");
    QCOMPARE(h.console(), QString("No data loaded."));
    QCOMPARE(h.table("results_table")->rowCount(), 0);
    QVERIFY(!h.window->state().boot_result);

    h.open_and_analyse();
    QCOMPARE(h.console(), QString("Done."));
    const auto* results = h.table("results_table");
    QCOMPARE(results->rowCount(), 2);
    QCOMPARE(headers(results).front(), QString("Treatment"));
    // The cells follow the headers checked in the start state: column 0 is the treatment, 1 is R0,
    // 7 the mean lifespan and 8 the number of individuals. Treatment A has 3 of the 5.
    const QStringList a = row_texts(results, 0);
    QCOMPARE(a.front(), QString("A"));
    QCOMPARE(a.back(), QString("3"));
    const auto& row = h.window->state().summary_df->front();
    // The expected text is made from the value in the state with the shared formatter, so the test
    // holds no computed numbers of its own.
    QCOMPARE(a[1], QString::fromStdString(lifetable_core::format_g6(row.R0)));
    QCOMPARE(a[7], QString::fromStdString(lifetable_core::format_g6(row.vida_media)));
    QCOMPARE(h.window->state().series_map.size(), 2u);
}

void TestMainWindow::analysis_reticks_every_treatment() {
    Harness h;
    h.open_and_analyse();
    QCoreApplication::processEvents();  // lays the new boxes out before they are clicked
    auto boxes = h.checks();
    QCOMPARE(boxes.size(), 2u);
    QCOMPARE(boxes[0]->text(), QString("A"));
    QVERIFY(boxes[0]->isChecked() && boxes[1]->isChecked());
    QCOMPARE(h.window->selected_treatments(), (std::vector<std::string>{"A", "B"}));

    // The click goes 8 pixels from the left edge at half height, on the box itself. The middle of
    // a wide check box can lie beyond its text, where a click does nothing.
    QTest::mouseClick(boxes[0], Qt::LeftButton, {}, QPoint(8, boxes[0]->height() / 2));
    QCOMPARE(h.window->selected_treatments(), (std::vector<std::string>{"B"}));
    h.click("btn_run");
    // The boxes are fetched again because a run may build new ones, and the old pointers must not
    // be used after it.
    boxes = h.checks();
    QCOMPARE(boxes.size(), 2u);
    QVERIFY(boxes[0]->isChecked() && boxes[1]->isChecked());
}

void TestMainWindow::failing_analysis_keeps_previous_results() {
    Harness h;
    h.open_and_analyse();
    auto empty = app_test::good_experiment();
    // Just the header row is left, so the sheet is valid and loads with 0 individuals. The failure
    // then comes from the analysis and not from the load.
    empty[0].rows.resize(1);
    h.open(h.workbook("empty.xlsx", empty));
    QCOMPARE(h.console().section('\n', 0, 0), QString("Loaded: 0 individuals, 5 eggs."));

    h.window->state().boot_result = stats_bootstrap::BootMap{};
    h.click("btn_run");
    // The prefix is 16 characters long, so a longer text means that a reason follows it.
    QVERIFY2(h.console().startsWith("Analysis error: ") && h.console().size() > 16,
             qPrintable(h.console()));
    // The table, the check boxes and the summary still show the two treatments of the earlier run.
    // The planted bootstrap result is dropped all the same.
    QCOMPARE(h.table("results_table")->rowCount(), 2);
    QCOMPARE(h.checks().size(), 2u);
    QCOMPARE(h.window->state().summary_df->size(), 2u);
    QVERIFY(!h.window->state().boot_result);
}

void TestMainWindow::results_export_needs_an_analysis() {
    Harness h;
    h.open(h.workbook("good.xlsx", app_test::good_experiment()));
    h.click("btn_export");
    QCOMPARE(h.console(), QString("No data loaded."));
    // The refusal comes before the chooser opens, so the user is not asked for a folder that would
    // not be used.
    QVERIFY(h.choosers->folder_requests.empty());
}

void TestMainWindow::results_export_cancelled_twice_and_unwritable() {
    Harness h;
    h.open_and_analyse();
    h.click("btn_export");
    QCOMPARE(h.choosers->folder_requests.size(), 1u);
    QCOMPARE(h.choosers->folder_requests[0].title,
             QString("Choose a folder to save 'results.xlsx'"));
    // No value and an empty path both count as a cancel. The console keeps the "Done." of the
    // analysis, with no message about the export.
    h.choosers->answer_folder(std::nullopt);
    QCOMPARE(h.console(), QString("Done."));
    h.click("btn_export");
    h.choosers->answer_folder(fs::path{});
    QCOMPARE(h.console(), QString("Done."));

    const fs::path out = h.dir() / "out" / "nested";
    const fs::path file = out / "results.xlsx";
    // The first round has to create both folder levels, the second to replace the file already
    // there. Both report the same success.
    for (int i = 0; i < 2; ++i) {
        h.click("btn_export");
        h.choosers->answer_folder(out);
        QCOMPARE(h.console(), "Exported. (" + path_text(file) + ")");
    }
    // A single entry means that the second export made no copy under another name and left no
    // temporary file behind.
    QCOMPARE(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    workbook::XlsxReader reader(file);
    // The summary comes first, then one series sheet for each treatment.
    QCOMPARE(reader.sheet_names(), (std::vector<std::string>{"summary", "series_A", "series_B"}));

    // A "folder" that is a file cannot be created: the failure is shown, never a success.
    const fs::path blocker = h.dir() / "blocker";
    std::ofstream(blocker) << "x";
    h.click("btn_export");
    h.choosers->answer_folder(blocker);
    QVERIFY2(h.console().startsWith("Export error: ") && h.console().size() > 14,
             qPrintable(h.console()));
}

void TestMainWindow::results_export_reads_alpha_at_the_answer() {
    Harness h;
    h.open_and_analyse();
    // A bootstrap result made for the tests is put into the state, so the export has letters to
    // write without running a bootstrap.
    h.window->state().boot_result = borderline_result();
    h.click("btn_export");
    // Alpha changes between the click and the answer, while the chooser is open. The letters in
    // the file must follow 0.10, the value at the time of the answer.
    h.find<QComboBox>("alpha_dd")->setCurrentText("0.10");
    h.choosers->answer_folder(h.dir());

    workbook::XlsxReader reader(h.dir() / "results.xlsx");
    const auto means = reader.read_sheet("means_se");
    const auto col = means.column_index("R0_letter");
    QVERIFY(col.has_value());
    QCOMPARE(means.rows.size(), 2u);
    // Different letters mark the two treatments as significantly different, which is the outcome
    // expected at 0.10.
    QCOMPARE(lifetable_core::cell_text(means.rows[0][*col]), std::string("a"));
    QCOMPARE(lifetable_core::cell_text(means.rows[1][*col]), std::string("b"));
    QCOMPARE(reader.sheet_names().back(), std::string("formatted_table"));
}

void TestMainWindow::template_copy_and_cancel() {
    Harness h;
    // The length is given because the text holds a null byte, where a string built from the
    // pointer alone would end. The 22 counts the 21 characters and the closing null. The odd bytes
    // show whether the copy changes anything.
    const std::string bytes = std::string("PK\x03\x04 template bytes\0\x01", 22);
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the button is clicked.
    std::ofstream(h.dir() / "tpl" / "lifetable_template.xlsx", std::ios::binary) << bytes;

    h.click("btn_tpl_en");
    QCOMPARE(h.choosers->folder_requests.size(), 1u);
    QCOMPARE(h.choosers->folder_requests[0].title, QString("Choose a folder to save the template"));
    h.choosers->answer_folder(std::nullopt);
    QCOMPARE(h.console(), kReady);
    h.click("btn_tpl_en");
    h.choosers->answer_folder(fs::path{});
    QCOMPARE(h.console(), kReady);

    // Neither level of this folder exists yet, so the copy has to create both.
    const fs::path dest = h.dir() / "new" / "folder";
    h.click("btn_tpl_en");
    h.choosers->answer_folder(dest);
    QCOMPARE(h.console(), "Template saved at: " + path_text(dest / "lifetable_template.xlsx"));
    QCOMPARE(read_bytes(dest / "lifetable_template.xlsx"), bytes);

    // With the source gone the copy must fail with a message and leave no empty or partial file at
    // the destination.
    fs::remove(h.dir() / "tpl" / "lifetable_template.xlsx");
    const fs::path other = h.dir() / "other";
    h.click("btn_tpl_en");
    h.choosers->answer_folder(other);
    QVERIFY(h.console().startsWith("Export error: "));
    QVERIFY(!fs::exists(other / "lifetable_template.xlsx"));
}

void TestMainWindow::instructions_dialog_and_its_fallback() {
    // QVERIFY returns without a value, so it cannot be used in a lambda that returns text. Each
    // failure is returned as a marker in angle brackets instead, and the caller's comparison then
    // prints it.
    const auto dialog_text = [](Harness& h) {
        h.click("btn_show_instr");
        auto* dialog = h.window->findChild<QDialog*>("instructions_dialog");
        if (!dialog) return QString("<no dialog>");
        const QString text = dialog->findChild<QLabel*>("instr_text")->text();
        if (dialog->windowTitle() != "Instructions" || !dialog->isModal() || !dialog->isVisible())
            return QString("<wrong dialog>");
        const auto buttons = dialog->findChildren<QPushButton*>();
        if (buttons.size() != 1 || buttons[0]->text() != "OK") return QString("<wrong buttons>");
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        // An object passed to deleteLater goes away when its deferred delete event is handled.
        // Sending those events now lets the next line check that the closed dialog is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (h.window->findChild<QDialog*>("instructions_dialog")) return QString("<still open>");
        return text;
    };

    Harness full;
    const QString eight = dialog_text(full);
    QCOMPARE(eight.split('\n').size(), 8);
    QVERIFY(eight.startsWith("1) Click 'Download template'."));
    QCOMPARE(dialog_text(full), eight);  // a new dialog on every click

    auto strings = i18n::STR;
    // Without its key in the table the dialog must still open, with the short text built into the
    // window.
    strings["en"].erase("instr_text");
    Harness fallback(strings);
    QCOMPARE(dialog_text(fallback),
             QString("Fill the spreadsheet (sheets: 'individuals' and 'eggs') and load it via "
                     "'Open filled workbook...'"));
}

void TestMainWindow::citation_twice() {
    Harness h;
    // The year is that of the current date, so it is computed here and not written out.
    const QString expected = "Vantora developers (" + QString::number(QDate::currentDate().year()) +
                             "). Vantora [Computer software]. DOI: not yet assigned";
    for (int i = 0; i < 2; ++i) {
        // Cleared in each round, so the second click has to fill the clipboard again and cannot
        // pass on what the first one left.
        QGuiApplication::clipboard()->clear();
        h.click("btn_cite");
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(h.console(), kReady);
    }
}

void TestMainWindow::theme_switch() {
    Harness h;
    // Lightness runs from 0 to 255. The light theme must lie above 128 and the dark one below 100,
    // which leaves a gap so that a middling grey passes as neither.
    const auto window_lightness = [&] {
        return h.window->palette().color(QPalette::Window).lightness();
    };
    QVERIFY(window_lightness() > 128);
    h.click("theme_sw");
    QCoreApplication::processEvents();  // the new palette reaches the widgets by events
    QVERIFY(h.find<QAbstractButton>("theme_sw")->isChecked());
    QVERIFY(window_lightness() < 100);
    h.click("theme_sw");
    QCoreApplication::processEvents();
    QVERIFY(window_lightness() > 128);
    QCOMPARE(h.console(), kReady);
}

void TestMainWindow::keyboard_shortcuts() {
    Harness h;
    h.window->activateWindow();
    // Shortcuts work in the active window, so the keys are held back until the window has become
    // active.
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    QTest::keyClick(h.window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(h.choosers->workbook_requests.size(), 1u);
    // Ctrl+Q closes the window, so it has to come last.
    QTest::keyClick(h.window.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!h.window->isVisible());
}

// The console is one tab of five; its latest message is also seen from the others.
void TestMainWindow::status_bar_shows_the_latest_message() {
    Harness h;
    auto* line = h.find<app::StatusLine>("status_line");
    QCOMPARE(line->message(), kReady);
    // Index 4 is Statistics, so the console is not in front when the message arrives.
    h.find<QTabWidget>("tabs")->setCurrentIndex(4);
    h.click("btn_run");
    QCOMPARE(h.console(), QString("No data loaded."));
    QCOMPARE(line->message(), QString("No data loaded."));
    QVERIFY(line->isVisible());
    // The status line has room for one line, so the line break becomes a space there.
    h.window->log("first line\nsecond line");
    QCOMPARE(line->message(), QString("first line second line"));
    // A screen reader meets the message as the status bar's name.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(line);
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QCOMPARE(status->text(QAccessible::Name), QString("first line second line"));
    // The console shows the latest message; those before it stay listed under it.
    h.window->log("Done.");
    QCOMPARE(h.console(), QString("Done."));
    const QStringList history =
        h.find<QPlainTextEdit>("console_history")->toPlainText().split('\n');
    // "Done." is the latest message and not yet in the history. The four lines are "Ready.", "No
    // data loaded." and the two lines of the third message, which are listed separately.
    QCOMPARE(history.size(), 4);
    for (const auto& [line_no, text] :
         {std::pair{0, "Ready."}, {1, "No data loaded."}, {2, "first line"}, {3, "second line"}})
        QVERIFY2(history[line_no].endsWith(text), qPrintable(history[line_no]));
    // A history line starts with the time as hh:mm:ss and two spaces. The loop above compares just
    // the endings for that reason.
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  Ready\\.$").match(history[0]).hasMatch());
    // A long message never widens the window.
    h.window->log(QString(2000, 'x'));
    QCOMPARE(h.window->size(), QSize(1200, 700));
}

void TestMainWindow::numbers_are_aligned_right() {
    Harness h;
    h.open_and_analyse();
    const auto right = [](QTableWidget* t, int col) {
        // The alignment is a set of flags that also holds the vertical part, so the bit is tested
        // and not the whole value. The cell must exist, which is why the data is loaded and
        // analysed first.
        return (t->item(0, col)->textAlignment() & Qt::AlignRight) != 0;
    };
    QTableWidget* data = h.table("data_preview");
    const QStringList cols = headers(data);
    QVERIFY(!right(data, static_cast<int>(cols.indexOf("Treatment"))));
    QVERIFY(!right(data, static_cast<int>(cols.indexOf("Sex"))));
    QVERIFY(right(data, static_cast<int>(cols.indexOf("AdultDays"))));
    QTableWidget* results = h.table("results_table");
    QVERIFY(!right(results, 0));
    // Column 0 holds the treatment name; the columns after it are numbers.
    for (int c = 1; c < results->columnCount(); ++c) QVERIFY(right(results, c));
}

// Results, Charts, Statistics and Two-sex each say which workbook and run they show. After
// another load the earlier views stay (that is by design) but say so, and the two-sex results
// of the earlier workbook are neither copied nor exported as if they were the new one's.
void TestMainWindow::every_view_names_its_workbook_and_says_when_another_is_loaded() {
    Harness h;
    const fs::path first = h.workbook("first.xlsx", app_test::good_experiment());
    h.open(first);
    h.click("btn_run");
    // Twenty iterations keep the run short. The number also appears in the origin line of the
    // Statistics tab, as n_boot=20.
    h.type("boot_iters", "20");
    h.click("run_boot_btn");
    // The click returns before the bootstrap is finished. The wait keeps handling events until the
    // closing message appears, for up to 60 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), QString("Bootstrap done."), 60000);
    h.type("ts_boot_iters", "20");
    h.type("ts_seed_tf", "4");
    h.click("ts_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), QString("Two-sex analysis done."), 60000);

    // The start of each line is fixed and the time of the run follows it. The checks below
    // therefore compare the beginning and the end and leave the time out.
    const struct {
        const char* line;
        const char* says;
    } views[] = {
        {"results_origin", "Results: the analysis run at "},
        {"charts_origin", "Charts: the analysis run at "},
        {"stats_origin", "Statistics: the bootstrap of n_boot=20, seed=2024 run at "},
        {"ts_origin", "Two-sex tables: the two-sex run started at "},
    };
    for (const auto& view : views) {
        QVERIFY2(h.label(view.line).startsWith(view.says), qPrintable(h.label(view.line)));
        QVERIFY(h.label(view.line).endsWith(" on first.xlsx."));
        QVERIFY(!h.find<app::OriginLine>(view.line)->stale());
    }

    // Another workbook: every view says whose results it shows, none of them is passed off.
    const fs::path second = h.workbook("second.xlsx", app_test::good_experiment());
    h.open(second);
    for (const auto& view : views) {
        const QString text = h.label(view.line);
        QVERIFY2(text.startsWith(QString::fromUtf8("⚠ Earlier workbook. ") + view.says),
                 qPrintable(text));
        QVERIFY(text.contains(" on first.xlsx, not on second.xlsx loaded since."));
        QVERIFY(h.find<app::OriginLine>(view.line)->stale());
    }
    const QString refused =
        "the two-sex results are of first.xlsx, loaded before second.xlsx. "
        "Run the two-sex analysis again for the workbook loaded now.";
    // A known text is put on the clipboard first, so a refused copy can be seen to have left it
    // alone.
    QGuiApplication::clipboard()->setText("before");
    h.click("ts_copy_btn");
    QCOMPARE(h.console(), "Not copied: " + refused);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
    h.click("ts_export_btn");
    QCOMPARE(h.console(), "Not exported: " + refused);
    // The export is refused before any folder is asked for.
    QVERIFY(h.choosers->folder_requests.empty());

    // The same file loaded again is a new load as well.
    h.click("ts_run_btn");
    // The console still holds the "Not exported" message at this point, so the wait cannot end on
    // the text of the first two-sex run.
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), QString("Two-sex analysis done."), 60000);
    QVERIFY(h.label("ts_origin").endsWith(" on second.xlsx."));
    h.click("ts_export_btn");
    QCOMPARE(h.choosers->folder_requests.size(), 1u);
    // The export was allowed when its button was clicked, and the chooser is still open. Loading
    // the same path again makes those results belong to an earlier load.
    h.open(second);
    QVERIFY(h.label("ts_origin")
                .endsWith(" on an earlier load of second.xlsx. Run it again for the workbook as "
                          "loaded now."));
    // A load while the folder chooser was open: the answer writes nothing.
    const fs::path folder = h.dir() / "out";
    // Whether the results are current is checked again when the answer arrives. The check comes
    // before any writing, so not even the folder is created.
    h.choosers->answer_folder(folder);
    QCOMPARE(h.console(), QString("Not exported: the two-sex results are of an earlier load of "
                                  "second.xlsx. Run the two-sex analysis again for the workbook "
                                  "loaded now."));
    QVERIFY(!fs::exists(folder));
}

// Records files picked in any order are read in the order of their paths; the Data tab shows
// what was read, the findings name the file, and the conversion is saved but never over an input.
void TestMainWindow::records_files_load_together_and_save_as_a_workbook() {
    Harness h;
    const fs::path cold = h.dir() / "cold.csv";
    const fs::path warm = h.dir() / "warm.csv";
    // The files differ on purpose: cold.csv uses commas and two day columns, warm.csv semicolons
    // and one, and hot.xlsx has no egg columns at all. Together they give 2 + 1 + 1 = 4
    // individuals and 2 + 0 + 1 = 3 egg records. The 0 of the first female on day 2 counts as a
    // record, and the empty days of the second individual do not.
    std::ofstream(cold) << "ID,Egg,Adult,Sex,1,2\n1,3,2,F,4,0\n2,3,,N\n";
    std::ofstream(warm) << "ID;Egg;Adult;Sex;1\n1;2;3;M;5\n";
    const fs::path hot = h.workbook(
        "hot.xlsx",
        {{"records",
          {{std::string("ID"), std::string("Egg"), std::string("Adult"), std::string("Sex")},
           {std::string("h1"), 2.0, 1.0, std::string("M")}}}});
    QVERIFY(!h.find<QAbstractButton>("btn_save_records")->isEnabled());
    h.click("btn_open_records");
    // Picked as warm, hot, cold, but the console must list them as cold, hot, warm.
    h.choosers->answer_records({{warm, hot, cold}, std::nullopt});
    QCOMPARE(h.console(), "Loaded: 4 individuals, 3 eggs.\nRecords files:\n" +
                              app::path_text(cold) + "\n" + app::path_text(hot) + "\n" +
                              app::path_text(warm) + "\nData check: 1 warning.");
    const auto* preview = h.table("data_preview");
    QCOMPARE(preview->rowCount(), 4);
    // The treatment is the file name without its extension. After it come ID, Sex, Egg and Adult,
    // so "1,3,2,F" reads as cold, 1, F, 3, 2.
    QCOMPARE(row_texts(preview, 0), QStringList({"cold", "1", "F", "3", "2"}));
    QCOMPARE(row_texts(preview, 2), QStringList({"hot", "h1", "M", "2", "1"}));
    QCOMPARE(row_texts(preview, 3), QStringList({"warm", "1", "M", "2", "3"}));
    const auto* findings = h.table("findings_table");
    QCOMPARE(findings->rowCount(), 1);
    // The middle cells give the file, the row and the column. Row 2 is the first one under the
    // header, and column E there holds the 5 eggs entered for a male.
    QCOMPARE(row_texts(findings, 0).mid(1, 3), QStringList({"warm.csv", "2", "E"}));

    QVERIFY(h.find<QAbstractButton>("btn_save_records")->isEnabled());
    const std::string before = read_bytes(hot);
    h.click("btn_save_records");
    // The answer names one of the files just loaded. The save must refuse it, and the bytes read
    // beforehand show that the file was not touched.
    h.choosers->answer_save({{hot}, std::nullopt});
    QCOMPARE(h.console(),
             "Export error: the output " + app::path_text(hot) + " is one of the input files.");
    QCOMPARE(read_bytes(hot), before);
    h.click("btn_save_records");
    // The name is given without an extension, and ".xlsx" is added to it.
    h.choosers->answer_save({{h.dir() / "both"}, std::nullopt});
    QCOMPARE(h.console(), "Workbook saved at: " + app::path_text(h.dir() / "both.xlsx"));
    const auto eggs = workbook::XlsxReader(h.dir() / "both.xlsx").read_sheet("eggs");
    QCOMPARE(eggs.rows.size(), 3u);

    // A refused load changes nothing; a long workbook loaded afterwards has nothing to save.
    const fs::path total = h.dir() / "total.csv";
    // The fifth column, E, is headed by a word where a day number or nothing is expected. The
    // message has to give the file, the column and the header found.
    std::ofstream(total) << "ID,Egg,Adult,Sex,Total\n";
    h.click("btn_open_records");
    h.choosers->answer_records({{total}, std::nullopt});
    QCOMPARE(h.console(), "Load error: " + app::path_text(total) +
                              ": column E after Sex is headed 'Total'; an egg column's header "
                              "is empty or the number of its adult day.");
    // The four rows of the earlier records files are still shown and can still be saved. This
    // differs from a workbook whose headers are wrong, which does replace tables in the state.
    QCOMPARE(h.table("data_preview")->rowCount(), 4);
    QVERIFY(h.find<QAbstractButton>("btn_save_records")->isEnabled());
    h.open(h.workbook("good.xlsx", app_test::good_experiment()));
    QVERIFY(!h.find<QAbstractButton>("btn_save_records")->isEnabled());
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
