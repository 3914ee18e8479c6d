// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stats_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <new>

#include "actions/actions.h"
#include "app/app_context.h"
#include "app/controls.h"
#include "app/flow_layout.h"
#include "app/label_control.h"
#include "app/origin_line.h"
#include "app/run_panel.h"
#include "app/toggle_switch.h"
#include "core/error.h"

namespace app {
namespace {

// Taller tables scroll inside their own frame rather than stretching the tab.
constexpr int kMaxVisibleRows = 12;
// Used twice: as the field's first text, and by run_bootstrap as the meaning of a field left
// empty.
constexpr const char* kDefaultIterations = "1000";

}  // namespace

// One run's data, shared between the work and finish_run. `asked` and `origin` are filled in
// before the start, `result` by the work on its thread, and `error` when the panel reports the
// end.
struct StatsTab::RunOutcome {
    std::optional<stats_bootstrap::BootMap> result;
    std::int64_t asked = 0;
    ResultOrigin origin;
    QString error;
};

// The empty prefix and subject leave this tab's object names and captions unqualified. The cancel
// flag lives in the state of `ctx`, so the context must outlive the tab. The last option keeps
// Cancel enabled between runs.
StatsTab::StatsTab(AppContext& ctx, QWidget* parent)
    : QScrollArea(parent),
      ctx_(ctx),
      panel_(std::make_unique<RunPanel>(RunPanelOptions{
          "", "stats_row", "", "Stop the bootstrap run, keeping the iterations completed so far",
          &ctx.state().cancel_boot, false})) {
    QVBoxLayout* column = make_tab_column(this, "stats_content");
    QWidget* content = widget();
    column->addWidget(build_settings_row());
    column->addWidget(panel_->progress_row());
    column->addWidget(build_button_row());
    column->addWidget(build_note_box());
    // The line gets a function, not a value, so it can read the origin of whatever
    // refresh_boot_views shows later.
    column->addWidget(new OriginLine(
        "stats_origin", "Statistics", [this] { return shown_origin_; }, content));

    pairs_table_ = make_result_table("pairs_table", "Pairwise comparisons");
    letters_table_ = make_result_table("letters_table", "Letters");
    means_se_table_ = make_result_table("means_se_table", QString::fromUtf8("Means ± SE"));
    const std::pair<QString, QTableWidget*> sections[] = {
        {"Pairwise comparisons (95% CI and p_bootstrap)", pairs_table_},
        {"Letters (CLD) by parameter", letters_table_},
        {"Means ± SE per parameter (bootstrap)", means_se_table_},
    };
    for (const auto& [title, table] : sections) {
        column->addWidget(make_divider(content));
        QLabel* caption = make_bold_text(title, 14, content);
        caption->setBuddy(table);
        column->addWidget(caption);
        column->addWidget(table);
    }
    column->addStretch(1);

    // The signals are connected last, when the controls and the three tables exist; filling the
    // lists and setting the switch above therefore starts no refresh.
    connect(reuse_sw_, &QAbstractButton::toggled, this,
            [this] { run_quietly([this] { update_boot_note(); }); });
    connect(param_dd_, &QComboBox::currentTextChanged, this, [this] { refresh_boot_views(); });
    connect(run_boot_btn_, &QPushButton::clicked, this, [this] { run_bootstrap(); });
    // A new α has no connection of its own: the tables take it up at the next refresh, from this
    // button, another parameter or a run.
    connect(btn_update_view_, &QPushButton::clicked, this, [this] {
        refresh_boot_views();
        run_quietly([this] { update_boot_note(); });
    });
}

// Defaulted here, where RunPanel is a complete type, which destroying `panel_` needs.
StatsTab::~StatsTab() = default;

QWidget* StatsTab::build_settings_row() {
    boot_iters_ = panel_->add_iterations(kDefaultIterations);
    seed_tf_ = panel_->add_seed("2024");
    alpha_dd_ = panel_->add_alpha();
    QStringList params;
    for (const auto& name : actions::boot_param_names()) params << QString::fromStdString(name);
    // front() needs at least one name in the list of parameters.
    param_dd_ = make_drop_down(params, params.front(), "param_dd", nullptr);
    panel_->add_setting("Parameter", param_dd_, 120);
    reuse_sw_ = new ToggleSwitch;
    reuse_sw_->setObjectName("reuse_sw");
    reuse_sw_->setChecked(true);
    // The switch is made without a parent, as the other controls are; add_setting puts it into the
    // row.
    panel_->add_setting("Reuse samples (no recompute)", reuse_sw_, std::nullopt);
    return panel_->settings_row();
}

QWidget* StatsTab::build_button_row() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    run_boot_btn_ = make_button("Run bootstrap", "run_boot_btn", row);
    btn_update_view_ = make_button("Update view", "btn_update_view", row, true);
    btn_update_view_->setToolTip("Show the tables again for the chosen parameter and α");
    line->addWidget(run_boot_btn_);
    line->addWidget(btn_update_view_);
    line->addStretch(1);
    return row;
}

QWidget* StatsTab::build_note_box() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(4);
    QLabel* note_hdr = make_bold_text("This bootstrap run info", 13, box);
    note_hdr->setObjectName("note_hdr");
    boot_note_ = make_selectable_text({}, "boot_note", box);
    QFont font = boot_note_->font();
    font.setPixelSize(12);
    boot_note_->setFont(font);
    note_hdr->setBuddy(boot_note_);
    boot_note_->setAccessibleDescription(note_hdr->text());
    column->addWidget(note_hdr);
    column->addWidget(boot_note_);
    return box;
}

QTableWidget* StatsTab::make_result_table(const QString& object_name,
                                          const QString& accessible_name) {
    // No columns are given, since each fill sets its own; the placeholder stands in until the
    // first result.
    QTableWidget* table = make_data_table(object_name, accessible_name, {});
    table->verticalHeader()->setVisible(false);
    show_placeholder(table);
    return table;
}

void StatsTab::show_placeholder(QTableWidget* table) {
    const QString dash = QString::fromUtf8("—");
    // clear() takes away cells and headers but keeps the table's size, so the counts are set after
    // it. The labels follow the column count, as labels beyond it are not used.
    table->clear();
    table->setColumnCount(1);
    table->setRowCount(1);
    table->setHorizontalHeaderLabels({dash});
    put_cell(table, 0, 0, dash);
    table->resizeColumnsToContents();
    fit_height_to_rows(table, kMaxVisibleRows);
    table->update();
}

void StatsTab::df_to_table(const std::optional<StatsTable>& df, QTableWidget* tbl) {
    // A table with headers but no rows also counts as empty and shows the dash.
    if (!df || df->rows.empty() || df->columns.empty()) {
        show_placeholder(tbl);
        return;
    }
    QStringList headers;
    for (const auto& name : df->columns) headers << QString::fromStdString(name);
    // Without this, cells of the earlier table would stay visible wherever a new row is shorter
    // than the headers.
    tbl->clear();
    tbl->setColumnCount(static_cast<int>(headers.size()));
    tbl->setRowCount(static_cast<int>(df->rows.size()));
    tbl->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < tbl->rowCount(); ++r) {
        const auto& cells = df->rows[static_cast<std::size_t>(r)];
        // A row may be shorter or longer than the headers: missing cells stay blank and extra ones
        // are left out.
        for (int c = 0; c < tbl->columnCount() && c < static_cast<int>(cells.size()); ++c) {
            const StatsCell& cell = cells[static_cast<std::size_t>(c)];
            // The last argument is false only for text in a label column. With two label columns,
            // text in column 1 passes false, a number there passes true, and column 2 passes true
            // whatever it holds.
            put_cell(tbl, r, c, QString::fromStdString(stats_cell_text(cell)),
                     c >= df->label_columns || !std::holds_alternative<std::string>(cell));
        }
    }
    tbl->resizeColumnsToContents();
    fit_height_to_rows(tbl, kMaxVisibleRows);
    tbl->update();
}

double StatsTab::alpha() const {
    return panel_->alpha();
}

void StatsTab::update_boot_note() {
    // An empty field is shown as "None", the word start_run also puts in the run's origin when
    // there is no seed.
    const QString seed = seed_tf_->text().isEmpty() ? QStringLiteral("None") : seed_tf_->text();
    boot_note_->setText(
        "Displayed results use n_boot=" + boot_iters_->text() + ", seed=" + seed +
        ", cache=" + (reuse_sw_->isChecked() ? "ON" : "OFF") +
        ". Tip: set a seed for reproducibility and keep 'Reuse samples' ON to switch parameters "
        "without recomputing.");
    boot_note_->update();
}

void StatsTab::refresh_boot_views() {
    run_quietly([this] {
        const auto& result = ctx_.state().boot_result;
        // The origin is taken only together with a result, because finish_run drops a failed run's
        // result but leaves `boot_origin` as it was. It is set before results_changed(), so that
        // whatever reads it in answer gets the new one.
        shown_origin_ = result ? ctx_.state().boot_origin : std::nullopt;
        ctx_.results_changed();
        if (!result) {
            for (QTableWidget* t : {pairs_table_, letters_table_, means_se_table_})
                show_placeholder(t);
            return;
        }
        const QString chosen = param_dd_->currentText();
        const std::string param = chosen.isEmpty() ? "R0" : chosen.toStdString();
        const double a = alpha();

        // The comparisons are worked out from the stored samples at every refresh, so another
        // parameter or α needs no new run. One parameter is asked for, and front() is its
        // comparison.
        const actions::BootReport report = actions::boot_report(*result, {param}, a);
        const actions::ParamComparison& shown = report.comparisons.front();
        df_to_table(pairs_view(shown.pairs), pairs_table_);
        // Letters are shown only beside pairs; with nothing compared, both tables show the dash.
        if (shown.pairs.empty())
            show_placeholder(letters_table_);
        else
            df_to_table(letters_view(shown.letters), letters_table_);
        df_to_table(
            report.tables ? std::optional(formatted_view(report.tables->formatted)) : std::nullopt,
            means_se_table_);
    });
}

bool StatsTab::bootstrap_running() const {
    return panel_->running();
}

void StatsTab::set_cancel() {
    panel_->cancel();
}

void StatsTab::run_bootstrap() {
    run_guarded(ctx_, "Bootstrap error: ", [this] {
        if (!panel_->ready_for_data(ctx_)) return;
        AppState& state = ctx_.state();
        // With the switch on and a result stored, the click only refreshes the tables; changed
        // iterations or seed then wait until the switch is off or the result is gone.
        if (reuse_sw_->isChecked() && state.boot_result) {
            refresh_boot_views();
            return;
        }
        const QString typed = boot_iters_->text();
        const auto n_boot =
            actions::parse_iterations(typed.isEmpty() ? kDefaultIterations : typed.toStdString());
        // No value from the parser ends the click here, before any control or flag has been
        // changed.
        if (!n_boot) return;
        start_run(*n_boot);
    });
}

// Expects both tables to be loaded and no run to be working, which ready_for_data has checked in
// run_bootstrap.
void StatsTab::start_run(std::int64_t n_boot) {
    AppState& state = ctx_.state();
    panel_->show_started();
    // Cancel can be clicked while nothing runs and then leaves the flag set; uncleared, it would
    // cancel this run from the start.
    state.cancel_boot = false;
    ctx_.log("Running bootstrap (n=" + QString::number(n_boot) + ", " + QString::fromUtf8("α=") +
             alpha_dd_->currentText() + ") ...");

    // The run works on its own copies, so a workbook loaded meanwhile cannot reach it.
    struct Inputs {
        lifetable_core::Table df_ind, df_eggs;
        std::string seed_text;
    };
    // The work is stored in a std::function, which may be copied; through the shared pointer the
    // copies use one set of tables. The seed goes along as typed, to be parsed in the work.
    auto inputs = std::make_shared<const Inputs>(
        Inputs{*state.df_ind, *state.df_eggs, seed_tf_->text().toStdString()});
    auto outcome = std::make_shared<RunOutcome>();
    outcome->asked = n_boot;
    // A seed the run rejects fails it, with the run's own message; the origin is then unused.
    std::string seed = "None";
    run_quietly([&] {
        if (const auto parsed = actions::parse_seed_field(seed_tf_->text().toStdString()))
            seed = std::to_string(*parsed);
    });
    // Taken at the start, so it names the workbook the inputs were copied from even if another is
    // loaded during the run; the clock time is likewise that of the start.
    outcome->origin = current_origin(state, "bootstrap of n_boot=" + std::to_string(n_boot) +
                                                ", seed=" + seed + " run at " + clock_time());
    auto work = [inputs, outcome, n_boot](const actions::Progress& progress) {
        actions::BootSettings settings;
        settings.n_boot = n_boot;
        // Parsed inside the work so that a bad seed throws there, where the panel turns it into
        // the run's error message.
        settings.seed = actions::parse_seed_field(inputs->seed_text);
        outcome->result =
            actions::run_bootstrap(inputs->df_ind, inputs->df_eggs, settings, progress);
    };
    // Stays disabled until finish_run, which is called for a failed run too.
    run_boot_btn_->setEnabled(false);
    panel_->start(
        work,
        QString::fromStdString(lifetable_core::out_of_memory_message("running the bootstrap")),
        [this, outcome](QString error) {
            outcome->error = std::move(error);
            finish_run(*outcome);
        });
}

void StatsTab::finish_run(RunOutcome& outcome) {
    run_guarded(ctx_, "Bootstrap error: ", [&] {
        // Done first, so that a failure further down cannot leave the button disabled.
        run_boot_btn_->setEnabled(true);
        AppState& state = ctx_.state();
        if (outcome.error.isEmpty() && outcome.result) {
            // Counted before the result is moved into the state on the next line.
            const auto kept =
                static_cast<std::int64_t>(actions::completed_iterations(*outcome.result));
            state.boot_result = std::move(outcome.result);
            state.boot_origin = outcome.origin;
            // A run that returns, also one stopped by Cancel, ends with the bar full.
            panel_->show_finished(kept, outcome.asked, true);
            ctx_.log("Bootstrap done.");
        } else {
            ctx_.log("Bootstrap error: " + outcome.error);
            // A failure also drops the result of an earlier run. The refresh below then shows the
            // dashes, and the next click computes anew even with the switch on.
            state.boot_result.reset();
        }
        refresh_boot_views();
    });
}

}  // namespace app
