// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QScrollArea>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/result_origin.h"
#include "app/stats_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app {

class AppContext;
class RunPanel;
class ToggleSwitch;

// The Statistics tab: bootstrap settings, the run with its progress and Cancel, the note
// describing the settings, and the pairwise, letter and means ± SE tables.
class StatsTab : public QScrollArea {
    Q_OBJECT
  public:
    StatsTab(AppContext& ctx, QWidget* parent = nullptr);
    // A run still working is cancelled and waited for: it must not outlive the state.
    ~StatsTab() override;

    // The α drop-down read as a number; 0.05 when nothing is chosen.
    double alpha() const;
    // Rewrites the note from the fields as they are now.
    void update_boot_note();
    // Recomputes the three tables from the cache, the parameter and α.
    void refresh_boot_views();
    // The click on "Run bootstrap".
    void run_bootstrap();
    // The click on "Cancel": the run stops at its next iteration, keeping what it completed.
    void set_cancel();
    // True while a run works.
    bool bootstrap_running() const;

    // A table holding a single "—" column with a single "—" row.
    static void show_placeholder(QTableWidget* table);
    // Shows `df` in `tbl`; an absent table, or one without rows or columns, as the placeholder.
    static void df_to_table(const std::optional<StatsTable>& df, QTableWidget* tbl);

  private:
    QWidget* build_settings_row();
    QWidget* build_button_row();
    QWidget* build_note_box();
    QTableWidget* make_result_table(const QString& object_name, const QString& accessible_name);

    void start_run(std::int64_t n_boot);
    struct RunOutcome;
    void finish_run(RunOutcome& outcome);

    AppContext& ctx_;
    std::unique_ptr<RunPanel> panel_;
    QLineEdit* boot_iters_ = nullptr;
    QLineEdit* seed_tf_ = nullptr;
    QComboBox* alpha_dd_ = nullptr;
    QComboBox* param_dd_ = nullptr;
    ToggleSwitch* reuse_sw_ = nullptr;
    QPushButton* run_boot_btn_ = nullptr;
    QPushButton* btn_update_view_ = nullptr;
    QLabel* boot_note_ = nullptr;
    QTableWidget* pairs_table_ = nullptr;
    QTableWidget* letters_table_ = nullptr;
    QTableWidget* means_se_table_ = nullptr;
    // Of the result the tables show; they keep one after the cache is cleared.
    std::optional<ResultOrigin> shown_origin_;
};

}  // namespace app
