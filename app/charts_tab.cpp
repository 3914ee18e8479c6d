#include "app/charts_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_context.h"
#include "app/controls.h"
#include "app/flow_layout.h"
#include "app/label_control.h"
#include "app/toggle_switch.h"

namespace app {
namespace {

// The treatment box: a faint blue-grey ground inside a thin grey border, drawn here rather
// than by a style sheet so that it follows the theme's palette like every other control.
class TreatmentBox : public QFrame {
public:
    TreatmentBox() { setObjectName("tr_box"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xEC, 0xEF, 0xF1, 8));
        p.setPen(QColor(0xBD, 0xBD, 0xBD));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

}  // namespace

ChartsTab::ChartsTab(AppContext& ctx, QWidget* parent) : QScrollArea(parent), ctx_(ctx) {
    setObjectName("charts_content");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(build_options_row());
    column->addWidget(new QLabel("Treatments:", content));
    column->addWidget(build_treatment_box(), 0, Qt::AlignLeft);
    column->addWidget(build_button_row());
    column->addWidget(make_divider(content));

    chart_img_ = new QLabel(content);
    chart_img_->setObjectName("chart_img");
    chart_img_->setAccessibleName("Chart preview");
    chart_img_->setAlignment(Qt::AlignCenter);
    chart_img_->setFixedSize(980, 560);
    chart_img_->hide();
    column->addWidget(chart_img_, 0, Qt::AlignLeft);
    column->addStretch(1);
    setWidget(content);
}

QWidget* ChartsTab::build_options_row() {
    auto* row = new QWidget;
    row->setObjectName("charts_row");
    auto* flow = new FlowLayout(row, 16);

    metric_dd_ = make_drop_down({"lx", "mx", "ex"}, "lx", "metric_dd", row);
    overlay_switch_ = new ToggleSwitch(row);
    overlay_switch_->setObjectName("overlay_switch");
    overlay_switch_->setChecked(true);
    dpi_dd_ = make_drop_down({"300", "600"}, "600", "dpi_dd", row);
    fmt_dd_ = make_drop_down({"png", "jpg", "eps"}, "png", "fmt_dd", row);
    width_in_ = make_text_field("8", "width_in", row);
    height_in_ = make_text_field("6", "height_in", row);

    flow->addWidget(label_control("Metric", metric_dd_, 160));
    flow->addWidget(label_control("Overlay (multiple treatments on the same chart)", overlay_switch_));
    flow->addWidget(label_control("DPI", dpi_dd_, 120));
    flow->addWidget(label_control("Format", fmt_dd_, 130));
    flow->addWidget(label_control("Width (in)", width_in_, 110));
    flow->addWidget(label_control("Height (in)", height_in_, 110));
    return row;
}

QWidget* ChartsTab::build_treatment_box() {
    auto* box = new TreatmentBox;
    box->setFixedSize(420, 140);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 8, 8, 8);

    auto* scroller = new QScrollArea(box);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);

    tr_checks_ = new QWidget(scroller);
    tr_checks_->setObjectName("tr_checks");
    tr_checks_->setAutoFillBackground(false);
    tr_checks_layout_ = new QVBoxLayout(tr_checks_);
    tr_checks_layout_->setContentsMargins(0, 0, 0, 0);
    tr_checks_layout_->setSpacing(4);
    tr_checks_layout_->addStretch(1);
    scroller->setWidget(tr_checks_);
    inner->addWidget(scroller);
    return box;
}

QWidget* ChartsTab::build_button_row() {
    auto* row = new QWidget;
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    btn_preview_ = make_button("Preview chart", "btn_preview", row);
    btn_save_chart_ = make_button("Save current chart...", "btn_save_chart", row);
    btn_export_all_ =
        make_button("Export EVERYTHING (figures + PDF + ZIP)...", "btn_export_all", row);
    btn_export_fmt_table_ =
        make_button("Export formatted table (Excel)", "btn_export_fmt_table", row);
    for (QPushButton* b : {btn_preview_, btn_save_chart_, btn_export_all_, btn_export_fmt_table_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    return row;
}

void ChartsTab::refresh_treatments_checks(const lifetable_core::SeriesMap& series_map) {
    for (const auto& check : checks_) delete check.box;
    checks_.clear();
    for (const auto& [label, series] : series_map) {
        // A label is shown as typed: "&" would otherwise mark a keyboard mnemonic.
        auto* box = new QCheckBox(QString::fromStdString(label).replace('&', "&&"), tr_checks_);
        box->setChecked(true);
        tr_checks_layout_->insertWidget(static_cast<int>(checks_.size()), box);
        checks_.push_back({box, label});
    }
    tr_checks_->update();
}

std::vector<std::string> ChartsTab::selected_treatments() const {
    std::vector<std::string> picked;
    for (const auto& check : checks_)
        if (check.box->isChecked()) picked.push_back(check.label);
    return picked;
}

}  // namespace app
