#pragma once
#include <string>
#include <vector>

#include <QScrollArea>

#include "core/lifetable.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace app {

class AppContext;
class ToggleSwitch;

// The Charts tab: chart options, the treatment check list, the chart actions and the preview.
class ChartsTab : public QScrollArea {
    Q_OBJECT
public:
    ChartsTab(AppContext& ctx, QWidget* parent = nullptr);

    // One ticked box per treatment of `series_map`, in its order; empties the list first.
    void refresh_treatments_checks(const lifetable_core::SeriesMap& series_map);
    // Labels of the ticked boxes, in list order.
    std::vector<std::string> selected_treatments() const;

private:
    QWidget* build_options_row();
    QWidget* build_treatment_box();
    QWidget* build_button_row();

    AppContext& ctx_;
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
    QLabel* chart_img_ = nullptr;
};

}  // namespace app
