// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/charts_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "actions/actions.h"
#include "actions/full_export.h"
#include "app/app_context.h"
#include "app/background_job.h"
#include "app/controls.h"
#include "app/flow_layout.h"
#include "app/label_control.h"
#include "app/origin_line.h"
#include "app/path_text.h"
#include "app/preview_image.h"
#include "app/toggle_switch.h"
#include "core/error.h"
#include "plots/chart_texts.h"

namespace app {
namespace {

// The treatment box: a faint blue-grey ground inside a thin grey border, drawn here rather
// than by a style sheet so that it follows the theme's palette like every other control.
class TreatmentBox : public QFrame {
  public:
    TreatmentBox() { setObjectName("tr_box"); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // An alpha of 8 out of 255 is about 3 %, so the palette's ground stays visible under the
        // tint.
        p.fillRect(rect(), QColor(0xEC, 0xEF, 0xF1, 8));
        p.setPen(QColor(0xBD, 0xBD, 0xBD));
        // With a one-pixel pen, drawRect paints one pixel more than the rectangle's width and
        // height. For the 420 x 140 box the adjusted 419 x 139 rectangle therefore puts the right
        // and bottom lines on the last visible pixels instead of outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

constexpr int kPreviewWidth = 980;
constexpr int kPreviewStartHeight = 560;
// Handed to render_png whatever the DPI list says; the listed value travels in the chart request
// instead.
constexpr double kPreviewDpi = 160;
constexpr int kDefaultDpi = 600;

// Figures are held by shared ownership only so that a chooser's answer, which must be
// copyable, can carry one from the click to the answer.
using SharedFigure = std::shared_ptr<plot_utils::Figure>;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The label's text shown as typed: "&" would otherwise mark a keyboard mnemonic.
QString as_shown(const std::string& label) {
    return QString::fromStdString(label).replace('&', "&&");
}

QString export_progress_text(std::int64_t written, std::int64_t total) {
    return "Exporting everything (figures + PDF + ZIP)... " + QString::number(written) + " of " +
           QString::number(total) + " files written.";
}

}  // namespace

// The order of the body matters: the build_ methods fill the widget pointers that the buddy and
// the connections at the end use, so those must come after them.
ChartsTab::ChartsTab(AppContext& ctx, QWidget* parent)
    : QScrollArea(parent),
      ctx_(ctx),
      export_job_(std::make_unique<BackgroundJob>()),
      stop_export_(std::make_shared<std::atomic<bool>>(false)) {
    QVBoxLayout* column = make_tab_column(this, "charts_content");
    QWidget* content = widget();
    // The line gets an origin only while a summary is present, so an origin left without its
    // results is not shown as current.
    column->addWidget(new OriginLine(
        "charts_origin", "Charts",
        [this] { return ctx_.state().summary_df ? ctx_.state().analysis_origin : std::nullopt; },
        content));
    column->addWidget(build_options_row());
    auto* treatments_caption = new QLabel("Treatments:", content);
    column->addWidget(treatments_caption);
    column->addWidget(build_treatment_box(), 0, Qt::AlignLeft);
    column->addWidget(build_button_row());
    column->addWidget(make_divider(content));

    chart_img_ = new PreviewImage(content);
    chart_img_->setObjectName("chart_img");
    chart_img_->setAccessibleName("Chart preview");
    chart_img_->set_box({kPreviewWidth, kPreviewStartHeight});
    // Hidden is also the mark for "no preview drawn yet": redraw_shown_preview tests it, and
    // show_picture clears it.
    chart_img_->hide();
    column->addWidget(chart_img_, 0, Qt::AlignLeft);
    column->addStretch(1);
    treatments_caption->setBuddy(tr_checks_);

    connect(btn_preview_, &QPushButton::clicked, this, [this] { render_chart_preview(); });
    connect(btn_save_chart_, &QPushButton::clicked, this, [this] { save_current_chart(); });
    connect(btn_export_all_, &QPushButton::clicked, this, [this] { export_all(); });
    connect(btn_export_fmt_table_, &QPushButton::clicked, this,
            [this] { export_formatted_table(); });
}

// The flag must be set before the job goes, because ~BackgroundJob joins the thread and would
// otherwise wait for the whole export. Doing both in the body keeps the tab's other members alive
// during that wait. Posts still queued are discarded with the job, so neither a progress line nor
// the finishing handler reaches a tab that is gone.
ChartsTab::~ChartsTab() {
    *stop_export_ = true;
    export_job_.reset();
}

QWidget* ChartsTab::build_options_row() {
    auto* row = new QWidget;
    row->setObjectName("charts_row");
    auto* flow = new FlowLayout(row, 16);

    metric_dd_ = make_drop_down({"lx", "mx", "ex"}, "lx", "metric_dd", row);
    overlay_switch_ = new ToggleSwitch(row);
    overlay_switch_->setObjectName("overlay_switch");
    overlay_switch_->setChecked(true);
    dpi_dd_ = make_drop_down({"300", "600"}, "600", "dpi_dd", row);
    fmt_dd_ = make_drop_down({"png", "jpg", "eps"}, "png", "fmt_dd", row);
    width_in_ = make_text_field("8", "width_in", row);
    height_in_ = make_text_field("6", "height_in", row);

    flow->addWidget(label_control("Metric", metric_dd_, 160));
    flow->addWidget(
        label_control("Overlay (multiple treatments on the same chart)", overlay_switch_));
    flow->addWidget(label_control("DPI", dpi_dd_, 120));
    flow->addWidget(label_control("Format", fmt_dd_, 130));
    flow->addWidget(label_control("Width (in)", width_in_, 110));
    flow->addWidget(label_control("Height (in)", height_in_, 110));
    return row;
}

// The box keeps its fixed size however many treatments there are; the list scrolls inside it.
// tr_checks_ starts without boxes and is filled by refresh_treatments_checks.
QWidget* ChartsTab::build_treatment_box() {
    auto* box = new TreatmentBox;
    box->setFixedSize(420, 140);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 8, 8, 8);

    auto* scroller = new QScrollArea(box);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);

    tr_checks_ = new QWidget(scroller);
    tr_checks_->setObjectName("tr_checks");
    tr_checks_layout_ = new QVBoxLayout(tr_checks_);
    tr_checks_layout_->setContentsMargins(0, 0, 0, 0);
    tr_checks_layout_->setSpacing(4);
    // The stretch stays the last item and pushes the boxes to the top; new boxes are inserted
    // before it.
    tr_checks_layout_->addStretch(1);
    scroller->setWidget(tr_checks_);
    // Setting the widget makes it paint its own ground; the box's ground should show through.
    tr_checks_->setAutoFillBackground(false);
    inner->addWidget(scroller);
    return box;
}

QWidget* ChartsTab::build_button_row() {
    auto* row = new QWidget;
    // The row wraps like the options row, so no button is cut off in a narrow window.
    auto* buttons = new FlowLayout(row, 10);
    btn_preview_ = make_button("Preview chart", "btn_preview", row);
    btn_save_chart_ = make_button("Save current chart...", "btn_save_chart", row);
    btn_export_all_ =
        make_button("Export EVERYTHING (figures + PDF + ZIP)...", "btn_export_all", row);
    btn_export_fmt_table_ =
        make_button("Export formatted table (Excel)", "btn_export_fmt_table", row);
    for (QPushButton* b : {btn_preview_, btn_save_chart_, btn_export_all_, btn_export_fmt_table_})
        buttons->addWidget(b);
    return row;
}

// Replaces the whole list, so ticks the user had cleared come back set, even for a label that was
// there before.
void ChartsTab::refresh_treatments_checks(const lifetable_core::SeriesMap& series_map) {
    // Deleting a box also takes it out of its parent and layout, which leaves only the stretch.
    // The insert positions below count on that.
    for (const auto& check : checks_) delete check.box;
    checks_.clear();
    for (const auto& [label, series] : series_map) {
        auto* box = new QCheckBox(as_shown(label), tr_checks_);
        box->setChecked(true);
        // The number of boxes so far is the next free place: the first goes to 0, the second to 1,
        // each ahead of the stretch.
        tr_checks_layout_->insertWidget(static_cast<int>(checks_.size()), box);
        // The label is kept beside the box because the box's own text has its "&" doubled and
        // would no longer match the key in the series map.
        checks_.push_back({box, label});
    }
    tr_checks_->update();
}

std::vector<std::string> ChartsTab::selected_treatments() const {
    std::vector<std::string> picked;
    for (const auto& check : checks_)
        if (check.box->isChecked()) picked.push_back(check.label);
    return picked;
}

plot_utils::FigSize ChartsTab::current_figsize() const {
    return plot_utils::current_figsize(utf8(width_in_->text()), utf8(height_in_->text()));
}

plot_utils::ChartLabels ChartsTab::chart_labels() const {
    return plot_utils::window_chart_labels();
}

void ChartsTab::resize_preview() {
    const plot_utils::FigSize size = current_figsize();
    // At 8 x 6 the ratio is 0.75 and the box becomes 980 x 735. The division needs a width above
    // zero from current_figsize.
    const double ratio = size.height / size.width;
    // Extreme but valid sizes (0.001 x 1000) must not overflow the box's height.
    const double height = std::min(kPreviewWidth * ratio, double{QWIDGETSIZE_MAX});
    chart_img_->set_box({kPreviewWidth, static_cast<int>(height)});
}

// Throws before the preview is touched, so a picture already on show survives bytes that cannot be
// decoded. The callers run it inside run_quietly, which drops the error.
void ChartsTab::show_picture(const std::vector<std::uint8_t>& png) {
    QPixmap picture;
    if (!picture.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG"))
        throw lifetable_core::Error("The preview could not be decoded.");
    chart_img_->set_picture(std::move(picture));
    chart_img_->show();
}

// The missing analysis is tested first: without one the check list is normally empty too, and the
// advice to select a treatment would mislead.
std::optional<std::vector<std::string>> ChartsTab::treatments_to_draw() {
    if (ctx_.state().series_map.empty()) {
        ctx_.log("No analysis loaded.");
        return std::nullopt;
    }
    std::vector<std::string> treatments = selected_treatments();
    if (treatments.empty()) {
        ctx_.log("Select at least one treatment.");
        return std::nullopt;
    }
    return treatments;
}

// The chart the tab's options describe, of the given treatments.
actions::ChartRequest ChartsTab::chart_request(const std::vector<std::string>& treatments) const {
    // Everything is copied by value, so the request stays as it was when the options change later.
    // The texts of the lists go in as they stand, which makes the entries given in
    // build_options_row part of the contract with the chart builder.
    actions::ChartRequest request;
    request.metric = utf8(metric_dd_->currentText());
    request.overlay = overlay_switch_->isChecked();
    const QString dpi_text = dpi_dd_->currentText();
    // currentText is empty when the list has no current entry; 600 then stands in, where toInt
    // would give 0.
    request.dpi = dpi_text.isEmpty() ? kDefaultDpi : dpi_text.toInt();
    const QString fmt_text = fmt_dd_->currentText().toLower();
    request.format = fmt_text.isEmpty() ? "png" : utf8(fmt_text);
    request.treatments = treatments;
    request.size = current_figsize();
    return request;
}

// False means there was nothing to draw and the console has said why; a failed drawing leaves as
// an exception. Callers have to handle both.
bool ChartsTab::draw_preview() {
    const auto chosen = treatments_to_draw();
    if (!chosen) return false;
    resize_preview();
    std::vector<std::uint8_t> png;
    {
        // The inner block lets go of the figure once its PNG bytes exist, before the picture is
        // decoded from them.
        const plot_utils::FigurePtr fig =
            actions::build_chart(ctx_.state().series_map, chart_request(*chosen));
        png = plot_utils::render_png(*fig, kPreviewDpi);
    }
    show_picture(png);
    QStringList names;
    for (const auto& t : *chosen) names << QString::fromStdString(t);
    // Set only after the picture is shown, so the spoken name describes what is on screen. With
    // lx, treatments A and B and the overlay on, it reads "Chart preview: lx of A, B, overlaid".
    chart_img_->setAccessibleName(
        "Chart preview: " + metric_dd_->currentText() + " of " + names.join(", ") +
        (overlay_switch_->isChecked() ? ", overlaid" : ", one panel each"));
    return true;
}

// A failed drawing is dropped without a message, but the hints from treatments_to_draw still reach
// the console. The tab scrolls only when a new picture is there.
void ChartsTab::render_chart_preview() {
    run_quietly([this] {
        if (draw_preview()) scroll_to_preview();
    });
}

void ChartsTab::redraw_shown_preview() {
    // isHidden tells whether the preview itself was hidden, unlike isVisible, which is also false
    // while another tab is in front. A preview drawn earlier is thus renewed even when the user is
    // not looking at this tab.
    if (chart_img_->isHidden()) return;
    bool drawn = false;
    run_quietly([&] {
        const auto& series_map = ctx_.state().series_map;
        // Tested here although draw_preview tests the same, because treatments_to_draw would write
        // a hint to the console for a redraw nobody clicked. Returning leaves `drawn` false, so
        // the old picture is hidden below.
        if (series_map.empty() || selected_treatments().empty()) return;
        drawn = draw_preview();
    });
    if (!drawn) chart_img_->hide();
}

void ChartsTab::scroll_to_preview() {
    scroll_into_view(this, chart_img_);
}

void ChartsTab::save_current_chart() {
    run_quietly([this] {
        const auto chosen = treatments_to_draw();
        if (!chosen) return;
        // Everything the file depends on is fixed here: options changed while the chooser
        // is open do not change this save.
        const actions::ChartRequest request = chart_request(*chosen);
        // Built before the chooser opens, from the series of this moment; an analysis run before
        // the answer does not change the saved figure.
        SharedFigure fig = actions::build_chart(ctx_.state().series_map, request);

        ctx_.choosers().pick_folder(
            "Choose a folder to save the figure",
            [this, fig, request](const std::optional<std::filesystem::path>& folder) mutable {
                // The answer may come after the surrounding run_quietly has returned, so the
                // callback needs a guard of its own. This one reports, since a failed save must
                // not go unnoticed.
                run_guarded(ctx_, "Export error: ", [&] {
                    if (!folder || folder->empty()) {
                        // Lets go of the callback's share at once, rather than when the chooser
                        // drops the callback.
                        fig.reset();
                        return;
                    }
                    actions::save_chart(*fig, *folder, request);
                    fig.reset();
                    ctx_.log("Figure saved to: " + path_text(*folder));
                });
            });
    });
}

void ChartsTab::export_formatted_table() {
    run_quietly([this] {
        // The table is the one of this moment: a new α or run before the answer changes
        // nothing in the file.
        auto tables = actions::boot_tables(ctx_.state().boot_result, ctx_.current_alpha());
        // Checked before the chooser opens, so nobody picks a folder for a table that cannot be
        // built.
        if (!tables) {
            ctx_.log("Run bootstrap first to build the formatted table.");
            return;
        }
        // Shared for the same reason as SharedFigure: the callback must be copyable, and its
        // copies then share one table instead of duplicating it.
        auto formatted =
            std::make_shared<const stats_bootstrap::FormattedTable>(std::move(tables->formatted));
        ctx_.choosers().pick_folder(
            "Choose a folder to save 'final_table_formatted.xlsx'",
            [this, formatted](const std::optional<std::filesystem::path>& folder) {
                run_guarded(ctx_, "Export error: ", [&] {
                    if (!folder || folder->empty()) return;
                    const auto file = actions::export_formatted_table(*folder, *formatted);
                    ctx_.log("Formatted table exported to: " + path_text(file));
                });
            });
    });
}

void ChartsTab::export_all() {
    run_quietly([this] {
        const AppState& state = ctx_.state();
        // Spares the user a pointless folder choice. start_export tests again, because the state
        // may change while the chooser is open.
        if (!state.summary_df || state.series_map.empty()) {
            ctx_.log("No data loaded.");
            return;
        }
        // Texts and size are those of the click; the tables are read at the answer.
        plot_utils::ChartLabels labels = chart_labels();
        const plot_utils::FigSize size = current_figsize();
        ctx_.choosers().pick_folder(
            "Choose a folder to EXPORT (figures + PDF + ZIP)",
            [this, labels, size](const std::optional<std::filesystem::path>& folder) {
                run_guarded(ctx_, "Export error: ", [&] {
                    if (!folder || folder->empty()) return;
                    start_export(*folder, labels, size);
                });
            });
    });
}

bool ChartsTab::export_running() const {
    return export_job_->running();
}

// The export writes hundreds of images, so it works on its own thread and reports each file
// written in the console; the window stays usable meanwhile.
void ChartsTab::start_export(const std::filesystem::path& folder, plot_utils::ChartLabels labels,
                             plot_utils::FigSize fig_size) {
    const AppState& state = ctx_.state();
    if (!state.summary_df || state.series_map.empty()) {
        ctx_.log("No data loaded.");
        return;
    }
    // BackgroundJob::start ignores a call while running, without a word, so the refusal has to be
    // reported here. It also has to come before the button is disabled and the starting message is
    // written.
    if (export_job_->running()) {
        ctx_.log("An export is already running; wait for it to finish.");
        return;
    }
    // All the export thread reads, held as copies, so a new analysis can replace the state
    // meanwhile. `error` is written by the thread and read only by `done`, which is posted after
    // the work has returned; that order makes a lock unnecessary.
    struct Work {
        std::filesystem::path folder;
        std::vector<lifetable_core::SummaryRow> summary;
        lifetable_core::SeriesMap series_map;
        plot_utils::ChartLabels labels;
        plot_utils::FigSize fig_size;
        std::string error;
    };
    auto work = std::make_shared<Work>(
        Work{folder, *state.summary_df, state.series_map, std::move(labels), fig_size, {}});
    // The thread uses this plain pointer, not export_job_, which the destructor resets while the
    // thread may still be posting. The job itself outlives its thread, because its destructor
    // joins first.
    BackgroundJob* job = export_job_.get();
    std::shared_ptr<std::atomic<bool>> stop = stop_export_;

    auto run = [this, job, work, stop] {
        const actions::Progress progress{
            [this, job](std::int64_t written, std::int64_t total) {
                // Progress arrives on the export thread, while the console belongs to the window's
                // thread, so each line is posted. Posts keep their order, and the finishing
                // message therefore comes after the last count.
                job->post([this, written, total] {
                    run_quietly([&] { ctx_.log(export_progress_text(written, total)); });
                });
            },
            stop.get()};
        // An exception leaving a std::thread function ends the program, so everything is caught
        // and turned into text. bad_alloc stands first because the std::exception handler would
        // otherwise take it.
        try {
            actions::run_full_export(work->folder, work->summary, work->series_map, &work->labels,
                                     work->fig_size, 0, progress);
        } catch (const std::bad_alloc&) {
            work->error = lifetable_core::out_of_memory_message("writing the export");
        } catch (const std::exception& e) {
            work->error = e.what();
        } catch (...) {
            work->error = "unexpected failure.";
        }
    };
    // Runs on the window's thread once the job no longer counts as running, so a click on the
    // button enabled here can start the next export.
    auto done = [this, work] {
        run_quietly([this, work] {
            // Comes before the messages: should the console throw, run_quietly drops the rest, and
            // the button is usable already.
            btn_export_all_->setEnabled(true);
            // An empty text means success. A run cut short by the stop flag is not reported as
            // complete, since only the tab's destructor sets that flag and this handler is then
            // discarded.
            if (work->error.empty())
                ctx_.log("All exports generated. Folder: " + path_text(work->folder) +
                         " | ZIP: " + path_text(work->folder / "LifeTable_Outputs.zip"));
            else
                ctx_.log("Export error: " + QString::fromStdString(work->error));
        });
    };
    // Nothing is lost by preparing the window first: `done`, which undoes this, is queued and
    // cannot run before control is back in the event loop.
    btn_export_all_->setEnabled(false);
    ctx_.log("Exporting everything (figures + PDF + ZIP)...");
    export_job_->start(run, done);
}

}  // namespace app
