// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a run's speed line: how long it took and how long it still needs.
#include <QTest>

#include "app/run_panel.h"

class TestRunPanel : public QObject {
    Q_OBJECT
  private slots:
    void durations();
};

void TestRunPanel::durations() {
    struct Case {
        double seconds;
        const char* elapsed;
        const char* left;
    };
    const Case cases[] = {
        {0.0, "0.00 s", "0 s"},
        {0.53, "0.53 s", "1 s"},
        {0.996, "1.0 s", "1 s"},
        {5.34, "5.3 s", "6 s"},
        {9.96, "10 s", "10 s"},
        {41.2, "41 s", "42 s"},
        {185.0, "3 min 05 s", "3 min 05 s"},
        {3720.0, "1 h 02 min", "1 h 02 min"},
        {-2.0, "0.00 s", "0 s"},
    };
    for (const auto& c : cases) {
        QCOMPARE(app::elapsed_text(c.seconds), c.elapsed);
        QCOMPARE(app::time_left_text(c.seconds), c.left);
    }
}

QTEST_MAIN(TestRunPanel)
#include "test_run_panel.moc"
