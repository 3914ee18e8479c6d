// SPDX-License-Identifier: GPL-3.0-or-later
// The Projection tab through its real widgets: disabled before a two-sex run, the projection of
// the Two-sex tab's run with its bootstrap (the action's own numbers), changed settings greying
// the results, failures in the console, Cancel keeping the iterations done, the copy, the
// preview and the two-sex export writing the projection.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "actions/projection.h"
#include "app/projection_tab.h"
#include "app/twosex_tab.h"
#include "tab_harness.h"

using namespace app_test;

namespace {

// Each slot builds its own TabHarness, so no window or data passes from one test to the next.
// Except for the test of the disabled tab, each first calls run_twosex, because the projection
// works on the two-sex run held in the harness's state. The tests then set widgets by their object
// names, click the run or export button and wait on the console or an active flag, since the work
// ends after the click returns. One test takes its expected numbers from the actions functions,
// called directly with equal settings.
const QString kDone = "Projection done.";

// A has males, B none: a start of males cannot be projected in B.
std::vector<Sheet> experiment() {
    using S = std::string;
    // IDs run on across both treatments, so the egg and consumption rows can name an individual.
    // Immature plus adult days give lifespans of 15, 15 and 18 days in A, and 12 and 12 in B.
    Sheet ind{"individuals",
              {{S("Treatment"), S("ID"), S("Sex"), S("ImmatureDays"), S("AdultDays")},
               {S("A"), 1.0, S("F"), 10.0, 5.0},
               {S("A"), 2.0, S("M"), 11.0, 4.0},
               {S("A"), 3.0, S("F"), 12.0, 6.0},
               {S("B"), 4.0, S("F"), 9.0, 3.0},
               {S("B"), 5.0, S("F"), 10.0, 2.0}}};
    Sheet eggs{"eggs",
               {{S("Treatment"), S("FemaleID"), S("AdultDay"), S("Eggs")},
                {S("A"), 1.0, 1.0, 4.0},
                {S("A"), 1.0, 2.0, 6.0},
                {S("A"), 3.0, 1.0, 5.0},
                {S("B"), 4.0, 1.0, 3.0},
                {S("B"), 5.0, 2.0, 2.0}}};
    return {ind, eggs};
}

// The experiment with what the individuals of A ate; B has no consumption row.
std::vector<Sheet> eating_experiment() {
    using S = std::string;
    auto sheets = experiment();
    Sheet food{"consumption", {{S("Treatment"), S("ID"), S("Age"), S("Amount")}}};
    // Thirteen ages, 2 to 14, for each of the three individuals of A, with amounts rising from 4
    // to 16. The last age stays below the shortest lifespan in A, 15 days, so no row falls after a
    // death.
    for (double id : {1.0, 2.0, 3.0})
        for (double age = 2; age < 15; ++age) food.rows.push_back({S("A"), id, age, 2.0 + age});
    sheets.push_back(food);
    return sheets;
}

// Returns false if the analysis has not ended within 60 seconds. The outcome goes back as a bool
// because the QTest check macros return from the function they stand in, so only a QVERIFY in the
// test itself stops that test.
bool run_twosex(TabHarness& h, const char* iterations, bool eats = false) {
    h.open(h.workbook(eats ? "projection_eats.xlsx" : "projection.xlsx",
                      eats ? eating_experiment() : experiment()));
    h.type("ts_boot_iters", iterations);
    h.type("ts_seed_tf", "7");
    h.click("ts_run_btn");
    return QTest::qWaitFor([&] { return h.console().startsWith("Two-sex analysis done"); }, 60000);
}

app::ProjectionTab* tab(const TabHarness& h) {
    return h.window->findChild<app::ProjectionTab*>();
}

}  // namespace

class TestProjectionTab : public QObject {
    Q_OBJECT
  private slots:
    void waits_for_a_two_sex_run();
    void projects_the_two_sex_run_with_its_bootstrap();
    void changed_settings_and_failures();
    void cancel_keeps_the_iterations_done();
    void the_two_sex_export_writes_the_projection();
    void consumption_joins_the_daily_table_and_the_figures();
};

void TestProjectionTab::consumption_joins_the_daily_table_and_the_figures() {
    TabHarness h;
    QVERIFY(run_twosex(h, "20", true));
    h.find<QSpinBox>("pj_days_sb")->setValue(20);
    h.click("pj_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), kDone, 60000);
    const QStringList head = headers(h.table("pj_daily_table"));
    QVERIFY(head.contains("Consumption (cumulative)"));
    QCOMPARE(head.last(), QString("Consumption 97.5%"));
    auto* kind = h.find<QComboBox>("pj_fig_kind_dd");
    QCOMPARE(kind->count(), 3);
    h.choose("pj_fig_kind_dd", "Projected consumption");
    h.click("pj_preview_btn");
    QVERIFY(!h.find("pj_fig_img")->isHidden());
    // B is projected all the same; only its consumption figure is refused, with a message in the
    // console.
    h.choose("pj_fig_treatment_dd", "B");
    h.click("pj_preview_btn");
    QCOMPARE(h.console(), QString("This treatment has no consumption data."));
    // A run without consumption data offers the two figures of numbers.
    QVERIFY(run_twosex(h, "0"));
    h.click("pj_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), kDone, 60000);
    QCOMPARE(kind->count(), 2);
    QVERIFY(!headers(h.table("pj_daily_table")).contains("Consumption"));
}

void TestProjectionTab::waits_for_a_two_sex_run() {
    TabHarness h;
    QCOMPARE(h.label("pj_info"), QString("Run the two-sex analysis first (Two-sex tab)."));
    QVERIFY(!h.find<QPushButton>("pj_run_btn")->isEnabled());
    QVERIFY(!h.find<QCheckBox>("pj_boot_cb")->isEnabled());
    QCOMPARE(h.find<QSpinBox>("pj_days_sb")->value(), 60);
    QCOMPARE(h.find<QLineEdit>("pj_eggs_tf")->text(), QString("10"));
}

void TestProjectionTab::projects_the_two_sex_run_with_its_bootstrap() {
    TabHarness h;
    QVERIFY(run_twosex(h, "60"));
    QVERIFY(h.find<QPushButton>("pj_run_btn")->isEnabled());
    QVERIFY(h.find<QCheckBox>("pj_boot_cb")->isChecked());
    QCOMPARE(h.label("pj_boot_info"), QString("60 iterations, seed 7"));
    QCOMPARE(h.find<QListWidget>("pj_treatments")->count(), 2);
    h.find<QSpinBox>("pj_days_sb")->setValue(30);
    h.click("pj_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), kDone, 60000);

    // The action's own numbers for the same run and settings.
    const auto& source = *h.state().twosex;
    // Only the days and treatments are set, so the match below also holds the tab's other starting
    // values to the defaults of this struct.
    actions::ProjectionSettings settings;
    settings.days = 30;
    settings.treatments = {"A", "B"};
    actions::ProjectionRun expected =
        actions::project_twosex(source.run.cohorts.cohorts, source.run.estimates, settings);
    // Adds the bands to expected in place, so it must follow project_twosex and come before
    // daily_table. The 60 and 7 repeat the two-sex run's iterations and seed; other values would
    // give other bands.
    actions::bootstrap_projection(expected, source.run.cohorts.cohorts, 60, 7, 1);
    const QTableWidget* summary = h.table("pj_summary_table");
    QCOMPARE(headers(summary), QStringList({"", "A", "B"}));
    QCOMPARE(
        row_texts(summary, 0),
        QStringList({QString::fromUtf8("λ"), QString::number(expected.treatments[0].lambda, 'f', 4),
                     QString::number(expected.treatments[1].lambda, 'f', 4)}));
    QVERIFY(column_texts(summary, 0).contains("Bands"));

    const QTableWidget* daily = h.table("pj_daily_table");
    const auto table = actions::daily_table(expected, 0);
    // Day 0 counts too: 30 days give 31 rows, 0 to 30.
    QCOMPARE(daily->rowCount(), 31);
    QCOMPARE(headers(daily).last(), QString::fromUtf8("Total λ 97.5%"));
    for (int r : {0, 17, 30})
        for (int c = 0; c < daily->columnCount(); ++c)
            QCOMPARE(daily->item(r, c)->text(),
                     QString::fromStdString(
                         table.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
    h.choose("pj_treatment_dd", "B");
    QCOMPARE(daily->item(30, 1)->text(),
             QString::fromStdString(actions::daily_table(expected, 1).rows[30][1]));

    h.click("pj_copy_btn");
    QVERIFY(QGuiApplication::clipboard()->text().startsWith("Day\tPre-adult\tFemale\tTotal"));
    h.choose("pj_fig_kind_dd", "Stable age-stage distribution");
    h.click("pj_preview_btn");
    QVERIFY(!h.find("pj_fig_img")->isHidden());
}

void TestProjectionTab::changed_settings_and_failures() {
    TabHarness h;
    QVERIFY(run_twosex(h, "0"));
    QVERIFY(!h.find<QCheckBox>("pj_boot_cb")->isEnabled());
    h.click("pj_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), kDone, 60000);
    QVERIFY(h.find("pj_changed")->isHidden());
    // The finished run used another number of days, so its results no longer match the form: the
    // note appears and the summary is disabled.
    h.find<QSpinBox>("pj_days_sb")->setValue(10);
    QVERIFY(!h.find("pj_changed")->isHidden());
    QCOMPARE(h.label("pj_changed"), QString("Settings changed: run the projection again."));
    QVERIFY(!h.find("pj_summary_table")->isEnabled());

    h.find<QRadioButton>("pj_stages_rb")->setChecked(true);
    QTableWidget* stages = h.table("pj_stage_table");
    QCOMPARE(column_texts(stages, 0), QStringList({"Pre-adult", "Female", "Male"}));
    // No count has been entered yet. This error is in the console as soon as the click returns, so
    // no wait is needed.
    h.click("pj_run_btn");
    QCOMPARE(h.console(), QString("Projection error: Give at least one stage a count above 0."));
    // Row 2 is Male, by the stage names compared above. A has that stage and B has not, so this
    // start suits only one of the two checked treatments.
    stages->item(2, 1)->setText("2");
    h.click("pj_run_btn");
    QTRY_VERIFY_WITH_TIMEOUT(h.console().startsWith("Projection error: "), 60000);
    QCOMPARE(h.console(), QString("Projection error: treatment 'B' has no stage 'Male' (its "
                                  "stages: Pre-adult, Female)."));
    // Unchecking B leaves its stages out.
    h.find<QListWidget>("pj_treatments")->item(1)->setCheckState(Qt::Unchecked);
    h.click("pj_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), kDone, 60000);
    QCOMPARE(headers(h.table("pj_summary_table")), QStringList({"", "A"}));
    QVERIFY(h.find("pj_changed")->isHidden());
}

void TestProjectionTab::cancel_keeps_the_iterations_done() {
    TabHarness h;
    QVERIFY(run_twosex(h, "200000"));
    // 3650 days make each iteration slow, so that the 200000 of them are not finished when Cancel
    // is clicked.
    h.find<QSpinBox>("pj_days_sb")->setValue(3650);
    h.click("pj_run_btn");
    QTRY_VERIFY_WITH_TIMEOUT(h.find<QPushButton>("pj_cancel_btn")->isEnabled(), 10000);
    QTest::qWait(300);
    h.click("pj_cancel_btn");
    // Cancel only asks the run to stop. Waiting for run_active to turn false ensures that the
    // final message is there to read.
    QTRY_VERIFY_WITH_TIMEOUT(!tab(h)->run_active(), 60000);
    QVERIFY2(h.console().startsWith("Projection cancelled: "), qPrintable(h.console()));
    QVERIFY(h.console().contains(" of 200000 iterations kept."));
}

void TestProjectionTab::the_two_sex_export_writes_the_projection() {
    TabHarness h;
    QVERIFY(run_twosex(h, "30"));
    // pj_run_btn is never clicked in this test: the export makes the projection itself, so it
    // needs only the finished two-sex run.
    h.find<QSpinBox>("pj_days_sb")->setValue(12);
    const fs::path folder = h.dir() / "export";
    h.click("ts_export_btn");
    h.choosers->answer_folder(folder);
    QTRY_VERIFY_WITH_TIMEOUT(!h.window->findChild<app::TwoSexTab*>()->export_active(), 120000);
    QVERIFY2(h.console().startsWith("Two-sex exports written."), qPrintable(h.console()));
    QVERIFY(fs::is_regular_file(folder / "twosex_figures" / "twosex_projection.pdf"));
    QVERIFY(fs::is_regular_file(folder / "twosex_figures" / "twosex_stable_B.pdf"));
}

// QTEST_MAIN supplies main(). The moc output is included at the end because the Q_OBJECT class is
// declared in this .cpp file and must be known before it.
QTEST_MAIN(TestProjectionTab)
#include "test_projection_tab.moc"
