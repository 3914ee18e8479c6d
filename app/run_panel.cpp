// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <new>

#include "app/app_context.h"
#include "app/background_job.h"
#include "app/controls.h"
#include "app/flow_layout.h"
#include "app/label_control.h"

namespace app {
namespace {

constexpr int kProgressSteps = 1000;
constexpr int kBarWidth = 420;

// The units are whole and cut off, not rounded: 3599 gives "59 min 59 s" and 3725 gives "1 h 02
// min", its last 5 s dropped.
QString whole_seconds_text(long long s) {
    if (s < 60) return QString::number(s) + " s";
    if (s < 3600)
        return QString::number(s / 60) + " min " + QString::number(s % 60).rightJustified(2, '0') +
               " s";
    return QString::number(s / 3600) + " h " +
           QString::number((s % 3600) / 60).rightJustified(2, '0') + " min";
}

// `seconds` must be above zero; both callers test that before they divide by it here.
QString rate_text(std::int64_t done, double seconds) {
    return QString::number(
               static_cast<long long>(std::llround(static_cast<double>(done) / seconds))) +
           " iterations/s";
}

}  // namespace

QString elapsed_text(double seconds) {
    seconds = std::max(0.0, seconds);
    // Two significant digits while the seconds are few, so a short run is not read as "1 s".
    if (seconds < 0.995) return QString::number(seconds, 'f', 2) + " s";
    // The limits sit where the shorter form would round up to one digit more: 0.996 prints as "1.0
    // s", not "1.00 s", and 9.96 goes on to the whole seconds as "10 s", not "10.0 s".
    if (seconds < 9.95) return QString::number(seconds, 'f', 1) + " s";
    // Rounding comes before the split into units, so 59.6 becomes 60 and reads "1 min 00 s", not
    // "60 s".
    return whole_seconds_text(std::llround(seconds));
}

QString time_left_text(double seconds) {
    return whole_seconds_text(static_cast<long long>(std::ceil(std::max(0.0, seconds))));
}

RunPanel::RunPanel(RunPanelOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), job_(std::make_unique<BackgroundJob>()) {}

RunPanel::~RunPanel() {
    // The flag is set before the job is destroyed, so that work which polls it can end early. The
    // job goes here in the body, while the members its callbacks use through `this` still exist.
    if (job_->running() && options_.cancel_flag) *options_.cancel_flag = true;
    job_.reset();
}

QString RunPanel::qualified(const QString& caption) const {
    if (options_.subject.isEmpty() || caption.isEmpty()) return caption;
    // The size test below comes first so that the second letter is read only when there is one; a
    // one-letter caption stays as it is.
    QString rest = caption;
    // "Iterations" becomes "iterations"; "DPI" and "α" stay as they are.
    if (rest.size() > 1 && rest[0].isUpper() && rest[1].isLower()) rest[0] = rest[0].toLower();
    return options_.subject + " " + rest;
}

QWidget* RunPanel::settings_row() {
    // Made on first use and the same widget afterwards, so settings may be added before or after
    // the tab asks for the row. It has no parent until the tab places it in a layout.
    if (!settings_row_) {
        settings_row_ = new QWidget;
        settings_row_->setObjectName(options_.settings_row_name);
        settings_flow_ = new FlowLayout(settings_row_, 16);
    }
    return settings_row_;
}

void RunPanel::add_setting(const QString& caption, QWidget* control, std::optional<int> width) {
    // Called for its effect: it makes the row and its flow layout, both used below, when this is
    // the first setting.
    settings_row();
    control->setParent(settings_row_);
    control->setAccessibleName(qualified(caption));
    settings_flow_->addWidget(label_control(caption, control, width));
}

// The text is not checked here; the tab reads it when a run starts, as StatsTab::run_bootstrap
// does.
QLineEdit* RunPanel::add_iterations(const QString& default_text) {
    QLineEdit* field = make_text_field(default_text, options_.prefix + "boot_iters", nullptr);
    add_setting("Iterations (n-boot)", field, 150);
    return field;
}

QLineEdit* RunPanel::add_seed(const QString& default_text) {
    QLineEdit* field = make_text_field(default_text, options_.prefix + "seed_tf", nullptr);
    add_setting("Seed (optional)", field, 150);
    return field;
}

// The list is kept in `alpha_dd_`, from which alpha() and alpha_text() read; without this call
// both fall back to 0.05.
QComboBox* RunPanel::add_alpha() {
    alpha_dd_ =
        make_drop_down({"0.01", "0.05", "0.10"}, "0.05", options_.prefix + "alpha_dd", nullptr);
    add_setting(QString::fromUtf8("α (significance)"), alpha_dd_, 140);
    return alpha_dd_;
}

QWidget* RunPanel::progress_row() {
    // A later call returns the row already made, found as the bar's parent, so the tab never gets
    // a second set of controls.
    if (bar_) return bar_->parentWidget();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    bar_ = make_progress_bar(options_.prefix + "prog_bar", qualified("Progress"), kProgressSteps,
                             kBarWidth, box);
    label_ = make_progress_label(options_.prefix + "prog_label", box);
    cancel_btn_ = make_button("Cancel", options_.prefix + "cancel_btn", box, true);
    cancel_btn_->setToolTip(options_.cancel_tip);
    if (!options_.subject.isEmpty())
        cancel_btn_->setAccessibleName("Cancel the " + options_.subject.toLower() + " run");
    cancel_btn_->setEnabled(!options_.cancel_only_while_running);
    line->addWidget(bar_);
    line->addWidget(new QLabel(" ", box));
    line->addWidget(label_);
    line->addWidget(cancel_btn_);
    line->addStretch(1);
    // Speed and time left on a line of their own: their text changes length as the run goes.
    // The label's text is its accessible name, so a screen reader reads the figures.
    speed_ = new QLabel(box);
    speed_->setObjectName(options_.prefix + "speed_label");
    speed_->setAccessibleDescription(qualified("Speed and time left"));
    speed_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addLayout(line);
    column->addWidget(speed_);
    connect(cancel_btn_, &QPushButton::clicked, this, [this] { cancel(); });
    return box;
}

double RunPanel::alpha() const {
    if (!alpha_dd_) return 0.05;
    const QString text = alpha_dd_->currentText().trimmed();
    bool ok = false;
    // The choices are written with a decimal point, so they are read in the C locale; the user's
    // own locale might expect a comma.
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && !text.isEmpty() ? value : 0.05;
}

QString RunPanel::alpha_text() const {
    return alpha_dd_ ? alpha_dd_->currentText() : QString("0.05");
}

bool RunPanel::running() const {
    return job_->running();
}

bool RunPanel::ready_for_data(AppContext& ctx) const {
    if (job_->running()) return false;
    // Both tables are required: StatsTab::start_run dereferences them without a test of its own.
    if (!ctx.state().df_ind || !ctx.state().df_eggs) {
        ctx.log("No data loaded.");
        return false;
    }
    return true;
}

void RunPanel::show_fraction(double fraction) {
    show_progress_fraction(bar_, label_, std::clamp(fraction, 0.0, 1.0));
}

// The speed label exists only once progress_row() has been called, so the row must be built before
// a run is shown.
void RunPanel::set_speed(const QString& text) {
    speed_->setText(text);
    speed_->update();
}

void RunPanel::show_started() {
    show_fraction(0.0);
    set_speed({});
}

// The work runs on the job's thread and its failure, if any, is kept as text; the second function
// given to the job then updates the panel and calls `on_done`. When a run is already working,
// `on_done` of the ignored call is never called.
void RunPanel::start(Work work, const QString& out_of_memory,
                     std::function<void(QString)> on_done) {
    if (job_->running()) return;
    // Cleared for the new run, since show_progress drops every report while it is set.
    cancel_requested_ = false;
    const auto started = std::chrono::steady_clock::now();
    // Shared by the two functions handed to the job: the task fills it in, and the closing
    // function reads it once the task is over.
    struct Outcome {
        QString error;
        double seconds = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    // The task uses this plain pointer and not `job_`, because the destructor's reset() makes
    // `job_` null before it destroys the job, while the task may still be reporting.
    BackgroundJob* job = job_.get();
    const std::atomic<bool>* cancel = options_.cancel_flag;
    auto task = [this, job, work = std::move(work), outcome, cancel, started, out_of_memory] {
        const auto seconds_since_start = [started] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                .count();
        };
        const actions::Progress progress{
            [this, job, seconds_since_start](std::int64_t done, std::int64_t total) {
                // Widgets may not be touched from the work's thread, so the report is posted. The
                // time is taken here, when the work reports, so a delay before the posted call
                // runs does not lower the rate.
                job->post([this, done, total, seconds = seconds_since_start()] {
                    run_quietly([&] { show_progress(done, total, seconds); });
                });
            },
            cancel};
        // Nothing may leave the thread: a failure becomes the message of the run.
        try {
            work(progress);
        } catch (const std::bad_alloc&) {
            // This handler must stand before the one for std::exception, which would also catch
            // bad_alloc. The message was made before the run, and assigning a QString shares its
            // text, so it needs no new memory for it.
            outcome->error = out_of_memory;
        } catch (const std::exception& e) {
            outcome->error = QString::fromUtf8(e.what());
            // An empty error means success to `on_done`, so a failure without a text of its own
            // must be given one.
            if (outcome->error.isEmpty()) outcome->error = "unexpected failure.";
        } catch (...) {
            outcome->error = "unexpected failure.";
        }
        outcome->seconds = seconds_since_start();
    };
    if (cancel_btn_) cancel_btn_->setEnabled(true);
    job_->start(task, [this, outcome, on_done = std::move(on_done)] {
        // Set before `on_done`, because show_finished, which the tab calls from there, reads it.
        last_seconds_ = outcome->seconds;
        if (cancel_btn_) cancel_btn_->setEnabled(!options_.cancel_only_while_running);
        // The rate and time left of a run that failed would read as if it still went on.
        if (!outcome->error.isEmpty() && speed_) set_speed("The run stopped with an error.");
        on_done(outcome->error);
    });
}

void RunPanel::cancel() {
    // The flag is set even when nothing runs, so a tab whose Cancel stays enabled must clear it
    // before its next run, as StatsTab::start_run does.
    if (options_.cancel_flag) *options_.cancel_flag = true;
    if (!job_->running()) return;
    cancel_requested_ = true;
    // The run stops at its next check; the click is answered now.
    set_speed("Cancelling: the iterations completed so far are kept...");
    cancel_btn_->setEnabled(false);
}

void RunPanel::show_progress(std::int64_t done, std::int64_t total, double seconds) {
    // After a click on Cancel the bar and the line stay as they are until the run has stopped:
    // a run that stops reports itself complete, which the bar must not show.
    if (total <= 0 || cancel_requested_) return;
    show_fraction(static_cast<double>(done) / static_cast<double>(total));
    // This keeps the divisions below away from zero, and leaves the line alone at the last
    // iteration, since show_finished writes the closing text.
    if (done <= 0 || seconds <= 0 || done >= total) return;
    // With 250 of 1000 done after 5 s the rate is 50, the 750 left need 15 s, and the line reads
    // "50 iterations/s, 15 s left".
    const double per_second = static_cast<double>(done) / seconds;
    set_speed(rate_text(done, seconds) + ", " +
              time_left_text(static_cast<double>(total - done) / per_second) + " left");
}

void RunPanel::show_finished(std::int64_t kept, std::int64_t asked, bool full_bar) {
    if (asked <= 0) {
        show_fraction(1.0);
        set_speed({});
        return;
    }
    const double seconds = last_seconds_;
    const QString rate = kept > 0 && seconds > 0 ? ", " + rate_text(kept, seconds) : QString();
    // The counts decide, not the click: a Cancel that came after the last iteration still reads as
    // a complete run. With 300 of 1000 kept in 6 s the bar stands at 0.3, or full with `full_bar`,
    // and the rate is 50.
    if (kept < asked) {
        show_fraction(full_bar ? 1.0 : static_cast<double>(kept) / static_cast<double>(asked));
        set_speed(QString::number(kept) + " of " + QString::number(asked) +
                  " iterations kept, cancelled after " + elapsed_text(seconds) + rate);
    } else {
        show_fraction(1.0);
        set_speed(QString::number(kept) + " iterations in " + elapsed_text(seconds) + rate);
    }
}

}  // namespace app
