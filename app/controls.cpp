// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controls.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/accessible_table.h"

namespace app {
namespace {

// Builds the window's Qt widgets with shared sizes and names them for lookup. Tables follow a
// path: make_data_table creates an empty one and gives it PaddedCells for drawing and measuring,
// put_cell fills rows the caller has already added, and fit_height_to_rows comes last because it
// adds up the real row heights. The progress bar and its label are made separately and then moved
// together by show_progress_fraction. Most widgets are created under the parent passed in, which
// then owns them.
constexpr int kControlHeight = 30;
// Used by both paint and sizeHint of PaddedCells. The two must agree, or a column sized to its
// contents would be too narrow for the text drawn in it.
constexpr int kCellPadding = 6;

// Text of a cell drawn a few pixels in from both sides, so that a right-aligned number does
// not touch the next column's text.
class PaddedCells : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Splits the drawing in two: the style paints the cell with its text removed, then the text is
    // drawn separately inside the padding.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Kept before the option's text is cleared. If the text stayed in the option, the style
        // would draw it too and it would appear twice.
        const QString text = opt.text;
        opt.text.clear();
        // The style draws the ground, the selection and the focus over the whole cell; the
        // text goes inside the padding.
        const QWidget* widget = opt.widget;
        // An option without a widget falls back to the application's style.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect area = opt.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const auto group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        const auto role =
            opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        // The view uses one painter for many cells, so the pen and font set here must not leak
        // into the next one.
        painter->save();
        painter->setPen(opt.palette.color(group, role));
        painter->setFont(opt.font);
        // The same test decides the height in sizeHint, so a text is wrapped here exactly when its
        // row was measured for wrapping.
        if (wraps(opt)) {
            painter->drawText(area, static_cast<int>(opt.displayAlignment) | Qt::TextWordWrap,
                              text);
        } else {
            // The text is shortened to the padded width: a 100 px column leaves it 88 px.
            painter->drawText(area, static_cast<int>(opt.displayAlignment),
                              opt.fontMetrics.elidedText(text, opt.textElideMode, area.width()));
        }
        painter->restore();
    }

    // Widens the base hint by the padding on both sides, 12 px in all, and for wrapped cells also
    // measures the height. The measuring width is the column's less that padding, at least 1 px:
    // 188 px for a 200 px column.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QSize hint =
            QStyledItemDelegate::sizeHint(option, index) + QSize(2 * kCellPadding, 0);
        if (!wraps(opt)) return hint;
        // A wrapped text is as high as its lines in the column's width, inside the padding.
        const QRect lines = opt.fontMetrics.boundingRect(
            QRect(0, 0, std::max(1, opt.rect.width() - 2 * kCellPadding), 100000), Qt::TextWordWrap,
            opt.text);
        // The base height stays the lower limit. Three lines measuring 48 px need 60 px with the
        // padding above and below.
        return {hint.width(), std::max(hint.height(), lines.height() + 2 * kCellPadding)};
    }

  private:
    // Cells of a table set to wrap words, once they have a width.
    static bool wraps(const QStyleOptionViewItem& opt) {
        // Word wrap alone is not enough, since Qt tables have it on by default; a table opts in by
        // also setting ElideNone. A cell without a width cannot be measured for wrapping and keeps
        // the base hint.
        const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
        return view && opt.textElideMode == Qt::ElideNone && opt.rect.width() > 0 &&
               (opt.features & QStyleOptionViewItem::WrapText);
    }
};

// A flat button still drawn as a button: a thin outline in the theme's frame colour, so that
// "Cancel" or "Copy table" does not read as plain text; it fills on hover as the style does.
class OutlinedButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    // The outline goes on after the base class has painted, so the hover fill does not cover it.
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
        painter.setPen(QPen(palette().color(group, QPalette::Mid), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the half pixel inset puts the line on whole pixels
        // inside the widget: at 100 px width the path runs from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
};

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
    // Must follow addItems, because this list is not editable and only an existing item can be
    // selected. A `current` that is not among the choices leaves the first one selected.
    dd->setCurrentText(current);
    dd->setMinimumHeight(kControlHeight);
    return dd;
}

QPushButton* make_button(const QString& text, const QString& object_name, QWidget* parent,
                         bool flat) {
    QPushButton* btn = flat ? new OutlinedButton(text, parent) : new QPushButton(text, parent);
    btn->setObjectName(object_name);
    btn->setFlat(flat);
    btn->setMinimumHeight(kControlHeight);
    // Measured once, from the text given here and after the flat setting; a longer text set later
    // does not raise this minimum.
    btn->setMinimumWidth(btn->sizeHint().width() + 16);
    return btn;
}

QLabel* make_bold_text(const QString& text, int pixel_size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Starts from the label's own font, so family and style stay and only weight and size change.
    // `pixel_size` must be above zero.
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
    // `steps` should be above zero: Qt shows a bar with the range 0 to 0 as a busy indicator.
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

// The bar rounds to its nearest step while the label cuts off, so the label reaches 100% only when
// the fraction reaches 1. With 100 steps, 0.996 gives step 100 and "Progress 99%". The fraction is
// not clamped here; Qt ignores a bar value outside the range, but the label would still show it.
void show_progress_fraction(QProgressBar* bar, QLabel* label, double fraction) {
    bar->setValue(static_cast<int>(std::lround(fraction * bar->maximum())));
    label->setText("Progress " + QString::number(static_cast<int>(100 * fraction)) + "%");
    // Only schedules a repaint; the new state appears once the event loop runs again.
    bar->update();
    label->update();
}

QVBoxLayout* make_tab_column(QScrollArea* tab, const QString& object_name) {
    tab->setObjectName(object_name);
    // Lets the content follow the width of the scroll area instead of keeping its own size.
    tab->setWidgetResizable(true);
    tab->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(tab);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // Comes after the layout is in place, as Qt requires for the content to show. The scroll area
    // now owns the content, and the content owns the returned column.
    tab->setWidget(content);
    return column;
}

QVBoxLayout* make_page_column(QWidget* page, const QString& object_name) {
    page->setObjectName(object_name);
    // Installs itself as the page's layout, so `page` must not have one yet.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return column;
}

QLabel* make_selectable_text(const QString& text, const QString& object_name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setWordWrap(true);
    // Without this, text that looks like markup would be rendered as rich text instead of shown
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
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
    // Row height follows the font: a 16 px font height gives 26 px rows.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 10);
    table->horizontalHeader()->setMinimumSectionSize(60);
    // A view does not own its delegate, so the table is made the delegate's parent to have it
    // deleted along with the table.
    table->setItemDelegate(new PaddedCells(table));
    make_accessible_table(table);
    return table;
}

void put_cell(QTableWidget* table, int row, int col, const QString& text, bool numeric) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (numeric) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The table takes ownership and deletes the item it replaces. Switch sorting off before
    // filling: on a sorted table, setting a cell in the sort column can move its row at once, and
    // the next cell for the same `row` would land in another one.
    table->setItem(row, col, item);
}

namespace {

// Adds the frame at top and bottom, the header and the shown rows. With a 1 px frame, a 24 px
// header and three rows of 26 px that is 2 + 24 + 78 = 104 px.
void apply_fitted_height(QTableWidget* table, int max_rows) {
    const int rows = std::min(table->rowCount(), max_rows);
    int height = 2 * table->frameWidth() + table->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < rows; ++r) height += table->rowHeight(r);
    // A maximum above zero means the columns are wider than the view. The bar's thickness is added
    // so that it does not cover the last row.
    if (table->horizontalScrollBar()->maximum() > 0)
        height += table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    table->setFixedHeight(height);
}

}  // namespace

// Call it again after refilling the table, since a change of rows does not by itself trigger the
// connection below.
void fit_height_to_rows(QTableWidget* table, int max_rows) {
    apply_fitted_height(table, max_rows);
    // The scroll bar comes and goes with the table's width; the height follows it.
    static const char* kFollowing = "vantora_fits_height";
    // The mark lives on the table itself, so repeated calls do not pile up connections that each
    // resize it.
    if (table->property(kFollowing).toBool()) return;
    table->setProperty(kFollowing, true);
    // With the table as context, the connection ends when the table is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, table,
                     [table, max_rows] { apply_fitted_height(table, max_rows); });
}

}  // namespace app
