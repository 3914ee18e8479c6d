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

#include "app/app_context.h"
#include "app/flow_layout.h"
#include "app/label_control.h"
#include "app/text_field.h"
#include "app/toggle_switch.h"

namespace app {
namespace {

constexpr int kProgressSteps = 1000;

QComboBox* make_drop_down(const QStringList& choices, const QString& current,
                          const QString& object_name, QWidget* parent) {
    auto* dd = new QComboBox(parent);
    dd->setObjectName(object_name);
    dd->addItems(choices);
    dd->setCurrentText(current);
    return dd;
}

QPushButton* make_button(const QString& text, const QString& object_name, bool flat,
                         QWidget* parent) {
    auto* btn = new QPushButton(text, parent);
    btn->setObjectName(object_name);
    btn->setFlat(flat);
    return btn;
}

}  // namespace

StatsTab::StatsTab(AppContext& ctx, QWidget* parent) : QScrollArea(parent), ctx_(ctx) {
    setObjectName("stats_content");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(build_settings_row());
    column->addWidget(build_progress_row());
    column->addWidget(build_button_row());
    column->addWidget(build_note_box());

    pairs_table_ = make_result_table("pairs_table", "Pairwise comparisons");
    letters_table_ = make_result_table("letters_table", "Letters");
    means_se_table_ = make_result_table("means_se_table", "Means ± SE");
    const std::pair<const char*, QTableWidget*> sections[] = {
        {"Pairwise comparisons (95% CI and p_bootstrap)", pairs_table_},
        {"Letters (CLD) by parameter", letters_table_},
        {"Means ± SE per parameter (bootstrap)", means_se_table_},
    };
    for (const auto& [title, table] : sections) {
        column->addWidget(make_divider(content));
        column->addWidget(make_bold_text(QString::fromUtf8(title), 14, content));
        column->addWidget(table);
    }
    column->addStretch(1);
    setWidget(content);

    connect(reuse_sw_, &QAbstractButton::toggled, this,
            [this] { run_quietly([this] { update_boot_note(); }); });
}

QWidget* StatsTab::build_settings_row() {
    auto* row = new QWidget;
    row->setObjectName("stats_row");
    auto* flow = new FlowLayout(row, 16);

    boot_iters_ = make_text_field("1000", "boot_iters", row);
    seed_tf_ = make_text_field("2024", "seed_tf", row);
    alpha_dd_ = make_drop_down({"0.01", "0.05", "0.10"}, "0.05", "alpha_dd", row);
    param_dd_ = make_drop_down({"R0", "T", "rm", "lambda", "DT"}, "R0", "param_dd", row);
    reuse_sw_ = new ToggleSwitch(row);
    reuse_sw_->setObjectName("reuse_sw");
    reuse_sw_->setChecked(true);

    flow->addWidget(label_control("Iterations (n-boot)", boot_iters_, 150));
    flow->addWidget(label_control("Seed (optional)", seed_tf_, 150));
    flow->addWidget(label_control(QString::fromUtf8("α (significance)"), alpha_dd_, 140));
    flow->addWidget(label_control("Parameter", param_dd_, 120));
    flow->addWidget(label_control("Reuse samples (no recompute)", reuse_sw_));
    return row;
}

QWidget* StatsTab::build_progress_row() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    prog_bar_ = new QProgressBar(row);
    prog_bar_->setObjectName("prog_bar");
    prog_bar_->setAccessibleName("Progress");
    prog_bar_->setRange(0, kProgressSteps);
    prog_bar_->setValue(0);
    prog_bar_->setTextVisible(false);
    prog_bar_->setFixedWidth(420);
    prog_label_ = new QLabel("Progress", row);
    prog_label_->setObjectName("prog_label");
    cancel_btn_ = make_button("Cancel", "cancel_btn", true, row);
    line->addWidget(prog_bar_);
    line->addWidget(new QLabel(" ", row));
    line->addWidget(prog_label_);
    line->addWidget(cancel_btn_);
    line->addStretch(1);
    return row;
}

QWidget* StatsTab::build_button_row() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    run_boot_btn_ = make_button("Run bootstrap", "run_boot_btn", false, row);
    btn_update_view_ = make_button("Update view", "btn_update_view", true, row);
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
    boot_note_ = new QLabel(box);
    boot_note_->setObjectName("boot_note");
    boot_note_->setWordWrap(true);
    boot_note_->setTextFormat(Qt::PlainText);
    boot_note_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = boot_note_->font();
    font.setPixelSize(12);
    boot_note_->setFont(font);
    column->addWidget(note_hdr);
    column->addWidget(boot_note_);
    return box;
}

QTableWidget* StatsTab::make_result_table(const QString& object_name,
                                          const QString& accessible_name) {
    auto* table = new QTableWidget;
    table->setObjectName(object_name);
    table->setAccessibleName(accessible_name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setMinimumHeight(160);
    show_placeholder(table);
    return table;
}

void StatsTab::show_placeholder(QTableWidget* table) {
    const QString dash = QString::fromUtf8("—");
    table->clear();
    table->setColumnCount(1);
    table->setRowCount(1);
    table->setHorizontalHeaderLabels({dash});
    table->setItem(0, 0, new QTableWidgetItem(dash));
    table->update();
}

double StatsTab::alpha() const {
    const QString text = alpha_dd_->currentText().trimmed();
    if (text.isEmpty()) return 0.05;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? value : 0.05;
}

void StatsTab::update_boot_note() {
    const QString seed = seed_tf_->text().isEmpty() ? QStringLiteral("None") : seed_tf_->text();
    boot_note_->setText(
        "Displayed results use n_boot=" + boot_iters_->text() + ", seed=" + seed +
        ", cache=" + (reuse_sw_->isChecked() ? "ON" : "OFF") +
        ". Tip: set a seed for reproducibility and keep 'Reuse samples' ON to switch parameters "
        "without recomputing.");
    boot_note_->repaint();
}

}  // namespace app
