// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "actions/actions.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace app {

class AppContext;
class BackgroundJob;
class FlowLayout;

// "0.53 s", "5.3 s", "41 s", "3 min 05 s", "1 h 02 min": how long a run took.
QString elapsed_text(double seconds);
// The same units for the time a run still needs, rounded up: a run never ends "0 s" early.
QString time_left_text(double seconds);

// What a tab's run panel is called and how its Cancel behaves.
struct RunPanelOptions {
    // Put before the classic object names ("ts_" gives ts_boot_iters, ts_prog_bar, ...).
    QString prefix;
    // Object name of the settings row.
    QString settings_row_name;
    // What the tab runs, for screen readers ("Two-sex"): the accessible names of the panel's
    // controls start with it, so that no two tabs share one. Empty keeps the captions as names.
    QString subject;
    // What Cancel's tooltip says it stops.
    QString cancel_tip;
    // The state's flag the run polls; Cancel sets it.
    std::atomic<bool>* cancel_flag = nullptr;
    // Cancel is greyed while nothing runs; otherwise a click then only sets the flag.
    bool cancel_only_while_running = true;
};

// The controls a long run of the window shares, made once: the settings row (iterations, seed
// and α, then the tab's own settings), the progress bar with its label, the speed and time
// left, Cancel, and the work on a thread of its own. A tab places the two rows and calls
// `start` with its work; what the work reports reaches the bar and the speed line.
class RunPanel : public QObject {
  public:
    RunPanel(RunPanelOptions options, QObject* parent = nullptr);
    // A run still working is cancelled and waited for.
    ~RunPanel() override;

    // The settings row: the controls below in the order added, wrapping on a narrow window.
    QWidget* settings_row();
    // A setting under its bold caption; its accessible name is the caption, qualified by the
    // subject.
    void add_setting(const QString& caption, QWidget* control, std::optional<int> width);
    QLineEdit* add_iterations(const QString& default_text);
    QLineEdit* add_seed(const QString& default_text);
    QComboBox* add_alpha();

    // The progress row: the bar, its label and Cancel, with the speed line below them.
    QWidget* progress_row();

    // The chosen α as a number, 0.05 when none is chosen or no α was added.
    double alpha() const;
    QString alpha_text() const;

    // The accessible name of `caption` in this panel's tab.
    QString qualified(const QString& caption) const;

    bool running() const;
    // True when a run on the loaded workbook may start: none works, and a workbook is loaded
    // (else the console says "No data loaded.").
    bool ready_for_data(AppContext& ctx) const;
    // True from the click on Cancel until the next start.
    bool cancel_requested() const { return cancel_requested_; }

    // Runs `work` on its own thread, then `on_done` with the failure's message (empty when the
    // work succeeded) on the window's thread. Progress goes to the bar, label and speed line.
    // Ignored while a run works.
    using Work = std::function<void(const actions::Progress&)>;
    void start(Work work, const QString& out_of_memory, std::function<void(QString)> on_done);
    // The click on Cancel: the flag, at once the line saying so, and Cancel greyed.
    void cancel();

    // The end of a run that returned: `kept` of `asked` iterations. A cancelled run shows the
    // share it kept on the bar, unless `full_bar` (a run that returns counts as complete).
    void show_finished(std::int64_t kept, std::int64_t asked, bool full_bar = false);
    // The start of a run: the bar at 0, the speed line cleared.
    void show_started();
    // Seconds the last run worked, from `start` until its work returned.
    double last_seconds() const { return last_seconds_; }

    QProgressBar* bar() const { return bar_; }
    QLabel* progress_label() const { return label_; }
    QLabel* speed_line() const { return speed_; }
    QPushButton* cancel_button() const { return cancel_btn_; }

  private:
    void show_progress(std::int64_t done, std::int64_t total, double seconds);
    void show_fraction(double fraction);
    void set_speed(const QString& text);

    RunPanelOptions options_;
    std::unique_ptr<BackgroundJob> job_;
    QWidget* settings_row_ = nullptr;
    FlowLayout* settings_flow_ = nullptr;
    QComboBox* alpha_dd_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* speed_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    bool cancel_requested_ = false;
    double last_seconds_ = 0;
};

}  // namespace app
