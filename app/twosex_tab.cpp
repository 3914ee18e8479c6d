// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/twosex_tab.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <new>
#include <random>

#include "actions/actions.h"
#include "actions/twosex_export.h"
#include "app/app_context.h"
#include "app/background_job.h"
#include "app/controls.h"
#include "app/flow_layout.h"
#include "app/format_choice.h"
#include "app/label_control.h"
#include "app/origin_line.h"
#include "app/path_text.h"
#include "app/preview_image.h"
#include "app/run_panel.h"
#include "app/view_tables.h"
#include "core/error.h"

namespace app {
namespace {

// Runs the two-sex analysis and shows, previews, copies and exports its results. A run computes
// the estimates on the spot, shows a copy of them, and fills in the bootstrap on a background job
// before finish_run makes the result the application's current one. Two references matter: shown_
// is what the tables and the preview use, and may be a run still working, while the state's twosex
// is the last finished run and the one exported. Export is a second job that works on a snapshot
// of its inputs. Copying and exporting are refused once another workbook load has replaced the
// run's own.
constexpr const char* kDefaultIterations = "100000";
constexpr const char* kDefaultPairsKey = "R0";
constexpr const char* kDefaultDpi = "300";
// The choices of the figure size; the last takes the Charts tab's width and height.
const char* const kSingleColumn = "Single column (84 mm)";
const char* const kOneAndHalfColumn = "1.5 column (129 mm)";
const char* const kDoubleColumn = "Double column (174 mm)";
const char* const kChartsInches = "Inches (Charts tab)";
// The preview is drawn at about a screen's resolution, at the size the export prints.
constexpr double kPreviewDpi = 110;
const char* const kAllTreatments = "All treatments";
// The figures a preview can show, in the export's order.
const struct {
    plot_utils::TwoSexFigureKind kind;
    const char* name;
} kFigureKinds[] = {
    {plot_utils::TwoSexFigureKind::sxj, "s_xj"},
    {plot_utils::TwoSexFigureKind::fecundity, "fecundity"},
    {plot_utils::TwoSexFigureKind::exj, "e_xj"},
    {plot_utils::TwoSexFigureKind::vxj, "v_xj"},
    {plot_utils::TwoSexFigureKind::lx_mx, "l_x and m_x of all treatments"},
    // Listed for a run with consumption data only.
    {plot_utils::TwoSexFigureKind::cxj, "c_xj"},
    {plot_utils::TwoSexFigureKind::consumption, "consumption (k_x, q_x, l_x)"},
    {plot_utils::TwoSexFigureKind::consumption_cumulative, "cumulative consumption"},
};

// The overlays always show every treatment.
bool shows_every_treatment(plot_utils::TwoSexFigureKind kind) {
    return kind == plot_utils::TwoSexFigureKind::lx_mx ||
           kind == plot_utils::TwoSexFigureKind::consumption_cumulative;
}
// The pairs of many treatments scroll inside their own frame.
constexpr int kMaxPairRows = 12;
// Every parameter row shows, so that the table reads as one piece with the tab.
constexpr int kMaxParamRows = 64;

QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// A fresh seed for an empty seed field: the run is then as random as an unseeded one, and the
// seed shown with its results repeats it.
std::uint64_t draw_seed() {
    // Each call gives an unsigned int, widened before the shift so that the upper half is not
    // lost. The shift leaves the low 32 bits zero, so the XOR simply joins the halves: draws of 1
    // and 2 give 4294967298.
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ std::uint64_t{device()};
}

QString export_progress_text(std::int64_t written, std::int64_t total) {
    return "Exporting two-sex results... " + QString::number(written) + " of " +
           QString::number(total) + " files written.";
}

// A drop-down whose items carry their key as data.
QComboBox* make_keyed_drop_down(const QString& object_name, QWidget* parent) {
    auto* drop_down = new QComboBox(parent);
    drop_down->setObjectName(object_name);
    drop_down->setMinimumHeight(30);
    return drop_down;
}

}  // namespace

// The build functions create the widgets the connections at the end refer to, so they must run
// first. Connecting last also means that filling the drop-downs while building calls none of the
// handlers. The panel gets the address of the state's cancel_twosex flag, the same flag
// start_bootstrap clears.
TwoSexTab::TwoSexTab(AppContext& ctx, QWidget* parent)
    : QScrollArea(parent),
      ctx_(ctx),
      panel_(std::make_unique<RunPanel>(RunPanelOptions{
          "ts_", "ts_row", "Two-sex", "Stop the bootstrap, keeping the iterations completed so far",
          &ctx.state().cancel_twosex, true})),
      export_job_(std::make_unique<BackgroundJob>()),
      stop_export_(std::make_shared<std::atomic<bool>>(false)) {
    QVBoxLayout* column = make_tab_column(this, "twosex_content");
    QWidget* content = widget();
    column->addWidget(build_settings_row());
    column->addWidget(panel_->progress_row());
    column->addWidget(build_button_row());

    // The line is given a function rather than a value, so it reads shown_ as it is when asked and
    // gets nothing while no run is shown.
    column->addWidget(new OriginLine(
        "ts_origin", "Two-sex tables",
        [this] { return shown_ ? std::optional(shown_->origin) : std::nullopt; }, content));
    run_info_ = make_selectable_text("No two-sex analysis yet.", "ts_run_info", content);
    // Its text is what a screen reader reads: the seed drawn must be heard as well as seen.
    run_info_->setAccessibleDescription("This two-sex run");
    column->addWidget(run_info_);

    column->addWidget(make_divider(content));
    QLabel* table_caption =
        make_bold_text(QString::fromUtf8("Two-sex parameters (estimate ± SE; treatments sharing a "
                                         "letter do not differ)"),
                       14, content);
    param_table_ = make_view_table("ts_param_table", "Two-sex parameters");
    table_caption->setBuddy(param_table_);
    column->addWidget(table_caption);
    column->addWidget(param_table_, 0, Qt::AlignLeft);

    column->addWidget(make_divider(content));
    column->addWidget(build_pairs_box());
    column->addWidget(make_divider(content));
    column->addWidget(build_preview_box());
    column->addStretch(1);

    connect(run_btn_, &QPushButton::clicked, this, [this] { run_twosex(); });
    connect(copy_btn_, &QPushButton::clicked, this, [this] { copy_table(); });
    connect(export_btn_, &QPushButton::clicked, this, [this] { export_twosex(); });
    connect(preview_btn_, &QPushButton::clicked, this, [this] { preview_figure(); });
    connect(fig_kind_dd_, &QComboBox::currentIndexChanged, this, [this] {
        fig_treatment_dd_->setEnabled(!shows_every_treatment(
            static_cast<plot_utils::TwoSexFigureKind>(fig_kind_dd_->currentData().toInt())));
    });
    // A preview on screen follows a new size at once: it shows the figure as the export prints it.
    connect(fig_size_dd_, &QComboBox::currentIndexChanged, this, [this] {
        if (!fig_img_->isHidden()) preview_figure();
    });
    // A change of parameter only picks other rows of the run already shown; nothing is computed
    // again.
    connect(pairs_param_dd_, &QComboBox::currentIndexChanged, this,
            [this] { run_quietly([this] { show_pairs(); }); });
}

TwoSexTab::~TwoSexTab() {
    *stop_export_ = true;
    // The callbacks of both jobs hold a pointer to this tab, so the jobs are ended here, while its
    // widgets and members still exist. The stop flag is raised before that, so that an export at
    // work can see it.
    panel_.reset();
    export_job_.reset();
}

// Iterations, seed and α come from the run panel, and the figure choices are added to the same
// row. The figure choices are no part of a run: they are read when a preview is drawn or an export
// starts, so changing them needs no new analysis.
QWidget* TwoSexTab::build_settings_row() {
    iters_tf_ = panel_->add_iterations(kDefaultIterations);
    iters_tf_->setToolTip("Bootstrap iterations; 0 gives the estimates only");
    seed_tf_ = panel_->add_seed("");
    seed_tf_->setPlaceholderText("random");
    seed_tf_->setToolTip("Empty: a random seed, shown with the results so the run can be repeated");
    alpha_dd_ = panel_->add_alpha();
    fig_size_dd_ = make_drop_down({kSingleColumn, kOneAndHalfColumn, kDoubleColumn, kChartsInches},
                                  kSingleColumn, "ts_fig_size_dd", nullptr);
    fig_size_dd_->setToolTip(
        "Printed width of the exported figures: a journal column, or the "
        "width and height of the Charts tab");
    fig_dpi_dd_ = make_drop_down({"300", "600"}, kDefaultDpi, "ts_fig_dpi_dd", nullptr);
    fig_dpi_dd_->setToolTip("Resolution of the exported PNG, JPEG and TIFF figures");
    // Pairs the key the export works with and the text shown for it: "tiff" reads "TIFF (LZW)",
    // "jpg" reads "JPEG", and the others are put in capitals, as "png" to "PNG".
    std::vector<std::pair<std::string, QString>> formats;
    for (const auto& f : plot_utils::twosex_formats())
        formats.emplace_back(f, f == "tiff"  ? QString("TIFF (LZW)")
                                : f == "jpg" ? QString("JPEG")
                                             : utf8(f).toUpper());
    // The formats ticked at first come from a default-constructed settings object, so a changed
    // default there shows here too.
    fig_formats_btn_ =
        new FormatChoice(formats, actions::TwoSexFigureSettings{}.formats, "ts_fig_formats_btn");
    fig_formats_btn_->setMinimumHeight(fig_dpi_dd_->minimumHeight());
    fig_formats_btn_->setToolTip("Formats of the exported figure files: every figure in each");
    panel_->add_setting("Figure size", fig_size_dd_, 210);
    panel_->add_setting("Figure DPI", fig_dpi_dd_, 110);
    panel_->add_setting("Figure formats", fig_formats_btn_, 150);
    return panel_->settings_row();
}

QWidget* TwoSexTab::build_button_row() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    run_btn_ = make_button("Run two-sex analysis", "ts_run_btn", row);
    run_btn_->setToolTip("Estimates at once, then the bootstrap of whole individuals");
    export_btn_ = make_button("Export two-sex results...", "ts_export_btn", row);
    export_btn_->setToolTip("Write twosex_results.xlsx, the figures and the report into a folder");
    copy_btn_ = make_button("Copy table", "ts_copy_btn", row, true);
    copy_btn_->setToolTip("Copy the parameter table as tab-separated text for a word processor");
    line->addWidget(run_btn_);
    line->addWidget(export_btn_);
    line->addWidget(copy_btn_);
    line->addStretch(1);
    return row;
}

QWidget* TwoSexTab::build_pairs_box() {
    auto* box = new QWidget;
    QVBoxLayout* column = titled_column(box, "Pairwise comparisons (95% CI and p_bootstrap)");
    pairs_param_dd_ = make_keyed_drop_down("ts_pairs_param_dd", box);
    // Before the first run the list is made for no particular stages; show_run replaces it with
    // the parameters of the run.
    for (const auto& row : lifetable_core::twosex_paper_rows({}))
        pairs_param_dd_->addItem(utf8(row.label), utf8(row.key));
    // The default is looked up by its key, so neither its label nor its place in the list matters.
    pairs_param_dd_->setCurrentIndex(pairs_param_dd_->findData(kDefaultPairsKey));
    pairs_param_dd_->setAccessibleName("Two-sex parameter of the pairs");
    column->addWidget(label_control("Parameter", pairs_param_dd_, 260));
    pairs_table_ = make_view_table("ts_pairs_table", "Two-sex pairwise comparisons");
    column->addWidget(pairs_table_, 0, Qt::AlignLeft);
    return box;
}

QWidget* TwoSexTab::build_preview_box() {
    auto* box = new QWidget;
    QVBoxLayout* column = titled_column(box, "Figure preview (at the figure size chosen above)");
    auto* row = new QWidget(box);
    auto* flow = new FlowLayout(row, 16);
    fig_kind_dd_ = make_keyed_drop_down("ts_fig_kind_dd", row);
    // No run is shown yet, so the consumption figures are left out; show_treatment_choices adds
    // them for a run that has the data. The kind is stored as an int because item data is a
    // QVariant, and readers cast it back.
    for (const auto& k : kFigureKinds)
        if (!plot_utils::is_consumption_figure(k.kind))
            fig_kind_dd_->addItem(k.name, static_cast<int>(k.kind));
    fig_treatment_dd_ =
        make_drop_down({kAllTreatments}, kAllTreatments, "ts_fig_treatment_dd", row);
    preview_btn_ = make_button("Preview figure", "ts_preview_btn", row);
    preview_btn_->setToolTip("Draw the chosen figure of this run as the export prints it");
    QWidget* kind_box = label_control("Figure", fig_kind_dd_, 260);
    flow->addWidget(kind_box);
    flow->addWidget(label_control("Treatment", fig_treatment_dd_, 220));
    // The button sits level with the drop-downs under their captions.
    auto* button_box = new QWidget(row);
    auto* button_column = new QVBoxLayout(button_box);
    button_column->setContentsMargins(0, 0, 0, 0);
    button_column->addStretch(1);
    button_column->addWidget(preview_btn_);
    // The box is made as tall as a captioned drop-down, and the stretch above the button pushes it
    // to the bottom.
    button_box->setMinimumHeight(kind_box->sizeHint().height());
    flow->addWidget(button_box);
    column->addWidget(row);
    fig_img_ = new PreviewImage(box);
    fig_img_->setObjectName("ts_fig_img");
    fig_img_->setAccessibleName("Two-sex figure preview");
    // Being hidden also means that no preview has been drawn: the size handler redraws only a
    // picture that is not hidden, and preview_figure scrolls to it only when it first appears.
    fig_img_->hide();
    column->addWidget(fig_img_, 0, Qt::AlignLeft);
    return box;
}

double TwoSexTab::alpha() const {
    return panel_->alpha();
}

// The choice is recognised by its text, so the constants that fill the drop-down must be the ones
// compared here. The size in inches is taken from the Charts tab at the moment of the call, and
// anything not matched gives the single column.
plot_utils::JournalSize TwoSexTab::figure_size() const {
    const QString chosen = fig_size_dd_->currentText();
    if (chosen == kOneAndHalfColumn) return plot_utils::JournalSize::one_and_half_column();
    if (chosen == kDoubleColumn) return plot_utils::JournalSize::double_col();
    if (chosen == kChartsInches) {
        const plot_utils::FigSize inches = ctx_.chart_figsize();
        return plot_utils::JournalSize::inches(inches.width, inches.height);
    }
    return plot_utils::JournalSize::single_column();
}

int TwoSexTab::figure_dpi() const {
    return fig_dpi_dd_->currentText() == "600" ? 600 : 300;
}

bool TwoSexTab::run_active() const {
    return panel_->running();
}

bool TwoSexTab::export_active() const {
    return export_job_->running();
}

void TwoSexTab::set_cancel() {
    panel_->cancel();
}

void TwoSexTab::run_twosex() {
    run_guarded(ctx_, "Two-sex error: ", [this] {
        // df_ind and df_eggs are dereferenced further down without a check of their own, so this
        // test has to stay ahead of them.
        if (!panel_->ready_for_data(ctx_)) return;
        AppState& state = ctx_.state();
        const QString typed = iters_tf_->text().trimmed();
        // An empty field stands for the default of 100000, while a typed 0 is kept and asks for
        // the estimates alone.
        const auto n_boot = actions::parse_iterations(
            typed.isEmpty() ? std::string(kDefaultIterations) : typed.toStdString());
        if (!n_boot || *n_boot < 0 || *n_boot > stats_bootstrap::kMaxIterations)
            throw lifetable_core::Error(
                "The iteration count must be a whole number from 0 to 10000000.");

        auto result = std::make_shared<TwoSexResult>();
        actions::TwoSexSettings settings;
        settings.n_boot = *n_boot;
        settings.alpha = alpha();
        settings.curves = true;
        const QString seed_text = seed_tf_->text().trimmed();
        // The word "None" counts as an empty field. Either way settings.seed holds a value from
        // here on, which the log and the note of a running bootstrap dereference.
        if (seed_text.isEmpty() || seed_text == "None") {
            settings.seed = draw_seed();
            // Recorded with the result, since afterwards a drawn seed looks no different from a
            // typed one.
            result->seed_drawn = true;
        } else {
            settings.seed = stats_bootstrap::parse_seed(seed_text.toStdString());
            if (!settings.seed)
                throw lifetable_core::Error("Seed must be a non-negative whole number.");
        }
        // The files, origin and findings are copied from the state now, so that a later export
        // describes the data this run used and not what is loaded by then.
        result->workbook_file = state.workbook_file;
        result->input_files = state.input_files;
        result->origin = current_origin(state, "two-sex run started at " + clock_time());
        result->findings = state.findings;

        // The estimates come at once; only the bootstrap needs a thread of its own. It works on
        // the run's own cohorts, so a workbook loaded meanwhile cannot reach it.
        const lifetable_core::Table* stages = state.df_stages ? &*state.df_stages : nullptr;
        // Stages and consumption are optional tables: a null pointer tells the analysis that the
        // workbook has none.
        const lifetable_core::Table* eaten =
            state.df_consumption ? &*state.df_consumption : nullptr;
        result->run =
            actions::analyse_twosex(*state.df_ind, *state.df_eggs, stages, settings, eaten);
        // Without a bootstrap there is nothing to wait for, so the run is finished here by the
        // same function that ends a background run; the empty error text means success.
        if (settings.n_boot == 0) {
            finish_run(result, {});
            return;
        }
        // The tables show a copy of the estimates while the run fills in the original.
        show_run(std::make_shared<const TwoSexResult>(*result), true);
        // The copy has to be on screen before this call, because from here on the job changes
        // result->run.
        start_bootstrap(result);
    });
}

void TwoSexTab::start_bootstrap(std::shared_ptr<TwoSexResult> result) {
    AppState& state = ctx_.state();
    const actions::TwoSexSettings& settings = result->run.settings;
    // Cleared before the job starts, or a Cancel left over from an earlier run would stop this one
    // at once.
    state.cancel_twosex = false;
    panel_->show_started();
    ctx_.log("Running two-sex analysis (n=" + QString::number(settings.n_boot) +
             ", seed=" + QString::number(*settings.seed) + ", " + QString::fromUtf8("α=") +
             alpha_dd_->currentText() + ") ...");
    // A second run must not start beside this one, and an export started now would write the
    // previous run while the tables show the new one. finish_run turns the buttons on again.
    run_btn_->setEnabled(false);
    export_btn_->setEnabled(false);
    panel_->start(
        [result](const actions::Progress& progress) {
            // The job holds the result through its own shared pointer and touches neither the tab
            // nor its widgets; the estimates on screen are a separate copy.
            actions::bootstrap_twosex(result->run, progress);
        },
        QString::fromStdString(
            lifetable_core::out_of_memory_message("running the two-sex bootstrap")),
        [this, result](const QString& error) { finish_run(result, error); });
}

// Ends every run, with or without a bootstrap. An empty error means that the result is complete or
// was cancelled, and both are kept; a text means that the result is dropped.
void TwoSexTab::finish_run(const std::shared_ptr<TwoSexResult>& result, const QString& error) {
    run_guarded(ctx_, "Two-sex error: ", [&] {
        // Done first, so that a failure while showing the results cannot leave the Run button
        // disabled.
        run_btn_->setEnabled(true);
        // An export may have been started before this run and still be writing; its own end then
        // enables the button.
        export_btn_->setEnabled(!export_job_->running());
        if (!error.isEmpty()) {
            // The tables go back to the last run that finished, which the export would write.
            if (const auto last = ctx_.state().twosex) {
                show_run(last);
            } else {
                // Cleared before show_pairs, which looks at shown_ to decide on the placeholder.
                shown_.reset();
                ctx_.results_changed();
                show_placeholder(param_table_);
                show_pairs();
                run_info_->setText("No two-sex analysis yet.");
            }
            ctx_.log("Two-sex error: " + error);
            return;
        }
        // The result enters the state only now, so the export cannot pick up a run whose bootstrap
        // is still being filled in. The previous run stays available until this point.
        ctx_.state().twosex = result;
        show_run(result);
        const std::int64_t asked = result->run.settings.n_boot;
        // A cancelled run is recognised by its count: 40000 completed of 100000 asked is logged as
        // cancelled with 40000 kept. With 0 asked there is no progress to close, only the
        // estimates to report.
        const std::int64_t completed = result->run.n_completed();
        if (asked > 0) panel_->show_finished(completed, asked);
        if (asked == 0)
            ctx_.log("Two-sex analysis done (estimates only).");
        else if (completed < asked)
            ctx_.log("Two-sex analysis cancelled: " + QString::number(completed) + " of " +
                     QString::number(asked) + " iterations kept.");
        else
            ctx_.log("Two-sex analysis done.");
    });
}

// Puts a run on screen, whether finished or with its bootstrap still working; the flag changes
// only the note under the origin line. It leaves the state's twosex alone, which finish_run sets.
void TwoSexTab::show_run(std::shared_ptr<const TwoSexResult> result, bool bootstrap_running) {
    // Set before anything else, because the origin line, show_pairs and show_treatment_choices all
    // read the run from shown_.
    shown_ = std::move(result);
    ctx_.results_changed();
    const actions::TwoSexRun& run = shown_->run;
    show_text_table(paper_table(run), param_table_, 1, kMaxParamRows);
    run_info_->setText(bootstrap_running ? "This run: estimates shown; the bootstrap of " +
                                               QString::number(run.settings.n_boot) +
                                               " iterations is running (seed " +
                                               QString::number(*run.settings.seed) + ")."
                                         : "This run: " + utf8(run_summary(*shown_)));

    // The parameter list follows the run's stages; the chosen parameter stays when it can.
    const QString chosen = pairs_param_dd_->currentData().toString();
    {
        // Clearing and refilling would fire currentIndexChanged and rebuild the pairs table from a
        // half-filled list. The block ends with this scope, and show_pairs is then called once.
        const QSignalBlocker quiet(pairs_param_dd_);
        pairs_param_dd_->clear();
        for (const auto& row : actions::twosex_pair_rows(run))
            pairs_param_dd_->addItem(utf8(row.label), utf8(row.key));
        int index = pairs_param_dd_->findData(chosen);
        // The choice falls back in steps: the parameter chosen before, then R0, then the first
        // entry, as std::max turns the -1 of a failed search into 0.
        if (index < 0) index = pairs_param_dd_->findData(kDefaultPairsKey);
        pairs_param_dd_->setCurrentIndex(std::max(index, 0));
    }
    show_pairs();
    show_treatment_choices();
}

void TwoSexTab::show_treatment_choices() {
    // The consumption figures are listed when a treatment of the run has consumption data;
    // the chosen figure stays when the new run has it.
    const auto& cohorts = shown_->run.cohorts.cohorts;
    const bool fed = std::any_of(cohorts.begin(), cohorts.end(),
                                 [](const auto& c) { return c.has_consumption(); });
    {
        // Read before the list is cleared, since afterwards there is no current item to ask.
        const int kind = fig_kind_dd_->currentData().toInt();
        const QSignalBlocker quiet_kinds(fig_kind_dd_);
        fig_kind_dd_->clear();
        for (const auto& k : kFigureKinds)
            if (fed || !plot_utils::is_consumption_figure(k.kind))
                fig_kind_dd_->addItem(k.name, static_cast<int>(k.kind));
        // If the consumption figure chosen before is missing from the new run, the search gives -1
        // and the first figure is selected.
        fig_kind_dd_->setCurrentIndex(std::max(fig_kind_dd_->findData(kind), 0));
    }
    // The chosen treatment stays when the new run has it.
    const QString chosen = fig_treatment_dd_->currentText();
    const QSignalBlocker quiet(fig_treatment_dd_);
    fig_treatment_dd_->clear();
    fig_treatment_dd_->addItem(kAllTreatments);
    // Keeps the order of the cohorts, so cohort t stands at index t + 1; preview_figure turns the
    // index back into a cohort on that basis.
    for (const auto& cohort : shown_->run.cohorts.cohorts)
        fig_treatment_dd_->addItem(utf8(cohort.label));
    fig_treatment_dd_->setCurrentIndex(std::max(fig_treatment_dd_->findText(chosen), 0));
    // The handler that normally does this was silenced while the figures were refilled, so the
    // drop-down is brought into line by hand.
    fig_treatment_dd_->setEnabled(!shows_every_treatment(
        static_cast<plot_utils::TwoSexFigureKind>(fig_kind_dd_->currentData().toInt())));
}

void TwoSexTab::preview_figure() {
    run_guarded(ctx_, "Preview error: ", [this] {
        // Works from shown_, so a preview can be drawn from the estimates while the bootstrap is
        // still running.
        if (!shown_) {
            ctx_.log("Run the two-sex analysis first.");
            return;
        }
        const actions::TwoSexRun& run = shown_->run;
        const auto kind =
            static_cast<plot_utils::TwoSexFigureKind>(fig_kind_dd_->currentData().toInt());
        // The drop-down lists "All treatments" first, then the run's treatments in order.
        const int picked = shows_every_treatment(kind) ? 0 : fig_treatment_dd_->currentIndex();
        std::vector<plot_utils::TwoSexFigureInput> drawn;
        // Cohorts and curves belong together by index, and the loop stops at the shorter list.
        // Index 2 in the drop-down draws only t = 1; index 0, or -1 for no selection, draws all of
        // them. The inputs point into the run, which shown_ keeps alive.
        for (std::size_t t = 0; t < run.cohorts.cohorts.size() && t < run.curves.size(); ++t)
            if (picked <= 0 || static_cast<std::size_t>(picked - 1) == t)
                drawn.push_back({&run.cohorts.cohorts[t], &run.curves[t]});
        std::vector<std::uint8_t> png;
        {
            const plot_utils::FigurePtr fig = plot_utils::twosex_figure(kind, drawn, figure_size());
            // At 110 dots per inch a single column of 84 mm is about 84 / 25.4 × 110 ≈ 364 pixels
            // wide. The figure is released at the end of this block, as only the PNG bytes are
            // needed after it.
            png = plot_utils::render_png(*fig, kPreviewDpi);
        }
        QPixmap picture;
        if (!picture.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG"))
            throw lifetable_core::Error("The preview could not be decoded.");
        // The size must be read before the next line moves the picture away.
        fig_img_->set_box(picture.size());
        fig_img_->set_picture(std::move(picture));
        // Its name says which figure it is, at which size.
        fig_img_->setAccessibleName(
            "Two-sex figure preview: " + fig_kind_dd_->currentText() + ", " +
            (shows_every_treatment(kind) ? QString(kAllTreatments)
                                         : fig_treatment_dd_->currentText()) +
            ", " + fig_size_dd_->currentText());
        // Noted before show(), so that the tab scrolls to the picture only when it first appears;
        // a redraw for another figure or size leaves the scroll position alone.
        const bool was_shown = !fig_img_->isHidden();
        fig_img_->show();
        if (!was_shown) scroll_into_view(this, fig_img_);
    });
}

// Fills the pairs table from shown_ and the parameter's key. No run, or a key the run does not
// have, gives the placeholder, so pairs of an earlier run do not stay on screen.
void TwoSexTab::show_pairs() {
    if (!shown_) {
        show_placeholder(pairs_table_);
        return;
    }
    const std::string key = pairs_param_dd_->currentData().toString().toStdString();
    for (const auto& row : actions::twosex_pair_rows(shown_->run))
        if (row.key == key) {
            show_text_table(pairwise_table(shown_->run, row), pairs_table_, 2, kMaxPairRows);
            return;
        }
    show_placeholder(pairs_table_);
}

// Results of a workbook loaded before the one loaded now are not copied or exported: pasted or
// written beside the new data they would pass for its results.
bool TwoSexTab::refuse_earlier_workbook(const TwoSexResult& result, const char* action) {
    const AppState& state = ctx_.state();
    // Loads are told apart by serial number and not by file name, since the same file may have
    // been loaded twice with different contents.
    if (result.origin.load == state.load_serial) return false;
    const QString was = path_text(result.origin.file.filename());
    const QString now = path_text(state.workbook_file.filename());
    // The action is a participle that completes the sentence, as in "Not copied: the two-sex
    // results are of a.xlsx, loaded before b.xlsx." When both names are equal, the text speaks of
    // an earlier load instead.
    ctx_.log(QString("Not ") + action + ": the two-sex results are of " +
             (was == now ? "an earlier load of " + was : was + ", loaded before " + now) +
             ". Run the two-sex analysis again for the workbook loaded now.");
    // True means refused and already logged, so the caller just returns.
    return true;
}

void TwoSexTab::copy_table() {
    run_quietly([this] {
        // Copies what is on screen, so during a bootstrap that is the table of estimates; the
        // export takes the last finished run instead.
        if (!shown_) {
            ctx_.log("Run the two-sex analysis first.");
            return;
        }
        if (refuse_earlier_workbook(*shown_, "copied")) return;
        QGuiApplication::clipboard()->setText(utf8(tab_separated(paper_table(shown_->run))));
        ctx_.log("Two-sex table copied to the clipboard.");
    });
}

void TwoSexTab::export_twosex() {
    run_guarded(ctx_, "Export error: ", [this] {
        // Checked before the folder is asked for, so that nobody picks a folder for an export that
        // cannot take place.
        if (!ctx_.state().twosex) {
            ctx_.log("Run the two-sex analysis first.");
            return;
        }
        if (refuse_earlier_workbook(*ctx_.state().twosex, "exported")) return;
        ctx_.choosers().pick_folder("Choose a folder for the two-sex results",
                                    [this](const std::optional<std::filesystem::path>& folder) {
                                        // The callback may run after the outer call has returned,
                                        // so it needs a guard of its own for errors. A chooser
                                        // closed without a folder ends here silently.
                                        run_guarded(ctx_, "Export error: ", [&] {
                                            if (!folder || folder->empty()) return;
                                            start_export(*folder);
                                        });
                                    });
    });
}

void TwoSexTab::start_export(const std::filesystem::path& folder) {
    // The run is read again, as another may have finished while the folder was being chosen. This
    // pointer then keeps it alive for the whole export, even if a later run replaces it in the
    // state.
    std::shared_ptr<const TwoSexResult> run = ctx_.state().twosex;
    if (!run) {
        ctx_.log("Run the two-sex analysis first.");
        return;
    }
    // A workbook may have been loaded while the folder chooser was open.
    if (refuse_earlier_workbook(*run, "exported")) return;
    // The button is disabled only further down, so this check also covers a call that comes from a
    // chooser opened earlier.
    if (export_job_->running()) {
        ctx_.log("An export is already running; wait for it to finish.");
        return;
    }
    // Shared by the two halves of the export: the task reads the inputs and writes message and
    // error, and the closing function reads those two once the task is over.
    struct Work {
        std::filesystem::path folder;
        std::shared_ptr<const TwoSexResult> result;
        actions::TwoSexExportSettings settings;
        QString message;
        QString error;
        // The Projection tab's settings and its last projection, which is written when it is
        // of this run with these settings; otherwise the export projects anew.
        std::optional<ProjectionChoice> choice;
        std::shared_ptr<const ProjectionResult> projection;
    };
    // The size, resolution and formats are fixed here: a choice changed while the export works
    // does not change it.
    actions::TwoSexExportSettings settings;
    settings.figures.size = figure_size();
    settings.figures.dpi = figure_dpi();
    settings.figures.formats = fig_formats_btn_->formats();
    // The values follow the order of the members of Work, so a member added there needs its place
    // here. The projection settings and result are copied with the rest and stay fixed while the
    // export runs.
    auto work = std::make_shared<Work>(Work{folder,
                                            std::move(run),
                                            settings,
                                            {},
                                            {},
                                            ctx_.state().projection_choice,
                                            ctx_.state().projection});
    BackgroundJob* job = export_job_.get();
    // The task holds a share of the flag, so the raw pointer passed on with the progress stays
    // valid as long as the task exists.
    std::shared_ptr<std::atomic<bool>> stop = stop_export_;
    auto task = [this, job, work, stop] {
        const actions::Progress progress{
            [this, job](std::int64_t written, std::int64_t total) {
                // The task does not write to the log itself: each progress line goes through the
                // job's post, with the two counts captured by value.
                job->post([this, written, total] {
                    run_quietly([&] { ctx_.log(export_progress_text(written, total)); });
                });
            },
            stop.get()};
        // A failure is turned into text and kept in work->error, where an empty text means
        // success; the closing function chooses its log line by that.
        work->error = failure_of(
            [&] {
                const TwoSexResult& r = *work->result;
                // A run with a list of input files is described by that list, and one without it
                // by its single workbook file.
                actions::TwoSexExportInputs inputs =
                    r.input_files.empty()
                        ? actions::twosex_export_inputs(r.workbook_file, r.run, r.findings)
                        : actions::twosex_export_inputs(r.input_files, r.run, r.findings);
                if (work->choice) {
                    const auto& shown = work->projection;
                    // The last projection is used again only if it was made from this very result
                    // object and with equal settings. A repeated run with the same numbers is
                    // another object, so it is projected anew, with the stop flag but without
                    // progress lines.
                    inputs.projection =
                        shown && shown->source == work->result && shown->choice == *work->choice
                            ? shown->run
                            : project_for(r, *work->choice, {{}, stop.get()});
                }
                work->message =
                    utf8(actions::run_twosex_export(work->folder, inputs, work->settings, progress)
                             .message);
            },
            "writing the two-sex export");
    };
    auto done = [this, work] {
        run_quietly([this, work] {
            // The counterpart of the line in finish_run: when a bootstrap is still working, the
            // button stays disabled and the end of that run enables it.
            export_btn_->setEnabled(!panel_->running());
            if (work->error.isEmpty())
                ctx_.log(work->message);
            else
                ctx_.log("Export error: " + work->error);
        });
    };
    // Disabled before the job starts, so that the closing function, which enables the button
    // again, has the last word even for a very short export.
    export_btn_->setEnabled(false);
    ctx_.log("Exporting two-sex results...");
    export_job_->start(task, done);
}

}  // namespace app
