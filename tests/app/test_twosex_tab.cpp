// SPDX-License-Identifier: GPL-3.0-or-later
// The Two-sex tab and the data check of the Data tab, through their real widgets: the tab's
// numbers against the two-sex action's own, the bootstrap on its own thread with Cancel, and
// the findings listed after a load.
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <cmath>
#include <fstream>
#include <map>

#include "actions/twosex.h"
#include "app/data_check_view.h"
#include "app/format_choice.h"
#include "app/preview_image.h"
#include "app/twosex_tab.h"
#include "core/number_format.h"
#include "core/twosex_table.h"
#include "tab_harness.h"

using namespace app_test;

namespace {

// Waits compare the console with this whole line, so a run that ends as cancelled or as estimates
// only never satisfies them.
const QString kDone = "Two-sex analysis done.";

// Found by type, not by object name, and looked up through the window each time. The window keeps
// ownership, so this must not be called once a test has reset h.window.
app::TwoSexTab* twosex_tab(const TabHarness& h) {
    return h.window->findChild<app::TwoSexTab*>();
}

// Reads the number out of the label: "Progress 37%" loses its first nine characters, then the
// percent sign, and gives 37. The idle label "Progress" has no trailing space and gives -1, so a
// wait for at least 1 keeps waiting until a percentage is shown.
int progress_percent(const QString& label) {
    return label.startsWith("Progress ") ? label.mid(9).chopped(1).toInt() : -1;
}

// What the action computes, cell by cell as a paper prints it: the expected table, built from
// the action's summaries and letters without the tab's code.
QStringList expected_row(const actions::TwoSexRun& run, const lifetable_core::PaperRow& row) {
    QStringList cells{QString::fromStdString(row.label)};
    for (const auto& treatment : run.comparison.treatments) {
        // Both stay NaN when the treatment has no parameter under the row's key. The cell is then
        // formatted from NaN instead of keeping the previous treatment's values.
        double estimate = std::nan(""), se = std::nan("");
        for (const auto& p : treatment.params)
            if (p.key == row.key) estimate = p.estimate, se = p.se;
        // Letters are matched by parameter key and then by treatment label. They stay empty when
        // the comparison has none for this cell, as in a run without a bootstrap.
        std::string letters;
        for (const auto& [key, table] : run.comparison.letters)
            if (key == row.key)
                for (const auto& l : table)
                    if (l.Tratamento == treatment.label) letters = l.Letras;
        cells << QString::fromStdString(
            lifetable_core::paper_cell(estimate, se, letters, row.decimals));
    }
    return cells;
}

// Loads the small experiment and runs the analysis with a seed to its end; false when the run
// did not finish in time.
bool run_good_experiment(TabHarness& h, const char* iterations, const char* seed) {
    // The workbook is opened before the run is clicked, since a click without data only logs "No
    // data loaded.".
    h.open(h.workbook("good.xlsx", good_experiment()));
    h.type("ts_boot_iters", iterations);
    h.type("ts_seed_tf", seed);
    h.click("ts_run_btn");
    // The wait keeps the event loop turning while the bootstrap works on its own thread. Callers
    // wrap the result in QVERIFY, so a run that takes over a minute fails there and not at a
    // later, unrelated check.
    return QTest::qWaitFor([&] { return h.console() == kDone; }, 60000);
}

// Only the severity varies, because the summary line is built from counts per severity. The other
// values are fillers in the order of the Finding fields.
workbook::Finding finding(workbook::Severity severity) {
    return {severity, "kind", "eggs", 2, "Eggs", 1.5, "A sentence."};
}

}  // namespace

// Each slot that needs a window builds its own harness, so no loaded data, console text or setting
// passes from one test to the next. Qt Test runs the private slots in the order declared here, and
// a new test must be declared here to be run.
class TestTwoSexTab : public QObject {
    Q_OBJECT
  private slots:
    void controls_and_defaults();
    void run_before_loading_and_bad_fields();
    void few_iterations_show_the_actions_numbers();
    void estimates_only();
    void estimates_at_once_then_cancel_keeps_the_completed_iterations();
    void closing_the_window_during_a_run();
    void export_needs_a_run();
    void export_writes_the_shown_run();
    void export_at_the_chosen_size_and_dpi();
    void closing_during_an_export_asks_and_waits();
    void export_in_the_chosen_formats();
    void figure_preview_after_a_run();
    void consumption_rows_pairs_and_figures();
    void data_check_line_counts();
    void findings_listed_after_loading();
};

void TestTwoSexTab::controls_and_defaults() {
    TabHarness h;
    auto* tabs = h.find<QTabWidget>("tabs");
    QCOMPARE(tabs->tabText(5), "Two-sex");
    QCOMPARE(tabs->widget(5), twosex_tab(h));
    QCOMPARE(h.find<QLineEdit>("ts_boot_iters")->text(), "100000");
    QCOMPARE(h.find<QLineEdit>("ts_seed_tf")->text(), "");
    auto* alpha = h.find<QComboBox>("ts_alpha_dd");
    QCOMPARE(alpha->currentText(), "0.05");
    QStringList choices;
    for (int i = 0; i < alpha->count(); ++i) choices << alpha->itemText(i);
    QCOMPARE(choices, (QStringList{"0.01", "0.05", "0.10"}));
    // The item's data is compared, not its text: the stored key is what the pairs table is looked
    // up by, while the visible caption may be worded differently.
    QCOMPARE(h.find<QComboBox>("ts_pairs_param_dd")->currentData().toString(), "R0");
    QCOMPARE(h.find<QComboBox>("ts_fig_size_dd")->currentText(), "Single column (84 mm)");
    QCOMPARE(h.find<QComboBox>("ts_fig_size_dd")->count(), 4);
    QCOMPARE(h.find<QComboBox>("ts_fig_dpi_dd")->currentText(), "300");
    QCOMPARE(h.find<app::FormatChoice>("ts_fig_formats_btn")->text(), "PNG, PDF");
    QCOMPARE(h.label("ts_prog_label"), "Progress");
    // There is nothing to cancel before a run. The button is enabled while a bootstrap runs and
    // disabled again by the cancel click itself.
    QVERIFY(!h.find("ts_cancel_btn")->isEnabled());
    QVERIFY(is_placeholder(h.table("ts_param_table")));
    QVERIFY(is_placeholder(h.table("ts_pairs_table")));
    // Each setting sits under its caption; its name for a screen reader says the tab, since
    // the Statistics tab has settings of the same captions.
    const struct {
        const char *name, *caption, *accessible;
    } captions[] = {
        {"ts_boot_iters", "Iterations (n-boot)", "Two-sex iterations (n-boot)"},
        {"ts_seed_tf", "Seed (optional)", "Two-sex seed (optional)"},
        {"ts_alpha_dd", "α (significance)", "Two-sex α (significance)"},
        {"ts_fig_size_dd", "Figure size", "Two-sex figure size"},
        {"ts_fig_dpi_dd", "Figure DPI", "Two-sex figure DPI"},
        {"ts_fig_formats_btn", "Figure formats", "Two-sex figure formats"},
        {"ts_pairs_param_dd", "Parameter", "Two-sex parameter of the pairs"},
    };
    // The texts go through fromUtf8 because some captions hold the letter α, which must be decoded
    // from the UTF-8 bytes of the source.
    for (const auto& [name, caption, accessible] : captions) {
        QCOMPARE(h.find(name)->accessibleName(), QString::fromUtf8(accessible));
        // A caption counts only when its buddy is this very field. A label of the same text on
        // another tab has another buddy and does not pass.
        bool has_caption = false;
        for (auto* label : h.window->findChildren<QLabel*>())
            has_caption = has_caption || (label->buddy() == h.find(name) &&
                                          label->text() == QString::fromUtf8(caption));
        QVERIFY2(has_caption, name);
    }
}

void TestTwoSexTab::run_before_loading_and_bad_fields() {
    TabHarness h;
    h.click("ts_run_btn");
    QCOMPARE(h.console(), "No data loaded.");

    h.open(h.workbook("good.xlsx", good_experiment()));
    // Zero is inside the range and means estimates only, so the count cases use a word, a negative
    // number and the first value above the limit.
    const QString bad_count =
        "Two-sex error: The iteration count must be a whole number from 0 to 10000000.";
    const QString bad_seed = "Two-sex error: Seed must be a non-negative whole number.";
    const struct {
        const char* iterations;
        const char* seed;
        QString message;
    } cases[] = {
        {"abc", "", bad_count},   {"-5", "", bad_count},   {"10000001", "", bad_count},
        {"100", "abc", bad_seed}, {"100", "-1", bad_seed}, {"100", "12.5", bad_seed},
    };
    // One window serves all the cases, so each one types both fields anew. The seed cases use the
    // valid count 100, which leaves the seed as the only reason for the refusal. The placeholder
    // still in the table shows that no earlier case started a run.
    for (const auto& c : cases) {
        h.type("ts_boot_iters", c.iterations);
        h.type("ts_seed_tf", c.seed);
        h.click("ts_run_btn");
        QCOMPARE(h.console(), c.message);
        QVERIFY(!twosex_tab(h)->run_active());
        QVERIFY(is_placeholder(h.table("ts_param_table")));
    }
}

void TestTwoSexTab::few_iterations_show_the_actions_numbers() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    h.type("ts_boot_iters", "300");
    h.type("ts_seed_tf", "7");
    h.choose("ts_alpha_dd", "0.10");
    h.click("ts_run_btn");
    // Read straight after the click, before the test waits for anything, because the closing line
    // replaces this one. The α is repeated as it was chosen, "0.10" and not 0.1.
    QCOMPARE(h.console(),
             QString::fromUtf8("Running two-sex analysis (n=300, seed=7, α=0.10) ..."));
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), kDone, 60000);
    QCOMPARE(h.label("ts_prog_label"), "Progress 100%");
    QVERIFY(h.label("ts_speed_label").startsWith("300 iterations in "));
    QCOMPARE(h.label("ts_run_info"),
             QString::fromUtf8("This run: 300 of 300 bootstrap iterations, seed 7, α = 0.10."));

    // The same count, seed and α as typed into the tab. The comparison below is exact text, so it
    // holds only while equal settings draw the same resamples in both runs.
    actions::TwoSexSettings settings;
    settings.n_boot = 300;
    settings.seed = 7;
    settings.alpha = 0.10;
    const actions::TwoSexRun run =
        actions::run_twosex(*h.state().df_ind, *h.state().df_eggs, nullptr, settings);

    auto* table = h.table("ts_param_table");
    QCOMPARE(headers(table), (QStringList{"Parameter", "A (n = 3)", "B (n = 2)"}));
    const auto rows = lifetable_core::twosex_paper_rows({lifetable_core::kPooledStage});
    // The row counts are compared first, since the loop below uses the table's row number as an
    // index into the expected rows.
    QCOMPARE(table->rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r)
        QCOMPARE(row_texts(table, r), expected_row(run, rows[static_cast<std::size_t>(r)]));
    // R0 = eggs / individuals: 15 / 3 and 5 / 2, with an SE from the bootstrap.
    const int r0 = static_cast<int>(
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.key == "R0"; }) -
        rows.begin());
    // Only the estimate and the sign are fixed here. The SE after them depends on the resampling
    // and is already covered by the comparison with the action's own run.
    QVERIFY(table->item(r0, 1)->text().startsWith(QString::fromUtf8("5.00 ± ")));
    QVERIFY(table->item(r0, 2)->text().startsWith(QString::fromUtf8("2.50 ± ")));
    // Every row shows at once (the tab scrolls, not the table), also after its scroll bar came
    // and went as the window was resized.
    table->horizontalScrollBar()->setRange(0, 10);
    table->horizontalScrollBar()->setRange(0, 0);
    // The header and all the rows together are the least height at which nothing is cut off.
    int rows_height = table->horizontalHeader()->height();
    for (int r = 0; r < table->rowCount(); ++r) rows_height += table->rowHeight(r);
    QVERIFY(table->height() >= rows_height);

    // The pairs of the chosen parameter, R0 at first, then λ with its four decimals.
    auto* pairs = h.table("ts_pairs_table");
    QCOMPARE(headers(pairs),
             (QStringList{"A", "B", QString::fromUtf8("mean of paired diff. (B − A)"),
                          "95 % interval", "p"}));
    // Looks up the action's pairs by parameter key and returns a copy. An unknown key gives a
    // default-constructed table.
    const auto pairs_of = [&](const std::string& key) {
        for (const auto& [k, found] : run.comparison.pairwise)
            if (k == key) return found;
        return stats_bootstrap::PairwiseTable{};
    };
    const auto r0_pair = pairs_of("R0").at(0);
    // Only the two labels and the difference are compared for R0. The difference is formatted with
    // NaN for the SE and without letters, since it comes with neither.
    QCOMPARE(row_texts(pairs, 0).mid(0, 3),
             (QStringList{"A", "B",
                          QString::fromStdString(
                              lifetable_core::paper_cell(r0_pair.diff, std::nan(""), "", 2))}));
    auto* param = h.find<QComboBox>("ts_pairs_param_dd");
    // Selected by its key, so the test does not depend on the item's caption or position. The
    // change of index is what refills the pairs table read below.
    param->setCurrentIndex(param->findData("lambda"));
    const auto lambda_pair = pairs_of("lambda").at(0);
    // The p-values in the run's decimals (three for 300 iterations), as the files print them.
    QCOMPARE(pairs->item(0, 4)->text(), QString::fromStdString(lifetable_core::format_p_value(
                                            lambda_pair.p_bootstrap, lambda_pair.n_boot, 3)));
    // Takes what follows the first decimal point: "0.1234" gives "1234", which is four characters.
    QCOMPARE(pairs->item(0, 2)->text().section('.', 1).size(), 4);

    // Pasted into a word processor: a tab between cells, a line per row.
    h.click("ts_copy_btn");
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    // The header and each row end in a newline, and splitting after the last one leaves an empty
    // piece. A table of N rows therefore gives N + 2 pieces.
    QCOMPARE(lines.size(), table->rowCount() + 2);
    QCOMPARE(lines.front(), "Parameter\tA (n = 3)\tB (n = 2)");
    // Piece 0 is the header, so table row r0 is found one further on.
    QCOMPARE(lines.at(r0 + 1), row_texts(table, r0).join('\t'));
    QVERIFY(lines.back().isEmpty());
}

void TestTwoSexTab::estimates_only() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    h.type("ts_boot_iters", "0");
    h.click("ts_run_btn");
    // Compared without a wait: with zero iterations the analysis has to be finished when the click
    // returns.
    QCOMPARE(h.console(), "Two-sex analysis done (estimates only).");
    auto* table = h.table("ts_param_table");
    // Starts at column 1 because column 0 holds the parameter names. Without resamples there is no
    // SE, so no cell may show the sign that introduces one.
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 1; c < table->columnCount(); ++c)
            QVERIFY(!table->item(r, c)->text().contains(QString::fromUtf8("±")));
    // The pairs rest on bootstrap differences, so an estimates-only run leaves their table as it
    // was before any run.
    QVERIFY(is_placeholder(h.table("ts_pairs_table")));
    // An empty seed field draws one, shown so that the run can be repeated.
    QVERIFY(h.label("ts_run_info").contains("(drawn at random"));
    // The drawn seed must also be stored in the run's settings, not just shown, although zero
    // iterations make no use of it.
    QVERIFY(h.state().twosex && h.state().twosex->run.settings.seed);
}

void TestTwoSexTab::estimates_at_once_then_cancel_keeps_the_completed_iterations() {
    TabHarness h;
    h.open(h.workbook("larger.xlsx", larger_experiment()));
    // Large enough that the run is still going while the checks below use another tab and then
    // cancel. With a small count it could finish first, and there would be nothing left to cancel.
    constexpr int kIterations = 2'000'000;
    h.type("ts_boot_iters", QString::number(kIterations));
    h.type("ts_seed_tf", "11");
    h.click("ts_run_btn");
    // The estimates are there before the first iteration.
    auto* table = h.table("ts_param_table");
    QCOMPARE(headers(table), (QStringList{"Parameter", "A (n = 60)", "B (n = 60)"}));
    QVERIFY(!table->item(0, 1)->text().contains(QString::fromUtf8("±")));
    // While the bootstrap runs the two buttons trade places: Run is locked against a second start
    // and Cancel becomes available.
    QVERIFY(twosex_tab(h)->run_active());
    QVERIFY(!h.find("ts_run_btn")->isEnabled());
    QVERIFY(h.find("ts_cancel_btn")->isEnabled());
    // Cancelling only after one percent is shown guarantees completed iterations to keep. The
    // lower bound on the kept count further down rests on this wait.
    QTRY_VERIFY_WITH_TIMEOUT(progress_percent(h.label("ts_prog_label")) >= 1, 60000);
    QVERIFY(h.label("ts_speed_label").contains(" iterations/s, "));
    QVERIFY(h.label("ts_speed_label").endsWith(" left"));

    // The window serves the other tabs meanwhile.
    h.click("btn_run");
    // The other tab's message now stands in the console, so the cancel message awaited later
    // cannot be mistaken for an older line.
    QCOMPARE(h.console(), "Done.");
    QCOMPARE(h.table("results_table")->rowCount(), 2);

    // The click is answered at once, before the run has stopped.
    h.click("ts_cancel_btn");
    // Checked before any wait, because the final speed line replaces this text once the run has
    // stopped.
    QVERIFY(h.label("ts_speed_label").startsWith("Cancelling"));
    QVERIFY(!h.find("ts_cancel_btn")->isEnabled());
    // Until the run has stopped the bar never reads as a complete run.
    QSignalSpy bar_moves(h.find<QProgressBar>("ts_prog_bar"), &QProgressBar::valueChanged);
    // The spy is already listening when this wait begins, so it records the bar's movements
    // between the click and the end of the run.
    QTRY_VERIFY_WITH_TIMEOUT(h.console().startsWith("Two-sex analysis cancelled: "), 60000);
    QVERIFY(h.find("ts_run_btn")->isEnabled());
    const std::int64_t kept = h.state().twosex->run.n_completed();
    // One percent of 2,000,000 is 20,000, and at least that many were done when the progress label
    // reached 1%.
    QVERIFY(kept >= kIterations / 100);
    QVERIFY(kept < kIterations);
    // The bar and the speed line show what was kept, not a complete run.
    QVERIFY(h.label("ts_speed_label")
                .startsWith(QString::number(kept) + " of " + QString::number(kIterations) +
                            " iterations kept, "));
    auto* bar = h.find<QProgressBar>("ts_prog_bar");
    // The bar is rounded to the nearest step of its own scale: with 500,000 kept it stands at a
    // quarter of its maximum, whatever that maximum is.
    QCOMPARE(bar->value(), static_cast<int>(std::lround(static_cast<double>(kept) / kIterations *
                                                        bar->maximum())));
    // Each recorded position must lie strictly below the maximum, so even a brief jump to full
    // while stopping fails the test.
    for (const auto& move : bar_moves) QVERIFY(move[0].toInt() < bar->maximum());
    // The label cuts the percentage down where the bar rounds: 1,999,999 of 2,000,000 is 99.99995
    // and reads 99%, so a cancelled run cannot read 100%.
    QCOMPARE(progress_percent(h.label("ts_prog_label")),
             static_cast<int>(100.0 * static_cast<double>(kept) / kIterations));
    QCOMPARE(h.console(), "Two-sex analysis cancelled: " + QString::number(kept) + " of " +
                              QString::number(kIterations) + " iterations kept.");
    QVERIFY(h.label("ts_run_info")
                .startsWith("This run: " + QString::number(kept) + " of " +
                            QString::number(kIterations) +
                            " bootstrap iterations (cancelled), seed 11"));
    // The kept iterations are evaluated like a shorter run: the estimates gain their SE and the
    // pairs are filled in.
    QVERIFY(table->item(0, 1)->text().contains(QString::fromUtf8(" ± ")));
    QVERIFY(!is_placeholder(h.table("ts_pairs_table")));
}

void TestTwoSexTab::closing_the_window_during_a_run() {
    TabHarness h;
    h.open(h.workbook("larger.xlsx", larger_experiment()));
    h.type("ts_boot_iters", "2000000");
    h.click("ts_run_btn");
    // Waits until the bootstrap is really under way, so that the window is not closed before the
    // thread has done any work.
    QTRY_VERIFY_WITH_TIMEOUT(progress_percent(h.label("ts_prog_label")) >= 1, 60000);
    h.window->close();
    // Destroys the window and its tabs with the run unfinished. The events processed next include
    // those still queued for the application. Nothing is compared here: the test passes by neither
    // crashing nor hanging.
    h.window.reset();
    QCoreApplication::processEvents();
}

void TestTwoSexTab::export_needs_a_run() {
    TabHarness h;
    h.click("ts_export_btn");
    QCOMPARE(h.console(), "Run the two-sex analysis first.");
    // The missing run is reported before the folder chooser is opened, so the user is not asked
    // for a folder in vain.
    QVERIFY(h.choosers->folder_requests.empty());
    h.click("ts_copy_btn");
    QCOMPARE(h.console(), "Run the two-sex analysis first.");
}

void TestTwoSexTab::export_writes_the_shown_run() {
    TabHarness h;
    QVERIFY(run_good_experiment(h, "50", "3"));

    // A cancelled chooser writes nothing and says nothing.
    h.window->log("marker");
    h.click("ts_export_btn");
    // The click only files a request, and the chooser is answered afterwards as a separate step. A
    // nullopt answer stands for a cancelled dialog, and the marker still in the console shows that
    // nothing was logged.
    QCOMPARE(h.choosers->folder_requests.size(), 1u);
    h.choosers->answer_folder(std::nullopt);
    QCOMPARE(h.console(), "marker");

    // Neither "out" nor "twosex" is made by the test, so the export has to create both levels.
    const fs::path folder = h.dir() / "out" / "twosex";
    h.click("ts_export_btn");
    h.choosers->answer_folder(folder);
    QVERIFY(h.console().startsWith("Exporting two-sex results..."));
    // The wait is for the export's end and not for a certain message, so that a failed export is
    // reported with its own text by the next check and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!twosex_tab(h)->export_active(), 120000);
    QVERIFY2(h.console().startsWith("Two-sex exports written."), qPrintable(h.console()));
    for (const char* file : {"twosex_results.xlsx", "TwoSex_Report.pdf"})
        QVERIFY2(fs::exists(folder / file), file);

    // A folder that cannot be made: the failure is said, the window goes on.
    const fs::path blocked = h.dir() / "blocked";
    // A plain file at this path makes it impossible to create a folder beneath it, without relying
    // on permissions. The temporary stream closes the file at the end of the statement.
    std::ofstream(blocked) << "a file where the folder would go";
    h.click("ts_export_btn");
    h.choosers->answer_folder(blocked / "sub");
    QTRY_VERIFY_WITH_TIMEOUT(!twosex_tab(h)->export_active(), 120000);
    QVERIFY2(h.console().startsWith("Export error: "), qPrintable(h.console()));
    // A failed export has to release the button like a successful one, or no second attempt would
    // be possible.
    QVERIFY(h.find("ts_export_btn")->isEnabled());
}

// The window does not quit under a running export: it asks, and either stays open or closes
// once every file is written.
void TestTwoSexTab::closing_during_an_export_asks_and_waits() {
    TabHarness h;
    QVERIFY(run_good_experiment(h, "20", "5"));
    // Tries to close the window, which must stay visible while the question is open, then presses
    // the button of the given object name. The box is awaited, since it need not exist as soon as
    // close() returns.
    const auto answer_close = [&](const char* button) {
        h.window->close();
        QVERIFY(h.window->isVisible());
        QMessageBox* ask = nullptr;
        QTRY_VERIFY((ask = h.window->findChild<QMessageBox*>("close_during_export")));
        QTest::mouseClick(ask->findChild<QAbstractButton*>(button), Qt::LeftButton);
    };
    const fs::path kept_open = h.dir() / "kept_open";
    h.click("ts_export_btn");
    h.choosers->answer_folder(kept_open);
    // The rest makes sense only while the export is still running, since otherwise close() would
    // have nothing to ask about.
    QVERIFY(twosex_tab(h)->export_active());
    answer_close("keep_window_open");
    QTRY_VERIFY_WITH_TIMEOUT(!twosex_tab(h)->export_active(), 120000);
    QVERIFY(h.window->isVisible());

    const fs::path closed = h.dir() / "closed";
    h.click("ts_export_btn");
    h.choosers->answer_folder(closed);
    answer_close("close_when_finished");
    QCOMPARE(h.console(), "The window closes when the export has finished.");
    // The window hides when it closes, but the harness still holds it. The tab can therefore be
    // asked right after whether its export has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!h.window->isVisible(), 120000);
    QVERIFY(!twosex_tab(h)->export_active());
    // Both answers have to leave complete results: neither keeping the window open nor closing it
    // later may cut the export short.
    for (const fs::path& folder : {kept_open, closed})
        for (const char* file : {"twosex_results.xlsx", "TwoSex_Report.pdf"})
            QVERIFY2(fs::exists(folder / file), file);
}

void TestTwoSexTab::export_at_the_chosen_size_and_dpi() {
    TabHarness h;
    QVERIFY(run_good_experiment(h, "20", "5"));

    // The PNGs are the printed width at the chosen resolution: 129 mm at 600 dpi is 3047
    // pixels; the Charts tab's 5 inches at 300 dpi are 1500.
    h.type("width_in", "5");
    // The Charts tab's size is used by the second case alone. The first takes its width from the
    // column preset and must not be affected by these fields.
    h.type("height_in", "3.5");
    const struct {
        const char* size;
        const char* dpi;
        double width_px;
    } cases[] = {
        {"1.5 column (129 mm)", "600", 129 / 25.4 * 600},
        {"Inches (Charts tab)", "300", 5.0 * 300},
    };
    // The analysis ran once and is not repeated: size and resolution act on the export only.
    for (const auto& c : cases) {
        h.choose("ts_fig_size_dd", c.size);
        h.choose("ts_fig_dpi_dd", c.dpi);
        // The resolution differs between the cases and so names a folder of its own for each,
        // "sized_600" and "sized_300". Images of the first case are thus never measured in the
        // second.
        const fs::path folder = h.dir() / (std::string("sized_") + c.dpi);
        h.click("ts_export_btn");
        h.choosers->answer_folder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!twosex_tab(h)->export_active(), 120000);
        QVERIFY2(h.console().startsWith("Two-sex exports written."), qPrintable(h.console()));
        const fs::path figures = folder / "twosex_figures";
        int pngs = 0;
        for (const auto& entry : fs::directory_iterator(figures)) {
            // The default formats are PNG and PDF, and only the PNGs have a pixel width to
            // measure.
            if (entry.path().extension() != ".png") continue;
            ++pngs;
            QVERIFY2(
                entry.path().filename().string().ends_with(std::string("_") + c.dpi + "dpi.png"),
                qPrintable(QString::fromStdString(entry.path().string())));
            const QImage image(QString::fromStdString(entry.path().string()));
            // 129 / 25.4 * 600 is about 3047.2 and an image has whole pixels, so a difference of
            // up to one pixel is accepted.
            QVERIFY(std::abs(image.width() - c.width_px) <= 1.0);
        }
        // With no PNG in the folder the loop would check nothing and still pass.
        QVERIFY(pngs > 0);
    }
}

// Every figure is written in each format ticked; the last one cannot be unticked.
void TestTwoSexTab::export_in_the_chosen_formats() {
    TabHarness h;
    QVERIFY(run_good_experiment(h, "20", "5"));
    auto* choice = h.find<app::FormatChoice>("ts_fig_formats_btn");
    // Each trigger toggles one format, starting from PNG and PDF. The new ones are ticked before
    // the old ones are unticked, so the rule that one format must stay does not interfere with
    // this loop.
    for (const char* key : {"tiff", "eps", "png", "pdf"}) choice->entry(key)->trigger();
    QCOMPARE(choice->text(), "TIFF, EPS");
    choice->entry("eps")->trigger();
    // TIFF is the last one ticked at this point, so this trigger is refused and the text stays
    // "TIFF".
    choice->entry("tiff")->trigger();
    QCOMPARE(choice->text(), "TIFF");  // one format stays
    choice->entry("eps")->trigger();

    const fs::path folder = h.dir() / "formats";
    h.click("ts_export_btn");
    h.choosers->answer_folder(folder);
    QTRY_VERIFY_WITH_TIMEOUT(!twosex_tab(h)->export_active(), 120000);
    QVERIFY2(h.console().startsWith("Two-sex exports written."), qPrintable(h.console()));
    // Counts the files by extension. The TIFF format is written with the ending ".tif".
    std::map<std::string, int> endings;
    for (const auto& entry : fs::directory_iterator(folder / "twosex_figures"))
        ++endings[entry.path().extension().string()];
    // The size is checked before the lookups below, because operator[] on a map adds a missing key
    // and would change it.
    QCOMPARE(endings.size(), 2u);
    QVERIFY(endings[".tif"] > 0);
    // Equal counts show that each format received as many figures as the other.
    QCOMPARE(endings[".eps"], endings[".tif"]);
}

void TestTwoSexTab::figure_preview_after_a_run() {
    TabHarness h;
    auto* image = h.window->findChild<app::PreviewImage*>("ts_fig_img");
    // isHidden() tells whether the widget itself was hidden, which does not depend on which tab is
    // in front.
    QVERIFY(image && image->isHidden());
    h.click("ts_preview_btn");
    QCOMPARE(h.console(), "Run the two-sex analysis first.");

    h.open(h.workbook("good.xlsx", good_experiment()));
    // The preview needs estimates only, so the test saves the time of a bootstrap.
    h.type("ts_boot_iters", "0");
    h.click("ts_run_btn");
    auto* kinds = h.find<QComboBox>("ts_fig_kind_dd");
    // Without a consumption sheet there are five kinds of figure; the predator example below has
    // eight.
    QCOMPARE(kinds->count(), 5);
    QCOMPARE(kinds->itemText(0), "s_xj");
    auto* treatments = h.find<QComboBox>("ts_fig_treatment_dd");
    QStringList choices;
    for (int i = 0; i < treatments->count(); ++i) choices << treatments->itemText(i);
    QCOMPARE(choices, (QStringList{"All treatments", "A", "B"}));

    h.window->log("marker");
    h.click("ts_preview_btn");
    // An untouched marker means that the preview was drawn without an error or any other message.
    QCOMPARE(h.console(), "marker");
    QVERIFY(!image->isHidden());
    QVERIFY(!image->picture().isNull());
    // Kept as the yardstick for the double-column picture at the end of the test.
    const int single_width = image->picture().width();
    QCOMPARE(image->accessibleName(),
             "Two-sex figure preview: s_xj, All treatments, Single column (84 mm)");

    // One treatment's fecundity, then the overlay, which always shows every treatment; a double
    // column is drawn wider.
    h.choose("ts_fig_kind_dd", "fecundity");
    h.choose("ts_fig_treatment_dd", "B");
    h.click("ts_preview_btn");
    QCOMPARE(h.console(), "marker");
    h.choose("ts_fig_kind_dd", "l_x and m_x of all treatments");
    // The overlay ignores the treatment, so its list is locked. "B" was chosen before, yet the
    // accessible name checked below says "All treatments".
    QVERIFY(!treatments->isEnabled());
    h.click("ts_preview_btn");
    QCOMPARE(h.console(), "marker");
    // A new size redraws the preview on screen without a click.
    h.choose("ts_fig_size_dd", "Double column (174 mm)");
    // 174 mm is about 2.07 times 84 mm. Requiring more than 1.5 times leaves room for rounding and
    // still fails when the old picture is kept.
    QVERIFY(image->picture().width() > single_width * 3 / 2);
    QCOMPARE(image->accessibleName(),
             "Two-sex figure preview: l_x and m_x of all treatments, All treatments, Double "
             "column (174 mm)");
}

// The predator example has a consumption sheet: its rows follow DT, every consumption value
// has its pairs, and the consumption figures join the previews.
void TestTwoSexTab::consumption_rows_pairs_and_figures() {
    TabHarness h;
    // The workbook is read from the source tree through a path set at build time. Its stages and
    // treatments are part of what is checked below, so changing the example can fail this test.
    h.open(fs::path(VANTORA_SOURCE_DIR) / "examples" / "example_predator.xlsx");
    h.type("ts_boot_iters", "20");
    h.type("ts_seed_tf", "3");
    h.click("ts_run_btn");
    QVERIFY(QTest::qWaitFor([&] { return h.console() == kDone; }, 60000));
    auto* table = h.table("ts_param_table");
    QStringList labels;
    for (int r = 0; r < table->rowCount(); ++r) labels << table->item(r, 0)->text();
    const auto dt = labels.indexOf("DT (d)");
    // indexOf gives -1 for a missing label, and the slice below would then start at row 0 and
    // report a misleading difference.
    QVERIFY(dt >= 0);
    QCOMPARE(labels.mid(dt + 1, 3),
             (QStringList{"L1 consumption", "L2 consumption", "Pre-adult consumption"}));
    QCOMPARE(labels.back(), QString::fromUtf8("ω (per day)"));

    auto* pairs = h.find<QComboBox>("ts_pairs_param_dd");
    for (const char* key : {"C0", "psi", "consumption_stage[Egg]", "consumption_stage[Pupa]"})
        QVERIFY2(pairs->findData(key) >= 0, key);
    h.choose("ts_pairs_param_dd", "C0 (per individual)");
    // Three treatments give 3 * 2 / 2 = 3 pairs.
    QCOMPARE(h.table("ts_pairs_table")->rowCount(), 3);

    auto* kinds = h.find<QComboBox>("ts_fig_kind_dd");
    QCOMPARE(kinds->count(), 8);
    h.choose("ts_fig_kind_dd", "c_xj");
    h.choose("ts_fig_treatment_dd", "Control");
    h.window->log("marker");
    h.click("ts_preview_btn");
    QCOMPARE(h.console(), "marker");
    h.choose("ts_fig_kind_dd", "cumulative consumption");
    // The cumulative figure also covers all treatments, so the choice of "Control" is locked as it
    // is for the overlay.
    QVERIFY(!h.find<QComboBox>("ts_fig_treatment_dd")->isEnabled());
    h.click("ts_preview_btn");
    QCOMPARE(h.console(), "marker");
}

void TestTwoSexTab::data_check_line_counts() {
    using workbook::Severity;
    const auto w = finding(Severity::warning);
    const auto n = finding(Severity::note);
    // Each wording has its case: nothing found, singular and plural, warnings with a note, and
    // notes alone, which still say "no warnings". In the mixed case the note stands among the
    // warnings, since only the totals matter and not the order.
    const struct {
        std::vector<workbook::Finding> findings;
        const char* line;
    } cases[] = {
        {{}, "Data check: no findings."},
        {{w}, "Data check: 1 warning."},
        {{w, w, w}, "Data check: 3 warnings."},
        {{w, n, w, w}, "Data check: 3 warnings, 1 note."},
        {{n}, "Data check: no warnings, 1 note."},
        {{n, n}, "Data check: no warnings, 2 notes."},
    };
    for (const auto& c : cases) QCOMPARE(app::data_check_line(c.findings), c.line);
}

void TestTwoSexTab::findings_listed_after_loading() {
    TabHarness h;
    auto sheets = good_experiment();
    using S = std::string;
    // Eggs of a female nobody recorded (spreadsheet row 7) and, after three good rows, of a
    // male (row 11).
    sheets[1].rows.push_back({S("A"), 99.0, 1.0, 2.0});
    // The header is row 1 and the five original egg rows are 2 to 6, so the row of female 99 is
    // row 7 and the five added rows end at 11. The good rows between the two findings show that
    // the true row number is reported, not a running count of findings.
    sheets[1].rows.push_back({S("A"), 1.0, 3.0, 1.0});
    sheets[1].rows.push_back({S("A"), 3.0, 2.0, 1.0});
    sheets[1].rows.push_back({S("B"), 4.0, 3.0, 1.0});
    sheets[1].rows.push_back({S("A"), 2.0, 1.0, 2.0});
    const fs::path file = h.workbook("findings.xlsx", sheets);
    h.open(file);
    // The rows with findings are loaded and counted too: five original and five added rows make
    // 10.
    QCOMPARE(h.console(), "Loaded: 5 individuals, 10 eggs.\nWorkbook: " + app::path_text(file) +
                              "\nData check: 2 warnings.");

    QCOMPARE(h.label("findings_caption"), "Data check: 2 warnings.");
    auto* list = h.table("findings_table");
    QCOMPARE(headers(list),
             (QStringList{"Severity", "Sheet", "Row", "Column", "Value", "Message"}));
    QCOMPARE(list->rowCount(), 2);
    // The cell was stored as 99.0 but is listed as "99", as it would appear in the spreadsheet.
    QCOMPARE(row_texts(list, 0).mid(0, 5), (QStringList{"warning", "eggs", "7", "FemaleID", "99"}));
    QCOMPARE(row_texts(list, 1).mid(0, 5), (QStringList{"warning", "eggs", "11", "FemaleID", "2"}));
    QVERIFY(!list->item(0, 5)->text().isEmpty());
    // The severity shows as a sign beside its word; the message in full, over as many lines
    // as the list's width needs.
    QVERIFY(!list->item(0, 0)->icon().isNull());
    QCOMPARE(list->item(0, 5)->toolTip(), QString());
    QCOMPARE(list->textElideMode(), Qt::ElideNone);
    // A stretched last section takes its width from the view, so the widths set below would have
    // no effect.
    list->horizontalHeader()->setStretchLastSection(false);
    list->setColumnWidth(5, 3000);
    // At 3000 pixels the message fits on one line, which gives the height to compare with. At 60
    // pixels it has to wrap, and the row must grow to more than twice that height.
    const int one_line = list->rowHeight(0);
    list->setColumnWidth(5, 60);
    QVERIFY(list->rowHeight(0) > 2 * one_line);
    QCOMPARE(h.label("data_summary"),
             "findings.xlsx: 2 treatments (A, B); 5 individuals: 3 females, 2 males; 10 egg rows; "
             "no stages sheet.");
    auto* counts = h.table("data_counts");
    QCOMPARE(headers(counts), (QStringList{"Treatment", "Individuals", "Females", "Males",
                                           "Egg rows", "Stage rows"}));
    // Treatment A has its three original egg rows and four added ones, B its two and one more, so
    // 7 and 3 add up to the 10 in the summary.
    QCOMPARE(row_texts(counts, 0), (QStringList{"A", "3", "2", "1", "7", QString::fromUtf8("—")}));
    QCOMPARE(row_texts(counts, 1), (QStringList{"B", "2", "1", "1", "3", QString::fromUtf8("—")}));
    QVERIFY(counts->isColumnHidden(5));  // no stages sheet

    // Sorted by a click on a header; rows sort as numbers.
    QVERIFY(list->isSortingEnabled());
    list->sortItems(2, Qt::DescendingOrder);
    // As text "7" would come before "11" in descending order, so this order proves that the column
    // sorts by number.
    QCOMPARE(column_texts(list, 2), (QStringList{"11", "7"}));

    // A clean workbook empties the list again.
    h.open(h.workbook("good.xlsx", good_experiment()));
    // The findings of the previous workbook must not remain beside the data of the new one.
    QCOMPARE(list->rowCount(), 0);
}

// Makes a main() with a QApplication, which widgets need. The include below brings in the moc code
// for the Q_OBJECT class, which is required because the class is declared in a source file and not
// in a header.
QTEST_MAIN(TestTwoSexTab)
#include "test_twosex_tab.moc"
