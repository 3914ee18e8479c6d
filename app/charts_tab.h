// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QScrollArea>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "core/lifetable.h"
#include "plots/charts.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace app {

class AppContext;
class BackgroundJob;
class PreviewImage;
class ToggleSwitch;

// The Charts tab: chart options, the treatment check list, the chart actions and the preview.
// Every option is read when a button is clicked; changing one acts on nothing.
class ChartsTab : public QScrollArea {
    Q_OBJECT
  public:
    ChartsTab(AppContext& ctx, QWidget* parent = nullptr);
    // A full export still working is stopped after the file it is writing, and waited for.
    ~ChartsTab() override;

    // One ticked box per treatment of `series_map`, in its order; empties the list first.
    void refresh_treatments_checks(const lifetable_core::SeriesMap& series_map);
    // Labels of the ticked boxes, in list order.
    std::vector<std::string> selected_treatments() const;

    // The figure size of the width and height fields (8 x 6 inches on a bad field).
    plot_utils::FigSize current_figsize() const;
    // The chart texts every drawing action hands to the figure builders.
    plot_utils::ChartLabels chart_labels() const;

    // After a new analysis: a preview on show is drawn again from it, so that it never shows
    // an earlier workbook under the new treatment list; hidden when that drawing fails.
    void redraw_shown_preview();

    // The clicks on the four buttons of the tab.
    void render_chart_preview();
    void save_current_chart();
    void export_all();
    void export_formatted_table();

    // True while a full export works.
    bool export_running() const;

  private:
    // The ticked treatments when there is an analysis and at least one is ticked; otherwise
    // the console says what is missing and there is nothing.
    std::optional<std::vector<std::string>> treatments_to_draw();
    actions::ChartRequest chart_request(const std::vector<std::string>& treatments) const;

    QWidget* build_options_row();
    QWidget* build_treatment_box();
    QWidget* build_button_row();
    // The preview box: 980 wide, as high as the figure size's proportions make it.
    void resize_preview();
    void show_picture(const std::vector<std::uint8_t>& png);
    // The preview of the ticked treatments; nothing when there is none to draw.
    bool draw_preview();
    // Scrolls the tab so that the preview, below the buttons, is in sight.
    void scroll_to_preview();
    void start_export(const std::filesystem::path& folder, plot_utils::ChartLabels labels,
                      plot_utils::FigSize fig_size);

    AppContext& ctx_;
    std::unique_ptr<BackgroundJob> export_job_;
    // Set when the tab goes while an export works: the export then stops early.
    std::shared_ptr<std::atomic<bool>> stop_export_;
    QComboBox* metric_dd_ = nullptr;
    ToggleSwitch* overlay_switch_ = nullptr;
    QComboBox* dpi_dd_ = nullptr;
    QComboBox* fmt_dd_ = nullptr;
    QLineEdit* width_in_ = nullptr;
    QLineEdit* height_in_ = nullptr;
    QWidget* tr_checks_ = nullptr;
    QVBoxLayout* tr_checks_layout_ = nullptr;
    struct TreatmentCheck {
        QCheckBox* box;
        std::string label;
    };
    std::vector<TreatmentCheck> checks_;
    QPushButton* btn_preview_ = nullptr;
    QPushButton* btn_save_chart_ = nullptr;
    QPushButton* btn_export_all_ = nullptr;
    QPushButton* btn_export_fmt_table_ = nullptr;
    PreviewImage* chart_img_ = nullptr;
};

}  // namespace app
