// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QScrollArea>
#include <functional>
#include <memory>

#include "actions/projection.h"
#include "app/twosex_view.h"
#include "plots/twosex_figures.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace app {

class AppContext;
class PreviewImage;
class RunPanel;

// The Projection tab: projects the Two-sex tab's last run from eggs or stage counts over a
// number of days, with that run's bootstrap for the samples and bands; shows the summary of
// every treatment, one treatment's daily table, its copy and the figures.
class ProjectionTab : public QScrollArea {
    Q_OBJECT
  public:
    // `figure_size` gives the Two-sex tab's figure size, at which the preview is drawn.
    ProjectionTab(AppContext& ctx, std::function<plot_utils::JournalSize()> figure_size,
                  QWidget* parent = nullptr);
    ~ProjectionTab() override;

    void run_projection();
    void copy_table();
    void preview_figure();
    // A two-sex run finished or the workbook changed: the controls follow the new run.
    void twosex_changed();
    bool run_active() const;

  private:
    QWidget* build_start_box();
    QWidget* build_results_box();
    QWidget* build_preview_box();
    // The settings the controls say; throws lifetable_core::Error for a bad field.
    actions::ProjectionSettings read_settings() const;
    void settings_changed();
    void fill_stage_table();
    void finish_run(const std::shared_ptr<ProjectionResult>& result, const QString& error);
    void show_result();
    void show_daily();

    AppContext& ctx_;
    std::function<plot_utils::JournalSize()> figure_size_;
    std::unique_ptr<RunPanel> panel_;
    std::shared_ptr<const TwoSexResult> source_;  // the run the controls list
    std::shared_ptr<const ProjectionResult> shown_;

    QLabel* info_ = nullptr;
    QRadioButton* eggs_rb_ = nullptr;
    QRadioButton* stages_rb_ = nullptr;
    QLineEdit* eggs_tf_ = nullptr;
    QTableWidget* stage_table_ = nullptr;
    QSpinBox* days_sb_ = nullptr;
    QListWidget* treatments_ = nullptr;
    QCheckBox* boot_cb_ = nullptr;
    QLabel* boot_info_ = nullptr;
    QPushButton* run_btn_ = nullptr;
    QLabel* changed_ = nullptr;
    QWidget* results_ = nullptr;
    QTableWidget* summary_table_ = nullptr;
    QComboBox* treatment_dd_ = nullptr;
    QTableWidget* daily_table_ = nullptr;
    QPushButton* copy_btn_ = nullptr;
    QComboBox* fig_kind_dd_ = nullptr;
    QComboBox* fig_treatment_dd_ = nullptr;
    QPushButton* preview_btn_ = nullptr;
    PreviewImage* fig_img_ = nullptr;
};

}  // namespace app
