// SPDX-License-Identifier: GPL-3.0-or-later
// The Statistics tab through its real widgets: the bootstrap run on its own thread, its
// progress and Cancel, when the three tables are refreshed, and the note.
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <cmath>

#include "app/stats_tab.h"
#include "app/stats_table.h"
#include "stats/summary.h"
#include "tab_harness.h"

using namespace app_test;

namespace {

// The tests drive the window through a TabHarness and read the console, labels and tables back as
// text. A click on run_boot_btn that starts a bootstrap logs a "Running" line at once and later
// "Bootstrap done." or an error, which the tests await while the event loop runs. The outcome is
// kept in state().boot_result, and the three tables are filled from it with the chosen parameter
// and α. Some tests put a ready-made result there, to check the refreshing of the tables without a
// run.
const QString kRunningDefaults = QString::fromUtf8("Running bootstrap (n=1000, α=0.05) ...");
const QString kTip =
    ". Tip: set a seed for reproducibility and keep 'Reuse samples' ON to switch parameters "
    "without recomputing.";

// Takes "Progress 37%" apart: mid(9) leaves "37%" and chopped(1) leaves "37". Before a run the
// label is "Progress" without the space, which gives -1, so a wait for at least 1 goes on.
int progress_percent(const QString& label) {
    return label.startsWith("Progress ") ? label.mid(9).chopped(1).toInt() : -1;
}

}  // namespace

class TestStatsTab : public QObject {
    Q_OBJECT
  private slots:
    void cell_texts();
    void run_before_loading();
    void run_with_defaults();
    void reuse_switch_on_and_off();
    void iteration_texts();
    void seed_texts();
    void cancel_during_a_long_run();
    void closing_the_window_during_a_run();
    void alpha_waits_for_a_refresh_parameter_does_not();
    void run_analysis_after_a_run();
    void note_rewrites();
    void accessible_names_and_captions();
};

void TestStatsTab::cell_texts() {
    struct Case {
        app::StatsCell cell;
        const char* text;
    };
    // The type held in the cell decides the text: an integer 1000 stays "1000", while a whole
    // double keeps its ".0". Very small and very large doubles take an exponent of at least two
    // digits.
    const Case cases[] = {
        {std::string("A b"), "A b"},
        {std::int64_t{1000}, "1000"},
        {0.0, "0.0"},
        {2.0, "2.0"},
        {1e-05, "1e-05"},
        {1.5e16, "1.5e+16"},
        {0.1, "0.1"},
        {std::nan(""), "nan"},
        {std::int64_t{-3}, "-3"},
    };
    for (const auto& c : cases)
        QCOMPARE(QString::fromStdString(app::stats_cell_text(c.cell)), c.text);
}

void TestStatsTab::run_before_loading() {
    TabHarness h;
    h.click("run_boot_btn");
    QCOMPARE(h.console(), "No data loaded.");
    QVERIFY(!h.state().boot_result);
    QCOMPARE(h.label("prog_label"), "Progress");
}

void TestStatsTab::run_with_defaults() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    // The spy is connected before the click so that it also records the first changes of the bar.
    QSignalSpy bar(h.find<QProgressBar>("prog_bar"), &QProgressBar::valueChanged);
    h.click("run_boot_btn");
    // This check and the next need no wait: the click handler writes the line and disables the
    // button before it returns, while the bootstrap goes on.
    QCOMPARE(h.console(), kRunningDefaults);
    QVERIFY(!h.find("run_boot_btn")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    QVERIFY(h.find("run_boot_btn")->isEnabled());
    QCOMPARE(h.label("prog_label"), "Progress 100%");
    auto* prog = h.find<QProgressBar>("prog_bar");
    QCOMPARE(prog->value(), prog->maximum());
    // The bar moved through the run, never backwards.
    QVERIFY(bar.count() > 3);
    for (int i = 1; i < bar.count(); ++i) QVERIFY(bar[i][0].toInt() >= bar[i - 1][0].toInt());

    QCOMPARE(headers(h.table("pairs_table")), (QStringList{"param", "A", "B", "diff", "ci_low",
                                                           "ci_high", "p_bootstrap", "n_boot"}));
    QCOMPARE(h.table("pairs_table")->rowCount(), 1);
    QCOMPARE(h.table("pairs_table")->item(0, 7)->text(), "1000");
    QCOMPARE(headers(h.table("letters_table")), (QStringList{"Treatment", "Letters"}));
    QCOMPARE(h.table("letters_table")->rowCount(), 2);
    QCOMPARE(headers(h.table("means_se_table")).front(), "Treatment");
    QCOMPARE(headers(h.table("means_se_table")).size(), 6);
    QCOMPARE(column_texts(h.table("means_se_table"), 0), (QStringList{"A", "B"}));

    // Seed 2024 again, without reuse: the very same tables.
    const QStringList first = row_texts(h.table("pairs_table"), 0);
    // With the switch on, the next click would only show the kept result. Since a click that
    // starts a run puts the "Running" line in the console at once, the wait below cannot be met by
    // the first run's "Bootstrap done."
    h.click("reuse_sw");
    h.click("run_boot_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    QCOMPARE(row_texts(h.table("pairs_table"), 0), first);
}

void TestStatsTab::reuse_switch_on_and_off() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    // A ready-made result of 100 iterations, put straight into the state. The 100 in the pairs
    // table below shows that it was used, as a new run would have made the default 1000.
    h.state().boot_result = borderline_result(true);
    h.window->log("marker");
    h.click("run_boot_btn");
    // A result and the switch on: the tables show the result again, and nothing runs.
    QCOMPARE(h.console(), "marker");
    QVERIFY(!h.window->findChild<app::StatsTab*>()->bootstrap_running());
    QCOMPARE(h.label("prog_label"), "Progress");
    QCOMPARE(h.table("pairs_table")->item(0, 7)->text(), "100");
    QCOMPARE(column_texts(h.table("letters_table"), 0), (QStringList{"B", "A"}));

    h.click("reuse_sw");
    h.type("boot_iters", "50");
    h.click("run_boot_btn");
    QCOMPARE(h.console(), QString::fromUtf8("Running bootstrap (n=50, α=0.05) ..."));
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    QCOMPARE(h.table("pairs_table")->item(0, 7)->text(), "50");
}

void TestStatsTab::iteration_texts() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    h.click("reuse_sw");

    // Not a whole number: nothing at all changes, not even the cancel flag.
    for (const char* bad : {"abc", "12.5", "   ", "1e3"}) {
        h.state().cancel_boot = true;
        h.window->log("marker");
        h.type("boot_iters", bad);
        h.click("run_boot_btn");
        QCOMPARE(h.console(), "marker");
        QCOMPARE(h.label("prog_label"), "Progress");
        QVERIFY(h.state().cancel_boot);
        QVERIFY(!h.state().boot_result);
    }

    h.type("boot_iters", "");
    // cancel_boot is still true from the loop above; the n_boot of 1000 below shows that a
    // leftover flag does not cut the new run short.
    h.click("run_boot_btn");
    QCOMPARE(h.console(), kRunningDefaults);
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    QCOMPARE(h.table("pairs_table")->item(0, 7)->text(), "1000");

    // Blanks around the number and a plus sign are accepted. Zero iterations still give a result,
    // but one without samples: there are no pairs or letters to show, and the means table keeps
    // its two treatments with a dash in each of the five value columns.
    h.type("boot_iters", " +0 ");
    h.click("run_boot_btn");
    QCOMPARE(h.console(), QString::fromUtf8("Running bootstrap (n=0, α=0.05) ..."));
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    QCOMPARE(h.label("prog_label"), "Progress 100%");
    QVERIFY(h.state().boot_result);
    QVERIFY(is_placeholder(h.table("pairs_table")));
    QVERIFY(is_placeholder(h.table("letters_table")));
    auto* means = h.table("means_se_table");
    QCOMPARE(means->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c < 6; ++c) QCOMPARE(means->item(r, c)->text(), QString::fromUtf8("–"));

    // One above the limit of 10000000. The failed run also drops the result of the run before it,
    // which was still set a few lines above.
    h.type("boot_iters", "10000001");
    h.click("run_boot_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(),
                              "Bootstrap error: Iteration count must be at most 10000000.", 60000);
    QCOMPARE(h.label("speed_label"), "The run stopped with an error.");
    QVERIFY(!h.state().boot_result);
    QVERIFY(is_placeholder(h.table("means_se_table")));
}

void TestStatsTab::seed_texts() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    h.click("reuse_sw");
    h.type("boot_iters", "20");
    // Unlike the iteration count, a seed text that is not a whole number does not stop the run
    // from going ahead.
    for (const char* unseeded : {"", "None", "12.5", "abc"}) {
        h.type("seed_tf", unseeded);
        h.click("run_boot_btn");
        QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
        QVERIFY(h.state().boot_result);
    }
    h.type("seed_tf", "-1");
    h.click("run_boot_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(),
                              "Bootstrap error: Seed must be a non-negative whole number.", 60000);
    QVERIFY(!h.state().boot_result);
    for (const char* name : {"pairs_table", "letters_table", "means_se_table"})
        QVERIFY(is_placeholder(h.table(name)));
}

void TestStatsTab::cancel_during_a_long_run() {
    TabHarness h;
    h.open_and_analyse(larger_experiment());
    constexpr int kIterations = 2'000'000;
    h.type("boot_iters", QString::number(kIterations));
    h.click("run_boot_btn");
    // The 1% seen here is the lower bound checked after Cancel: 2000000 / 100 = 20000 iterations.
    QTRY_VERIFY_WITH_TIMEOUT(progress_percent(h.label("prog_label")) >= 1, 60000);

    // The window serves everything else meanwhile: the old (absent) result, a chart preview.
    auto* stats = h.window->findChild<app::StatsTab*>();
    QVERIFY(stats->bootstrap_running());
    QVERIFY(!h.find("run_boot_btn")->isEnabled());
    h.click("btn_update_view");
    QVERIFY(is_placeholder(h.table("pairs_table")));
    // isVisible is true only on the page being shown, so the chart's tab has to be current before
    // the check.
    h.find<QTabWidget>("tabs")->setCurrentIndex(2);
    h.click("btn_preview");
    QVERIFY(h.find("chart_img")->isVisible());
    h.find<QTabWidget>("tabs")->setCurrentIndex(4);

    h.click("cancel_btn");
    // The label changes at once, but the run stops later; the result may be read only after the
    // console reports the end.
    QVERIFY(h.label("speed_label").startsWith("Cancelling"));
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    QCOMPARE(h.label("prog_label"), "Progress 100%");
    QVERIFY(h.find("run_boot_btn")->isEnabled());
    // One row for each finished iteration. The count must reach the 1% already seen and stay below
    // the number asked for, or the cancel had no effect. The pairs table shows this count as
    // n_boot in place of the 2000000.
    const auto completed = h.state().boot_result->front().second.rows();
    QVERIFY(completed >= kIterations / 100);
    QVERIFY(completed < std::size_t{kIterations});
    QCOMPARE(h.table("pairs_table")->item(0, 7)->text(), QString::number(completed));
    // The run ends as a complete one would, and the line below the bar says what it kept.
    QVERIFY(h.label("speed_label")
                .startsWith(QString::number(completed) + " of " + QString::number(kIterations) +
                            " iterations kept, "));
}

void TestStatsTab::closing_the_window_during_a_run() {
    TabHarness h;
    h.open(h.workbook("larger.xlsx", larger_experiment()));
    h.type("boot_iters", "2000000");
    h.click("run_boot_btn");
    QTRY_VERIFY_WITH_TIMEOUT(progress_percent(h.label("prog_label")) >= 1, 60000);
    // Nothing is checked afterwards: the test passes if the window can be closed and destroyed
    // during the run without a crash or a hang. processEvents then delivers events still queued.
    // From the reset on h.window is null, so no call that uses the window may follow.
    h.window->close();
    h.window.reset();
    QCoreApplication::processEvents();
}

void TestStatsTab::alpha_waits_for_a_refresh_parameter_does_not() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    // In this result the two treatments share a letter for R0 at α 0.05 but not at 0.10, so the
    // letters tell which α a table was made with.
    h.state().boot_result = borderline_result(true);
    h.click("btn_update_view");
    auto* letters = h.table("letters_table");
    auto* means = h.table("means_se_table");
    QCOMPARE(row_texts(letters, 0), (QStringList{"B", "a"}));
    QCOMPARE(row_texts(letters, 1), (QStringList{"A", "a"}));
    const QStringList means_before = row_texts(means, 0);

    h.choose("alpha_dd", "0.10");
    QCOMPARE(row_texts(letters, 0), (QStringList{"B", "a"}));
    QCOMPARE(row_texts(means, 0), means_before);

    // A new parameter refreshes at once, with the α chosen since.
    h.choose("param_dd", "T");
    QCOMPARE(h.table("pairs_table")->item(0, 0)->text(), "T");
    QVERIFY(row_texts(means, 0) != means_before);
    QVERIFY(means->item(0, 1)->text().endsWith(" b"));
    h.choose("param_dd", "R0");
    QCOMPARE(row_texts(letters, 0), (QStringList{"B", "a"}));
    QCOMPARE(row_texts(letters, 1), (QStringList{"A", "b"}));
}

void TestStatsTab::run_analysis_after_a_run() {
    TabHarness h;
    h.open(h.workbook("good.xlsx", good_experiment()));
    h.type("boot_iters", "30");
    h.click("run_boot_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    const QStringList shown = row_texts(h.table("pairs_table"), 0);

    // The analysis discards the bootstrap result without touching the tables. They show the old
    // numbers until the next refresh finds no result and puts the placeholders in.
    h.click("btn_run");
    QCOMPARE(h.console(), "Done.");
    QVERIFY(!h.state().boot_result);
    QCOMPARE(row_texts(h.table("pairs_table"), 0), shown);
    h.click("btn_update_view");
    for (const char* name : {"pairs_table", "letters_table", "means_se_table"})
        QVERIFY(is_placeholder(h.table(name)));
}

void TestStatsTab::note_rewrites() {
    TabHarness h;
    const QString defaults = "Displayed results use n_boot=1000, seed=2024, cache=ON" + kTip;
    QCOMPARE(h.label("boot_note"), defaults);
    h.open(h.workbook("good.xlsx", good_experiment()));
    h.type("boot_iters", "40");
    h.type("seed_tf", "");
    h.click("run_boot_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), "Bootstrap done.", 60000);
    // The run does not rewrite the note, which still shows the defaults although 40 iterations
    // were used. The switch and the update button do, from the texts in the fields as they stand:
    // an empty seed becomes None, and "abc" appears as typed.
    QCOMPARE(h.label("boot_note"), defaults);
    h.click("reuse_sw");
    QCOMPARE(h.label("boot_note"), "Displayed results use n_boot=40, seed=None, cache=OFF" + kTip);
    h.type("boot_iters", "abc");
    h.click("btn_update_view");
    QCOMPARE(h.label("boot_note"), "Displayed results use n_boot=abc, seed=None, cache=OFF" + kTip);
}

void TestStatsTab::accessible_names_and_captions() {
    TabHarness h;
    const std::pair<const char*, const char*> names[] = {
        {"pairs_table", "Pairwise comparisons"},
        {"letters_table", "Letters"},
        {"means_se_table", "Means ± SE"},
        {"prog_bar", "Progress"},
        {"boot_iters", "Iterations (n-boot)"},
        {"seed_tf", "Seed (optional)"},
        {"alpha_dd", "α (significance)"},
        {"param_dd", "Parameter"},
        {"reuse_sw", "Reuse samples (no recompute)"},
    };
    for (const auto& [name, accessible] : names)
        QCOMPARE(h.find(name)->accessibleName(), QString::fromUtf8(accessible));
    QVERIFY(h.find<QAbstractButton>("reuse_sw")->isCheckable());
    for (const char* name : {"boot_iters", "seed_tf", "alpha_dd", "param_dd", "reuse_sw"}) {
        bool has_caption = false;
        // All labels of the window are searched, and a caption counts only when its buddy is this
        // very field; a label that merely stands beside it does not.
        for (auto* caption : h.window->findChildren<QLabel*>())
            has_caption = has_caption || caption->buddy() == h.find(name);
        QVERIFY2(has_caption, name);
    }
}

QTEST_MAIN(TestStatsTab)
#include "test_stats_tab.moc"
