// SPDX-License-Identifier: GPL-3.0-or-later
// The Charts tab through its real widgets: figure size, preview, single-chart save, the
// formatted table export and the full export on its own thread.
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <cmath>
#include <fstream>

#include "app/charts_tab.h"
#include "app/preview_image.h"
#include "stats/bootstrap.h"
#include "tab_harness.h"
#include "workbook/xlsx_reader.h"

using namespace app_test;

namespace {

// Drives the Charts tab by clicks and typed text and checks the console line, the preview image
// and the files written to a temporary folder. Each test builds its own window, so nothing carries
// over between them. Saves and exports go in two steps, a click that queues a folder request and
// an answer that starts the writing, and several tests change options or data between the two to
// pin down which moment counts. The helpers here supply a workbook with a third treatment and look
// into written folders and files.
std::vector<Sheet> with_treatment_c() {
    auto sheets = good_experiment();
    using S = std::string;
    sheets[0].rows.push_back({S("C"), 6.0, S("F"), 7.0, 4.0});
    sheets[1].rows.push_back({S("C"), 6.0, 1.0, 2.0});
    return sheets;
}

std::size_t files_in(const fs::path& folder) {
    std::size_t n = 0;
    // Subfolders count too but are not entered; a missing folder throws instead of giving 0.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

std::string first_bytes(const fs::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    // Filled with zero bytes, so a missing or shorter file gives a text that can't equal the
    // expected signature.
    std::string out(n, '\0');
    in.read(out.data(), static_cast<std::streamsize>(n));
    return out;
}

}  // namespace

class TestChartsTab : public QObject {
    Q_OBJECT
  private slots:
    void figure_size_rule();
    void preview_needs_analysis_and_a_ticked_treatment();
    void preview_box_of_an_extreme_size();
    void preview_fits_the_box_of_the_size_fields();
    void preview_after_loading_an_unanalysed_workbook();
    void new_analysis_redraws_a_shown_preview();
    void preview_is_scrolled_into_sight();
    void save_fixes_its_options_at_the_click();
    void save_cancelled_and_failing();
    void formatted_table_needs_a_run();
    void formatted_table_is_computed_at_the_click();
    void full_export_draws_every_treatment();
    void closing_the_window_during_a_full_export();
    void accessible_names_and_captions();
};

void TestChartsTab::figure_size_rule() {
    TabHarness h;
    auto* tab = h.window->findChild<app::ChartsTab*>();
    struct Case {
        const char* width;
        const char* height;
        double w, h;
    };
    // An empty field takes its own default, 8 or 6: "7.5" with "" gives 7.5 x 6. An entry that is
    // no number spoils both: "12" with "abc" gives 8 x 6, not 12 x 6. Zero, negative and
    // non-finite widths are refused, and so is a decimal comma.
    const Case cases[] = {
        {"8", "6", 8, 6},   {"", "10", 8, 10},    {"   ", "6", 8, 6},  {"7,5", "6", 8, 6},
        {"0", "6", 8, 6},   {"-3", "6", 8, 6},    {"12", "abc", 8, 6}, {"inf", "6", 8, 6},
        {"nan", "6", 8, 6}, {" 10 ", "5", 10, 5}, {"7.5", "", 7.5, 6}, {"", "", 8, 6},
    };
    for (const auto& c : cases) {
        h.type("width_in", c.width);
        h.type("height_in", c.height);
        const plot_utils::FigSize size = tab->current_figsize();
        QVERIFY2(size.width == c.w && size.height == c.h, c.width);
    }
}

void TestChartsTab::preview_needs_analysis_and_a_ticked_treatment() {
    TabHarness h;
    h.click("btn_preview");
    QCOMPARE(h.console(), "No analysis loaded.");
    h.click("btn_save_chart");
    QCOMPARE(h.console(), "No analysis loaded.");
    QVERIFY(h.choosers->folder_requests.empty());

    h.open_and_analyse();
    // The boxes start ticked, so one click each leaves no treatment selected.
    for (QCheckBox* box : h.checks()) box->click();
    for (const char* button : {"btn_preview", "btn_save_chart"}) {
        // Replaces the last line, so the second button has to log the message itself.
        h.window->log("marker");
        h.click(button);
        QCOMPARE(h.console(), "Select at least one treatment.");
    }
    QVERIFY(h.choosers->folder_requests.empty());
    QVERIFY(h.find("chart_img")->isHidden());
    QCOMPARE(h.find<app::PreviewImage>("chart_img")->box(), QSize(980, 560));
}

// A valid but extreme size gives a box as tall as a widget may be, not an overflowed height.
void TestChartsTab::preview_box_of_an_extreme_size() {
    TabHarness h;
    h.open_and_analyse();
    h.type("width_in", "0.001");
    h.type("height_in", "10000");
    h.click("btn_preview");
    // 980 x 10000 / 0.001 is 9.8 billion, while an int ends near 2.1 billion.
    QCOMPARE(h.find<app::PreviewImage>("chart_img")->box(), QSize(980, QWIDGETSIZE_MAX));
}

void TestChartsTab::preview_fits_the_box_of_the_size_fields() {
    TabHarness h;
    h.open_and_analyse();
    auto* img = h.find<app::PreviewImage>("chart_img");
    struct Case {
        const char* width;
        const char* height;
        bool overlay;
        // 980 x height / width with the fraction dropped: 980 x 3 / 8 = 367.5 gives 367, and 980 x
        // 8 / 6 = 1306.7 gives 1306.
        int box_height;
    };
    // Stacked panels grow with the treatments, but the box keeps the fields' proportions.
    const Case cases[] = {{"8", "6", true, 735},
                          {"8", "3", true, 367},
                          {"6", "8", true, 1306},
                          {"8", "6", false, 735}};
    for (const auto& c : cases) {
        h.type("width_in", c.width);
        h.type("height_in", c.height);
        if (h.find<QAbstractButton>("overlay_switch")->isChecked() != c.overlay)
            h.click("overlay_switch");
        h.window->log("marker");
        h.click("btn_preview");
        // A preview that succeeds logs nothing, so the marker is still the last line.
        QCOMPARE(h.console(), "marker");
        QVERIFY(img->isVisible());
        QCOMPARE(img->box(), QSize(980, c.box_height));
        // A tab narrower than the box shrinks it, in proportion.
        QTRY_VERIFY2(std::abs(img->height() - img->width() * c.box_height / 980) <= 1,
                     qPrintable(QString("%1x%2").arg(img->width()).arg(img->height())));
        QVERIFY(img->width() <= 980);
        // The picture fits whole, touching two sides of the box, its proportions kept.
        const QRect shown = img->picture_rect();
        QVERIFY(img->rect().contains(shown));
        QVERIFY(shown.width() >= img->width() - 1 || shown.height() >= img->height() - 1);
        const QSize picture = img->picture().size();
        QVERIFY(std::abs(double(shown.width()) / shown.height() -
                         double(picture.width()) / picture.height()) < 0.01);
        // Stacked panels make a picture taller than the box's shape, so it fills the height and
        // leaves over a quarter of the width empty.
        if (!c.overlay)
            QVERIFY(shown.height() >= img->height() - 1 && shown.width() < img->width() * 3 / 4);
    }
}

void TestChartsTab::preview_after_loading_an_unanalysed_workbook() {
    TabHarness h;
    h.open_and_analyse();
    h.open(h.workbook("other.xlsx", with_treatment_c()));
    const QString loaded = h.console();
    // Two boxes, not three: treatment C isn't listed until its workbook is analysed.
    QCOMPARE(h.checks().size(), std::size_t{2});
    h.click("btn_preview");
    QCOMPARE(h.console(), loaded);
    QVERIFY(h.find("chart_img")->isVisible());
    // Its name says which chart it is; the charts are still the first workbook's, as the line
    // above them says.
    QCOMPARE(h.find("chart_img")->accessibleName(), "Chart preview: lx of A, B, overlaid");
    QVERIFY(h.label("charts_origin").contains("not on other.xlsx loaded since"));
}

// A preview drawn for one workbook is not left under the treatment list of the next.
void TestChartsTab::new_analysis_redraws_a_shown_preview() {
    TabHarness h;
    auto* img = h.find<app::PreviewImage>("chart_img");
    h.open_and_analyse();
    QVERIFY(img->isHidden());  // no preview yet: the analysis shows none
    h.click("btn_preview");
    const QImage first = img->picture().toImage();

    h.open(h.workbook("other.xlsx", with_treatment_c()));
    // The preview button is not clicked between this and the checks: the analysis alone must
    // redraw the picture.
    h.click("btn_run");
    QCOMPARE(h.console(), QString("Done."));
    QVERIFY(img->isVisible());
    const QImage redrawn = img->picture().toImage();
    QVERIFY(redrawn != first);
    h.click("btn_preview");
    QCOMPARE(img->picture().toImage(), redrawn);  // what a click on the new analysis shows
}

void TestChartsTab::preview_is_scrolled_into_sight() {
    TabHarness h;
    h.open_and_analyse();
    auto* tab = h.window->findChild<app::ChartsTab*>();
    auto* img = h.find<app::PreviewImage>("chart_img");
    // Starts from the top, so a value above 0 can only come from the preview.
    tab->verticalScrollBar()->setValue(0);
    h.click("btn_preview");
    // The picture is taller than the tab: its top comes to the top of the view.
    QTRY_VERIFY(tab->verticalScrollBar()->value() > 0);
    // In the viewport's coordinates y = 0 is the upper edge of what is visible, so 0 to 39 means
    // the picture's top is in view and close to that edge.
    const int top = img->mapTo(tab->viewport(), QPoint(0, 0)).y();
    QVERIFY2(top >= 0 && top < 40, qPrintable(QString::number(top)));
}

void TestChartsTab::save_fixes_its_options_at_the_click() {
    TabHarness h;
    h.open_and_analyse();
    h.choose("metric_dd", "mx");
    // From overlaid to stacked panels, which the file name below shows as `multi`.
    h.click("overlay_switch");
    h.choose("dpi_dd", "300");
    h.choose("fmt_dd", "eps");
    h.type("width_in", "3");
    h.type("height_in", "2");
    h.click("btn_save_chart");
    QCOMPARE(h.choosers->folder_requests.size(), std::size_t{1});
    QCOMPARE(h.choosers->folder_requests[0].title, "Choose a folder to save the figure");

    // All changed while the chooser is open: the save is the one of the click.
    h.choose("metric_dd", "ex");
    h.click("overlay_switch");
    h.choose("dpi_dd", "600");
    h.choose("fmt_dd", "png");
    h.type("width_in", "12");
    h.checks().front()->click();
    const fs::path folder = h.dir() / "new" / "charts";
    h.choosers->answer_folder(folder);
    QCOMPARE(h.console(), "Figure saved to: " + app::path_text(folder));
    QCOMPARE(files_in(folder), std::size_t{1});
    const fs::path file = folder / "chart_mx_multi_300dpi.eps";
    // PostScript files begin with these bytes, so the content is checked and not just the
    // extension.
    QCOMPARE(first_bytes(file, 4), std::string("%!PS"));

    // Saved again with the same options: the file is replaced.
    h.click("btn_save_chart");
    h.choosers->answer_folder(folder);
    QCOMPARE(files_in(folder), std::size_t{2});
    QVERIFY(fs::exists(folder / "chart_ex_overlay_600dpi.png"));
    QCOMPARE(QImage(app::path_text(folder / "chart_ex_overlay_600dpi.png")).isNull(), false);
}

void TestChartsTab::save_cancelled_and_failing() {
    TabHarness h;
    h.open_and_analyse();
    h.window->log("marker");
    // Cancelling may arrive as no value or as an empty path; neither may log a line.
    for (const std::optional<fs::path>& cancel :
         {std::optional<fs::path>{}, std::optional(fs::path{})}) {
        h.click("btn_save_chart");
        h.choosers->answer_folder(cancel);
        QCOMPARE(h.console(), "marker");
    }
    // A plain file can't hold a subfolder, so creating `sub` fails without any change of
    // permissions.
    const fs::path blocker = h.dir() / "a_file";
    std::ofstream(blocker) << "x";
    h.click("btn_save_chart");
    h.choosers->answer_folder(blocker / "sub");
    QVERIFY(h.console().startsWith("Export error: "));
}

void TestChartsTab::formatted_table_needs_a_run() {
    TabHarness h;
    h.click("btn_export_fmt_table");
    QCOMPARE(h.console(), "Run bootstrap first to build the formatted table.");
    h.open_and_analyse();
    h.state().boot_result = borderline_result();
    // A new analysis drops the bootstrap result, so the export is refused as if none had been
    // made.
    h.click("btn_run");
    h.click("btn_export_fmt_table");
    QCOMPARE(h.console(), "Run bootstrap first to build the formatted table.");
    QVERIFY(h.choosers->folder_requests.empty());
}

void TestChartsTab::formatted_table_is_computed_at_the_click() {
    TabHarness h;
    h.state().boot_result = borderline_result();
    h.choose("alpha_dd", "0.10");
    h.click("btn_export_fmt_table");
    QCOMPARE(h.choosers->folder_requests.at(0).title,
             "Choose a folder to save 'final_table_formatted.xlsx'");
    // At the click alpha was 0.10 and p = 0.06 is below it, so A and B get different letters. At
    // 0.01 they would share one, so the letters a and b checked below show that the alpha of the
    // click was used.
    h.choose("alpha_dd", "0.01");
    // The result is gone too by the time of the answer, so the request has to carry what the file
    // needs.
    h.state().boot_result.reset();
    const fs::path folder = h.dir() / "tables";
    h.choosers->answer_folder(folder);
    const fs::path file = folder / "final_table_formatted.xlsx";
    QCOMPARE(h.console(), "Formatted table exported to: " + app::path_text(file));

    const lifetable_core::Table table = workbook::XlsxReader(file).read_sheet("table");
    QCOMPARE(table.rows.size(), std::size_t{2});
    const auto r0_of = [&](std::size_t row) {
        // Column 1 holds R0 as text with its letters; `std::get` throws if the cell is anything
        // but a string.
        return QString::fromStdString(std::get<std::string>(table.rows[row][1]));
    };
    QVERIFY(r0_of(0).endsWith(" a"));
    QVERIFY(r0_of(1).endsWith(" b"));
}

void TestChartsTab::full_export_draws_every_treatment() {
    TabHarness h;
    h.click("btn_export_all");
    QCOMPARE(h.console(), "No data loaded.");

    h.open_and_analyse();
    // Unticks B, the last treatment, whose charts are expected all the same.
    h.checks().back()->click();
    h.type("width_in", "2");
    h.type("height_in", "1.5");
    h.click("btn_export_all");
    QCOMPARE(h.choosers->folder_requests.at(0).title,
             "Choose a folder to EXPORT (figures + PDF + ZIP)");

    // The size is the one of the click, the analysis the one of the answer.
    h.type("width_in", "12");
    // Analysed while the chooser is open; C's figures, checked below, can only come from this
    // workbook.
    h.open_and_analyse(with_treatment_c());
    const fs::path folder = h.dir() / "export";
    h.choosers->answer_folder(folder);
    QVERIFY(h.console().startsWith("Exporting everything"));
    // Disabled while the export's thread works, so a second click can't start another; it is
    // enabled again once the export is done.
    QVERIFY(!h.find("btn_export_all")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(h.console().startsWith("All exports generated."), 120000);
    QCOMPARE(h.console(), "All exports generated. Folder: " + app::path_text(folder) +
                              " | ZIP: " + app::path_text(folder / "LifeTable_Outputs.zip"));
    QVERIFY(h.find("btn_export_all")->isEnabled());
    QCOMPARE(files_in(folder / "figures"), std::size_t{18 * 4});
    for (const char* name : {"B_lx_300dpi.png", "C_ex_600dpi.eps", "overlay_mx_300dpi.jpg"})
        QVERIFY2(fs::exists(folder / "figures" / name), name);
    const QImage small(app::path_text(folder / "figures" / "overlay_lx_300dpi.png"));
    // At 300 dpi 2 inches are 600 pixels, and 0.2 inch of slack makes 660; the later width of 12
    // would give about 3600.
    QVERIFY(!small.isNull() && small.width() <= (2 + 0.2) * 300);
    for (const char* name : {"results.xlsx", "LifeTable_Report.pdf", "LifeTable_Outputs.zip"})
        QVERIFY2(fs::exists(folder / name), name);
}

void TestChartsTab::closing_the_window_during_a_full_export() {
    TabHarness h;
    h.open_and_analyse();
    h.click("btn_export_all");
    const fs::path folder = h.dir() / "export";
    h.choosers->answer_folder(folder);
    // Waits for a progress line, so files are already being written when the window closes.
    QTRY_VERIFY_WITH_TIMEOUT(h.console().contains(" files written."), 120000);
    h.window->close();
    // Destroys the window with the export under way; `h.choosers` must not be used from here on.
    h.window.reset();
    // A finished export leaves this ZIP, so its absence shows the export was cut short.
    QVERIFY(!fs::exists(folder / "LifeTable_Outputs.zip"));
}

void TestChartsTab::accessible_names_and_captions() {
    TabHarness h;
    QCOMPARE(h.find("chart_img")->accessibleName(), "Chart preview");
    QVERIFY(h.find<QAbstractButton>("overlay_switch")->isCheckable());
    for (const char* name : {"metric_dd", "overlay_switch", "dpi_dd", "fmt_dd", "width_in",
                             "height_in", "tr_checks"}) {
        bool has_caption = false;
        // A label's buddy is the widget it captions, so one label with this buddy is enough.
        for (auto* caption : h.window->findChildren<QLabel*>())
            has_caption = has_caption || caption->buddy() == h.find(name);
        QVERIFY2(has_caption, name);
    }
}

QTEST_MAIN(TestChartsTab)
#include "test_charts_tab.moc"
