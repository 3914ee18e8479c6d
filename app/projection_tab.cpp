// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/projection_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/app_context.h"
#include "app/controls.h"
#include "app/flow_layout.h"
#include "app/label_control.h"
#include "app/preview_image.h"
#include "app/run_panel.h"
#include "app/view_tables.h"
#include "core/error.h"
#include "plots/projection_figures.h"

namespace app {
namespace {

// Projects the population of the last two-sex run forward and shows a summary, a daily table and a
// figure. A new source run rebuilds the treatment list and the stage table; an edit goes through
// settings_changed, which stores or clears the choice and compares it with the result on show.
// run_projection hands the work to the run panel, finish_run puts the result in the application
// state and in shown_, and the tables, the clipboard copy and the preview read shown_. The stage
// table follows the checked treatments, so it is filled before the settings are read.
const char* const kNoRun = "Run the two-sex analysis first (Two-sex tab).";
const char* const kChanged = "Settings changed: run the projection again.";
const char* const kAllTreatments = "All treatments";
const char* const kNumbersFigure = "Projected numbers";
const char* const kStableFigure = "Stable age-stage distribution";
const char* const kConsumptionFigure = "Projected consumption";
constexpr double kPreviewDpi = 110;
constexpr int kMaxDailyRows = 20;
constexpr int kMaxSummaryRows = 40;

QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// A count typed in a field: a plain number from 0 to 1e15.
double typed_count(const QString& text, const QString& what) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // An empty field fails the conversion, while "nan" and "inf" convert and are stopped by the
    // finite check. Zero passes, as a stage may have no individuals.
    if (!ok || !std::isfinite(v) || v < 0 || v > lifetable_core::kMaxProjectionCount)
        throw lifetable_core::Error(what.toStdString() + " must be a number from 0 to 1e15.");
    return v;
}

// A fixed number of decimals, as the tables of a paper print them.
std::string fixed(double v, int decimals) {
    // A value that is not finite prints as a dash, so no cell reads "nan" or "inf".
    if (!std::isfinite(v)) return "\u2014";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A column per projected treatment: rates, stable stages in percent, samples and bands.
TextTable summary_table(const actions::ProjectionRun& run) {
    TextTable t;
    t.headers.push_back("");
    // The union of the stages in order of first appearance: treatments with stages A, B and B, C
    // share the rows A, B, C.
    std::vector<std::string> stages;
    for (const auto& p : run.treatments) {
        t.headers.push_back(p.label);
        for (const auto& s : p.stages)
            if (std::find(stages.begin(), stages.end(), s) == stages.end()) stages.push_back(s);
    }
    // Calls `cell` with each treatment's index, which keeps every row as long as the header row:
    // the name, then one cell per treatment.
    auto row = [&](const std::string& name, auto cell) {
        std::vector<std::string> r{name};
        for (std::size_t k = 0; k < run.treatments.size(); ++k) r.push_back(cell(k));
        t.rows.push_back(std::move(r));
    };
    row("\u03bb", [&](std::size_t k) { return fixed(run.treatments[k].lambda, 4); });
    row("Damping ratio", [&](std::size_t k) { return fixed(run.treatments[k].damping_ratio, 4); });
    row("Period", [&](std::size_t k) {
        const auto d = run.treatments[k].period;
        return d > 0 ? std::to_string(d) : std::string("\u2014");
    });
    for (const auto& s : stages)
        row(s + " (stable %)", [&](std::size_t k) {
            const auto& p = run.treatments[k];
            const auto at = std::find(p.stages.begin(), p.stages.end(), s);
            // A dash means that the treatment lacks the stage or has no stable distribution; a
            // share that is really zero prints as 0.00. A share of 0.1234 prints as 12.34.
            if (p.stable_stage.empty() || at == p.stages.end()) return std::string("\u2014");
            return fixed(100 * p.stable_stage[static_cast<std::size_t>(at - p.stages.begin())], 2);
        });
    // The rows below read run.boot, which is indexed by the same treatment number as
    // run.treatments.
    if (!run.resampled()) return t;
    auto sample = [&](bool upper) {
        // `upper` is captured by value because the returned function is called after this one has
        // ended; `run` outlives both.
        return [&run, upper](std::size_t k) {
            const auto& s = upper ? run.boot.treatments[k].upper : run.boot.treatments[k].lower;
            if (!s) return std::string("\u2014");
            return "iteration " + std::to_string(s->iteration) + ", \u03bb " + fixed(s->lambda, 4);
        };
    };
    row("\u03bb 2.5% sample", sample(false));
    row("\u03bb 97.5% sample", sample(true));
    row("Bands", [&](std::size_t k) {
        const auto& u = run.boot.treatments[k];
        std::string text = "from " + stats_bootstrap::bands_text(u);
        return text;
    });
    return t;
}

// The one source of the daily table for the screen and the clipboard, so both come from the same
// headers and rows. `k` is the treatment's index in the run.
TextTable daily_text(const actions::ProjectionRun& run, std::size_t k) {
    const actions::DailyTable d = actions::daily_table(run, k);
    return {d.headers, d.rows};
}

}  // namespace

// The panel gets the address of the state's cancel flag, the same flag run_projection clears
// before a start. The boxes are built first because they create the controls connected below, and
// the signals are connected after the starting values are set, so building the tab triggers no
// handler.
ProjectionTab::ProjectionTab(AppContext& ctx, std::function<plot_utils::JournalSize()> figure_size,
                             QWidget* parent)
    : QScrollArea(parent),
      ctx_(ctx),
      figure_size_(std::move(figure_size)),
      panel_(std::make_unique<RunPanel>(
          RunPanelOptions{"pj_", "pj_row", "Projection",
                          "Stop the samples and bands, keeping the iterations completed so far",
                          &ctx.state().cancel_projection, true})) {
    QVBoxLayout* column = make_tab_column(this, "projection_content");
    QWidget* content = widget();
    info_ = make_selectable_text(kNoRun, "pj_info", content);
    column->addWidget(info_);
    column->addWidget(build_start_box());
    column->addWidget(panel_->progress_row());
    auto* buttons = new QWidget(content);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    run_btn_ = make_button("Run projection", "pj_run_btn", buttons);
    run_btn_->setToolTip("Project the Two-sex tab's last run with these settings");
    line->addWidget(run_btn_);
    line->addStretch(1);
    column->addWidget(buttons);
    changed_ = make_selectable_text(kChanged, "pj_changed", content);
    changed_->hide();
    column->addWidget(changed_);
    column->addWidget(make_divider(content));
    column->addWidget(build_results_box());
    column->addWidget(make_divider(content));
    column->addWidget(build_preview_box());
    column->addStretch(1);

    // Names of their own: the Two-sex tab has controls of the same captions.
    copy_btn_->setAccessibleName("Copy the projection table");
    preview_btn_->setAccessibleName("Preview the projection figure");
    fig_kind_dd_->setAccessibleName("Projection figure");
    fig_treatment_dd_->setAccessibleName("Treatment of the projection figure");
    treatment_dd_->setAccessibleName("Treatment of the daily projection table");
    panel_->speed_line()->setAccessibleName("Projection speed and time left");
    connect(run_btn_, &QPushButton::clicked, this, [this] { run_projection(); });
    connect(copy_btn_, &QPushButton::clicked, this, [this] { copy_table(); });
    connect(preview_btn_, &QPushButton::clicked, this, [this] { preview_figure(); });
    connect(treatment_dd_, &QComboBox::currentIndexChanged, this,
            [this] { run_quietly([this] { show_daily(); }); });
    auto changed = [this] { run_quietly([this] { settings_changed(); }); };
    // One button is enough to watch: the two exclude each other, so choosing the stage counts
    // toggles this one off.
    connect(eggs_rb_, &QRadioButton::toggled, this, changed);
    // Only the start chosen takes typing.
    connect(eggs_rb_, &QRadioButton::toggled, this, [this](bool eggs) {
        eggs_tf_->setEnabled(eggs);
        stage_table_->setEnabled(!eggs);
    });
    // textEdited reports typing alone, not text set by code.
    connect(eggs_tf_, &QLineEdit::textEdited, this, changed);
    // itemChanged also reports cells set by code, which is why fill_stage_table blocks the table's
    // signals.
    connect(stage_table_, &QTableWidget::itemChanged, this, changed);
    connect(days_sb_, &QSpinBox::valueChanged, this, changed);
    connect(boot_cb_, &QCheckBox::toggled, this, changed);
    // The checked treatments decide which stages have a row, so the table is rebuilt before the
    // settings are read from it.
    connect(treatments_, &QListWidget::itemChanged, this, [this] {
        run_quietly([this] {
            fill_stage_table();
            settings_changed();
        });
    });
    // With no two-sex run yet, twosex_changed sees no change and returns at once, so these two
    // controls get their disabled start here.
    run_btn_->setEnabled(false);
    boot_cb_->setEnabled(false);
    twosex_changed();
}

ProjectionTab::~ProjectionTab() {
    // Ends the panel while the tab's other members and child widgets still exist; those go after
    // this body has run.
    panel_.reset();
}

// Builds both ways to give the start population, eggs or counts by stage, and the run's settings.
// Both inputs stay in place and keep their contents; the radio buttons decide which one is enabled
// and read.
QWidget* ProjectionTab::build_start_box() {
    auto* box = new QWidget;
    QVBoxLayout* column = titled_column(box, "Projection settings");
    auto* start = new QWidget(box);
    auto* start_line = new QHBoxLayout(start);
    start_line->setContentsMargins(0, 0, 0, 0);
    eggs_rb_ = new QRadioButton("Eggs", start);
    eggs_rb_->setObjectName("pj_eggs_rb");
    eggs_rb_->setChecked(true);
    eggs_tf_ = make_text_field("10", "pj_eggs_tf", start);
    eggs_tf_->setAccessibleName("Projection start: eggs");
    eggs_tf_->setMaximumWidth(120);
    stages_rb_ = new QRadioButton("Stage counts", start);
    stages_rb_->setObjectName("pj_stages_rb");
    auto* group = new QButtonGroup(start);
    group->addButton(eggs_rb_);
    group->addButton(stages_rb_);
    start_line->addWidget(make_bold_text("Start", 12, start));
    start_line->addWidget(eggs_rb_);
    start_line->addWidget(eggs_tf_);
    start_line->addWidget(stages_rb_);
    start_line->addStretch(1);
    column->addWidget(start);
    stage_table_ =
        make_data_table("pj_stage_table", "Projection start: stage counts", {"Stage", "Count"});
    stage_table_->verticalHeader()->setVisible(false);
    // The cells open for typing readily; the stage names are kept from it by their item flags, set
    // in fill_stage_table.
    stage_table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    stage_table_->setMaximumWidth(320);
    stage_table_->setMaximumHeight(150);
    // Matches the eggs button checked above, whose toggled signal is not yet connected and so
    // cannot set this.
    stage_table_->setEnabled(false);
    eggs_tf_->setEnabled(true);
    column->addWidget(stage_table_, 0, Qt::AlignLeft);

    days_sb_ = new QSpinBox;
    days_sb_->setObjectName("pj_days_sb");
    days_sb_->setRange(1, static_cast<int>(lifetable_core::kMaxProjectionDays));
    days_sb_->setValue(60);
    panel_->add_setting("Days", days_sb_, 110);
    treatments_ = new QListWidget;
    treatments_->setObjectName("pj_treatments");
    treatments_->setMaximumHeight(110);
    panel_->add_setting("Treatments", treatments_, 220);
    auto* boot = new QWidget;
    auto* boot_line = new QHBoxLayout(boot);
    boot_line->setContentsMargins(0, 0, 0, 0);
    boot_cb_ = new QCheckBox("Bootstrap samples and bands", boot);
    boot_cb_->setObjectName("pj_boot_cb");
    boot_info_ = new QLabel(boot);
    boot_info_->setObjectName("pj_boot_info");
    boot_line->addWidget(boot_cb_);
    boot_line->addWidget(boot_info_);
    panel_->add_setting("Uncertainty", boot, std::nullopt);
    column->addWidget(panel_->settings_row());
    return box;
}

QWidget* ProjectionTab::build_results_box() {
    // Kept as a member so that settings_changed can disable the summary, the daily table and the
    // copy button together.
    results_ = new QWidget;
    QVBoxLayout* column = titled_column(results_, "Projection of every treatment");
    summary_table_ = make_view_table("pj_summary_table", "Projection summary");
    column->addWidget(summary_table_, 0, Qt::AlignLeft);
    auto* row = new QWidget(results_);
    auto* flow = new FlowLayout(row, 16);
    treatment_dd_ = make_drop_down({}, "", "pj_treatment_dd", row);
    flow->addWidget(label_control("Treatment", treatment_dd_, 220));
    copy_btn_ = make_button("Copy table", "pj_copy_btn", row, true);
    copy_btn_->setToolTip("Copy the daily table as tab-separated text for a word processor");
    flow->addWidget(copy_btn_);
    column->addWidget(row);
    daily_table_ = make_view_table("pj_daily_table", "Projection by day");
    column->addWidget(daily_table_, 0, Qt::AlignLeft);
    return results_;
}

// Starts with the two figures that need no consumption data; show_result rebuilds the list for
// each run. The image stays hidden until a first preview succeeds.
QWidget* ProjectionTab::build_preview_box() {
    auto* box = new QWidget;
    QVBoxLayout* column = titled_column(box, "Figure preview (at the Two-sex tab's figure size)");
    auto* row = new QWidget(box);
    auto* flow = new FlowLayout(row, 16);
    fig_kind_dd_ =
        make_drop_down({kNumbersFigure, kStableFigure}, kNumbersFigure, "pj_fig_kind_dd", row);
    fig_treatment_dd_ =
        make_drop_down({kAllTreatments}, kAllTreatments, "pj_fig_treatment_dd", row);
    preview_btn_ = make_button("Preview figure", "pj_preview_btn", row);
    flow->addWidget(label_control("Figure", fig_kind_dd_, 260));
    flow->addWidget(label_control("Treatment", fig_treatment_dd_, 220));
    flow->addWidget(preview_btn_);
    column->addWidget(row);
    fig_img_ = new PreviewImage(box);
    fig_img_->setObjectName("pj_fig_img");
    fig_img_->setAccessibleName("Projection figure preview");
    fig_img_->hide();
    column->addWidget(fig_img_, 0, Qt::AlignLeft);
    return box;
}

bool ProjectionTab::run_active() const {
    return panel_->running();
}

// Compares which run is held, not its contents. For the same run it returns early and so leaves
// the user's checks and counts alone; a new run starts with every treatment checked.
void ProjectionTab::twosex_changed() {
    const auto current = ctx_.state().twosex;
    if (current == source_) return;
    source_ = current;
    // While a projection runs the button stays off, and finish_run turns it on again.
    run_btn_->setEnabled(source_ != nullptr && !panel_->running());
    {
        // Without this each added item would rebuild the stage table and read the settings from a
        // half filled list. The items follow the order of the cohorts, which fill_stage_table
        // relies on.
        const QSignalBlocker quiet(treatments_);
        treatments_->clear();
        if (source_)
            for (const auto& c : source_->run.cohorts.cohorts) {
                auto* item = new QListWidgetItem(utf8(c.label), treatments_);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Checked);
            }
    }
    const std::int64_t completed = source_ ? source_->run.n_completed() : 0;
    {
        // The bootstrap is switched on whenever the source has completed iterations, also after
        // the user had cleared it for an earlier run. Blocked, since settings_changed is called
        // once at the end.
        const QSignalBlocker quiet(boot_cb_);
        boot_cb_->setEnabled(completed > 0);
        boot_cb_->setChecked(completed > 0);
    }
    if (!source_) {
        info_->setText(kNoRun);
        boot_info_->clear();
    } else {
        const auto& seed = source_->run.settings.seed;
        info_->setText("Projects the Two-sex tab's last run: " + utf8(run_summary(*source_)));
        boot_info_->setText(QString::number(completed) + " iterations, " +
                            (seed ? "seed " + QString::number(*seed) : QString("unseeded")));
    }
    // Fills the rows first, because settings_changed reads the counts out of them.
    fill_stage_table();
    settings_changed();
}

// Rebuilds the rows for the stages of the checked treatments and carries typed counts over by
// stage name. If Egg holds 5 and another treatment is unchecked, Egg keeps its 5; a stage that
// drops out loses its count and comes back as 0.
void ProjectionTab::fill_stage_table() {
    // Collected before the row count changes, since the cells are replaced below.
    std::map<QString, QString> typed;
    for (int r = 0; r < stage_table_->rowCount(); ++r)
        if (stage_table_->item(r, 0) && stage_table_->item(r, 1))
            typed[stage_table_->item(r, 0)->text()] = stage_table_->item(r, 1)->text();
    std::vector<std::string> stages;
    if (source_)
        for (int i = 0; i < treatments_->count(); ++i) {
            if (treatments_->item(i)->checkState() != Qt::Checked) continue;
            // The list row serves as the cohort index, valid because twosex_changed fills the list
            // from the same source_.
            for (const auto& s : source_->run.cohorts.cohorts[static_cast<std::size_t>(i)].stages)
                if (std::find(stages.begin(), stages.end(), s.name) == stages.end())
                    stages.push_back(s.name);
        }
    // A signal sent between the two setItem calls of a new row would have read_settings use a
    // count cell that does not exist yet.
    const QSignalBlocker quiet(stage_table_);
    stage_table_->setRowCount(static_cast<int>(stages.size()));
    for (int r = 0; r < stage_table_->rowCount(); ++r) {
        const QString name = utf8(stages[static_cast<std::size_t>(r)]);
        auto* stage = new QTableWidgetItem(name);
        // The name is the key by which counts are kept and read back, so it must not be edited.
        stage->setFlags(stage->flags() & ~Qt::ItemIsEditable);
        stage_table_->setItem(r, 0, stage);
        const auto at = typed.find(name);
        stage_table_->setItem(r, 1, new QTableWidgetItem(at == typed.end() ? "0" : at->second));
    }
}

// Turns the controls into settings, or throws an error naming the first entry it cannot use. Only
// the chosen start is read, so a bad egg number does not matter while stage counts are selected.
// Without a source run the treatments stay empty and raise no error.
actions::ProjectionSettings ProjectionTab::read_settings() const {
    actions::ProjectionSettings s;
    s.days = days_sb_->value();
    if (eggs_rb_->isChecked()) {
        s.start.eggs = typed_count(eggs_tf_->text(), "The number of eggs");
        // typed_count accepts 0, so a start from no eggs is refused here.
        if (!(s.start.eggs > 0)) throw lifetable_core::Error("The number of eggs must be above 0.");
    } else {
        for (int r = 0; r < stage_table_->rowCount(); ++r) {
            const QString stage = stage_table_->item(r, 0)->text();
            const double count =
                typed_count(stage_table_->item(r, 1)->text(), "The count of " + stage);
            // Zero counts are left out: Egg 10 and Larva 0 give a start of Egg alone, and a table
            // of zeros ends in the error below.
            if (count > 0) s.start.stages.emplace_back(stage.toStdString(), count);
        }
        if (s.start.stages.empty())
            throw lifetable_core::Error("Give at least one stage a count above 0.");
    }
    if (source_) {
        for (int i = 0; i < treatments_->count(); ++i)
            if (treatments_->item(i)->checkState() == Qt::Checked)
                s.treatments.push_back(treatments_->item(i)->text().toStdString());
        if (s.treatments.empty()) throw lifetable_core::Error("Check at least one treatment.");
    }
    return s;
}

// Stores the present choice in the state and marks the shown result as out of date when it no
// longer matches. The match can return: for a result of 60 days, changing to 61 disables it, and
// going back to 60 enables it without a new run.
void ProjectionTab::settings_changed() {
    AppState& state = ctx_.state();
    try {
        state.projection_choice = ProjectionChoice{read_settings(), boot_cb_->isChecked()};
    } catch (const lifetable_core::Error&) {
        // Half typed input is normal during editing, so it clears the stored choice without a
        // message; run_projection reads the settings again and reports the error.
        state.projection_choice.reset();
    }
    // The result must come from the same source run and from equal settings, the bootstrap choice
    // included. Input that cannot be read counts as a mismatch.
    const bool current = shown_ && shown_->source == source_ && state.projection_choice &&
                         *state.projection_choice == shown_->choice;
    changed_->setVisible(shown_ && !current);
    results_->setEnabled(!shown_ || current);
}

// Checks the settings, then starts the work on the panel with a function to do it and one to take
// the result. The result object carries the source and the choice of this moment, so later edits
// are compared with what was really run.
void ProjectionTab::run_projection() {
    run_guarded(ctx_, "Projection error: ", [this] {
        if (panel_->running()) return;
        const auto source = ctx_.state().twosex;
        if (!source) {
            ctx_.log(kNoRun);
            return;
        }
        auto result = std::make_shared<ProjectionResult>();
        result->source = source;
        // Read before the button is disabled: a bad entry throws here and leaves the tab ready for
        // another try.
        result->choice = ProjectionChoice{read_settings(), boot_cb_->isChecked()};
        // A stop requested during an earlier run would otherwise still be set when this one
        // begins.
        ctx_.state().cancel_projection = false;
        run_btn_->setEnabled(false);
        panel_->show_started();
        ctx_.log("Running projection ...");
        // The work function holds nothing but the shared result and touches no widget; the tab is
        // used by the finishing function alone. The out of memory text is built here, before the
        // work starts.
        panel_->start(
            [result](const actions::Progress& progress) {
                result->run = project_for(*result->source, result->choice, progress);
            },
            QString::fromStdString(lifetable_core::out_of_memory_message("running the projection")),
            [this, result](const QString& error) { finish_run(result, error); });
    });
}

void ProjectionTab::finish_run(const std::shared_ptr<ProjectionResult>& result,
                               const QString& error) {
    run_guarded(ctx_, "Projection error: ", [&] {
        // Comes first so that a failed run can be repeated too. The state is asked again because
        // the two-sex run may have changed meanwhile.
        run_btn_->setEnabled(ctx_.state().twosex != nullptr);
        if (!error.isEmpty()) {
            ctx_.log("Projection error: " + error);
            // The earlier result, if there is one, stays on show and in the state.
            return;
        }
        const auto& run = result->run;
        if (result->choice.bootstrap && result->source->run.n_completed() > 0)
            panel_->show_finished(run.n_completed(), run.n_boot);
        ctx_.state().projection = result;
        shown_ = result;
        show_result();
        // Called after shown_ is set, so a result whose settings or source changed during the run
        // is marked out of date at once.
        settings_changed();
        // Fewer iterations than asked for means a stop: 120 of 200 reports the 120 as kept, and
        // the result is shown all the same.
        QString message = run.n_completed() < run.n_boot
                              ? "Projection cancelled: " + QString::number(run.n_completed()) +
                                    " of " + QString::number(run.n_boot) + " iterations kept."
                              : QString("Projection done.");
        for (const auto& t : run.treatments)
            if (t.projection.stopped)
                message += "\nProjection of '" + utf8(t.label) + "' stopped after day " +
                           QString::number(t.projection.last_day) +
                           ": the next day's total would pass 1e300.";
        ctx_.log(message);
    });
}

// Refills the tables and drop-downs from shown_, which must be set. Choices are kept by caption,
// so a treatment stays selected when its place in the new run differs.
void ProjectionTab::show_result() {
    const auto& run = shown_->run;
    show_text_table(summary_table(run), summary_table_, 1, kMaxSummaryRows);
    for (QComboBox* dd : {treatment_dd_, fig_treatment_dd_}) {
        const QString chosen = dd->currentText();
        const QSignalBlocker quiet(dd);
        dd->clear();
        // This entry takes index 0, so in the figure's list a treatment stands one place after its
        // index in the run.
        if (dd == fig_treatment_dd_) dd->addItem(kAllTreatments);
        for (const auto& t : run.treatments) dd->addItem(utf8(t.label));
        // findText gives -1 for a caption that is gone, and the maximum turns that into the first
        // entry.
        dd->setCurrentIndex(std::max(dd->findText(chosen), 0));
    }
    {
        // The consumption figure is offered only for a run with consumption data.
        const QString chosen = fig_kind_dd_->currentText();
        const QSignalBlocker quiet(fig_kind_dd_);
        fig_kind_dd_->clear();
        fig_kind_dd_->addItems({kNumbersFigure, kStableFigure});
        if (!plot_utils::consumption_figure_inputs(run).empty())
            fig_kind_dd_->addItem(kConsumptionFigure);
        // If consumption was chosen and this run has none, the choice falls back to the projected
        // numbers.
        fig_kind_dd_->setCurrentIndex(std::max(fig_kind_dd_->findText(chosen), 0));
    }
    // Called directly because the drop-down's signals were blocked while it was refilled.
    show_daily();
}

void ProjectionTab::show_daily() {
    if (!shown_ || shown_->run.treatments.empty()) {
        show_placeholder(daily_table_);
        return;
    }
    // An empty drop-down reports -1; the guard above ensures that treatment 0 exists.
    const int k = std::max(treatment_dd_->currentIndex(), 0);
    show_text_table(daily_text(shown_->run, static_cast<std::size_t>(k)), daily_table_, 1,
                    kMaxDailyRows);
}

void ProjectionTab::copy_table() {
    run_quietly([this] {
        if (!shown_) {
            ctx_.log("Run the projection first.");
            return;
        }
        // The text is made from the run again, not read back from the cells on screen.
        const int k = std::max(treatment_dd_->currentIndex(), 0);
        QGuiApplication::clipboard()->setText(
            utf8(tab_separated(daily_text(shown_->run, static_cast<std::size_t>(k)))));
        ctx_.log("Projection table copied to the clipboard.");
    });
}

// Draws the chosen figure of the shown result as a PNG and puts it in the preview. It reads the
// run in shown_, not the settings now in the controls.
void ProjectionTab::preview_figure() {
    run_guarded(ctx_, "Preview error: ", [this] {
        if (!shown_) {
            ctx_.log("Run the projection first.");
            return;
        }
        auto inputs = plot_utils::projection_figure_inputs(shown_->run);
        const int picked = fig_treatment_dd_->currentIndex();
        // Undoes the shift made by the "All treatments" entry: index 1 takes input 0, while index
        // 0 keeps the whole list.
        if (picked > 0) inputs = {inputs.at(static_cast<std::size_t>(picked - 1))};
        const bool stable = fig_kind_dd_->currentText() == kStableFigure;
        const bool eaten = fig_kind_dd_->currentText() == kConsumptionFigure;
        if (eaten) {
            // Treatments without a consumption series are dropped; the others are still drawn, and
            // the message appears when none is left.
            std::erase_if(inputs, [](const plot_utils::ProjectionFigureInput& in) {
                return !in.treatment->projection.find(lifetable_core::SeriesKind::consumption);
            });
            if (inputs.empty()) {
                ctx_.log("This treatment has no consumption data.");
                return;
            }
        }
        std::vector<std::uint8_t> png;
        {
            // The inner block lets go of the figure once the PNG bytes exist, before the picture
            // is decoded.
            const plot_utils::FigurePtr fig =
                eaten
                    ? plot_utils::consumption_projection_figure(
                          inputs, figure_size_(), plot_utils::consumption_figure_note(shown_->run))
                : stable
                    ? plot_utils::stable_distribution_figure(inputs, figure_size_())
                    : plot_utils::projection_figure(
                          inputs, figure_size_(), plot_utils::projection_figure_note(shown_->run));
            png = plot_utils::render_png(*fig, kPreviewDpi);
        }
        QPixmap picture;
        if (!picture.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG"))
            throw lifetable_core::Error("The preview could not be decoded.");
        // The size is read before the next line moves the picture away.
        fig_img_->set_box(picture.size());
        fig_img_->set_picture(std::move(picture));
        fig_img_->setAccessibleName("Projection figure preview: " + fig_kind_dd_->currentText() +
                                    ", " + fig_treatment_dd_->currentText());
        // isHidden tells whether the image itself was hidden, even if the whole tab is out of
        // sight. A repeated preview therefore does not move the scroll position.
        const bool was_shown = !fig_img_->isHidden();
        fig_img_->show();
        if (!was_shown) scroll_into_view(this, fig_img_);
    });
}

}  // namespace app
