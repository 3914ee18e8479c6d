// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QScrollArea>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/twosex_view.h"
#include "plots/twosex_figures.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app {

class AppContext;
class BackgroundJob;
class FormatChoice;
class PreviewImage;
class RunPanel;

// The Two-sex tab: iterations, seed and α; the run (estimates at once, the bootstrap on its own
// thread with progress, speed, time left and Cancel); the parameter table as a paper prints
// it, the pairs of a chosen parameter, the copy of the table and the two-sex export.
class TwoSexTab : public QScrollArea {
    Q_OBJECT
  public:
    TwoSexTab(AppContext& ctx, QWidget* parent = nullptr);
    // A run or an export still working is cancelled and waited for.
    ~TwoSexTab() override;

    // The clicks on the tab's buttons.
    void run_twosex();
    void set_cancel();
    void copy_table();
    void export_twosex();
    void preview_figure();

    // True while a run works; true while an export works.
    bool run_active() const;
    bool export_active() const;
    // The figures' printed size chosen for the export.
    plot_utils::JournalSize figure_size() const;

  private:
    QWidget* build_settings_row();
    QWidget* build_button_row();
    QWidget* build_pairs_box();
    QWidget* build_preview_box();

    double alpha() const;
    // The raster resolution chosen for the export.
    int figure_dpi() const;
    void start_bootstrap(std::shared_ptr<TwoSexResult> result);
    void finish_run(const std::shared_ptr<TwoSexResult>& result, const QString& error);
    // What the tables show; shared with the state once the run has finished.
    void show_run(std::shared_ptr<const TwoSexResult> result, bool bootstrap_running = false);
    void show_pairs();
    void show_treatment_choices();
    void start_export(const std::filesystem::path& folder);
    // True, with the reason in the console, when `result` is of an earlier workbook load.
    bool refuse_earlier_workbook(const TwoSexResult& result, const char* action);

    AppContext& ctx_;
    std::unique_ptr<RunPanel> panel_;
    std::unique_ptr<BackgroundJob> export_job_;
    std::shared_ptr<std::atomic<bool>> stop_export_;
    // What the tables show: the finished run, or the estimates of the run working.
    std::shared_ptr<const TwoSexResult> shown_;

    QLineEdit* iters_tf_ = nullptr;
    QLineEdit* seed_tf_ = nullptr;
    QComboBox* alpha_dd_ = nullptr;
    QComboBox* fig_size_dd_ = nullptr;
    QComboBox* fig_dpi_dd_ = nullptr;
    FormatChoice* fig_formats_btn_ = nullptr;
    QPushButton* run_btn_ = nullptr;
    QPushButton* export_btn_ = nullptr;
    QPushButton* copy_btn_ = nullptr;
    QLabel* run_info_ = nullptr;
    QTableWidget* param_table_ = nullptr;
    QComboBox* pairs_param_dd_ = nullptr;
    QTableWidget* pairs_table_ = nullptr;
    QComboBox* fig_kind_dd_ = nullptr;
    QComboBox* fig_treatment_dd_ = nullptr;
    QPushButton* preview_btn_ = nullptr;
    PreviewImage* fig_img_ = nullptr;
};

}  // namespace app
