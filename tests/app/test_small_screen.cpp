// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a small screen (1024 x 700, the test's screen): it opens no larger than the
// screen, and every tab's content fits its width or scrolls, with nothing cut.
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "app/status_line.h"
#include "tab_harness.h"

using namespace app_test;

class TestSmallScreen : public QObject {
    Q_OBJECT
  private slots:
    void every_tab_fits_or_scrolls();
};

void TestSmallScreen::every_tab_fits_or_scrolls() {
    TabHarness h;
    QCOMPARE(h.window->size(), QSize(1024, 700));
    // Six treatments of long names make the widest tables.
    std::vector<Sheet> sheets = good_experiment();
    for (auto& sheet : sheets) {
        const auto rows = sheet.rows;
        for (int copy = 1; copy <= 2; ++copy)
            for (std::size_t r = 1; r < rows.size(); ++r) {
                auto row = rows[r];
                row[0] = std::get<std::string>(row[0]) + " sprayed twice a week, copy " +
                         std::to_string(copy);
                sheet.rows.push_back(row);
            }
    }
    h.open_and_analyse(sheets);
    // Filled tables too: the two-sex parameters at some iterations.
    h.type("ts_boot_iters", "20");
    h.click("ts_run_btn");
    QTRY_COMPARE_WITH_TIMEOUT(h.console(), QString("Two-sex analysis done."), 60000);
    auto* tabs = h.find<QTabWidget>("tabs");
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QWidget* page = tabs->widget(i);
        // Nothing of a page reaches past the window's right edge.
        const QRect shown(page->mapTo(h.window.get(), QPoint(0, 0)), page->size());
        QVERIFY2(h.window->rect().contains(shown), qPrintable(tabs->tabText(i)));
        // A page that scrolls does so downwards only: its rows wrap into its width.
        if (auto* area = qobject_cast<QScrollArea*>(page)) {
            QVERIFY2(area->widget()->minimumSizeHint().width() <= area->viewport()->width(),
                     qPrintable(tabs->tabText(i)));
            QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        }
    }
    // The status line stays on the screen.
    auto* status = h.find<app::StatusLine>("status_line");
    QVERIFY(status->isVisible());
    QVERIFY(h.window->rect().contains(
        QRect(status->mapTo(h.window.get(), QPoint(0, 0)), status->size())));
}

QTEST_MAIN(TestSmallScreen)
#include "test_small_screen.moc"
