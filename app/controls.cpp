#include "app/controls.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

namespace app {
namespace {

constexpr int kControlHeight = 30;

}  // namespace

QLineEdit* make_text_field(const QString& text, const QString& object_name, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(object_name);
    // The frame already gives two pixels; the margins add the rest of the inner space.
    field->setTextMargins(6, 4, 6, 4);
    field->setMinimumHeight(kControlHeight);
    return field;
}

QComboBox* make_drop_down(const QStringList& choices, const QString& current,
                          const QString& object_name, QWidget* parent) {
    auto* dd = new QComboBox(parent);
    dd->setObjectName(object_name);
    dd->addItems(choices);
    dd->setCurrentText(current);
    dd->setMinimumHeight(kControlHeight);
    return dd;
}

QPushButton* make_button(const QString& text, const QString& object_name, QWidget* parent,
                         bool flat) {
    auto* btn = new QPushButton(text, parent);
    btn->setObjectName(object_name);
    btn->setFlat(flat);
    btn->setMinimumHeight(kControlHeight);
    btn->setMinimumWidth(btn->sizeHint().width() + 16);
    return btn;
}

QLabel* make_bold_text(const QString& text, int pixel_size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixel_size);
    label->setFont(font);
    return label;
}

QProgressBar* make_progress_bar(const QString& object_name, const QString& accessible_name,
                                int steps, int width, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(object_name);
    bar->setAccessibleName(accessible_name);
    bar->setRange(0, steps);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    return bar;
}

QLabel* make_progress_label(const QString& object_name, QWidget* parent) {
    auto* label = new QLabel("Progress", parent);
    label->setObjectName(object_name);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("Progress 100%") + 4);
    return label;
}

void show_progress_fraction(QProgressBar* bar, QLabel* label, double fraction) {
    bar->setValue(static_cast<int>(std::lround(fraction * bar->maximum())));
    label->setText("Progress " + QString::number(static_cast<int>(100 * fraction)) + "%");
    bar->update();
    label->update();
}

QFrame* make_divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QTableWidget* make_data_table(const QString& object_name, const QString& accessible_name,
                              const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(object_name);
    table->setAccessibleName(accessible_name);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 10);
    table->horizontalHeader()->setMinimumSectionSize(60);
    return table;
}

void put_cell(QTableWidget* table, int row, int col, const QString& text, bool numeric) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (numeric) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, col, item);
}

}  // namespace app
