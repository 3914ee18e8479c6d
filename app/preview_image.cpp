// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/preview_image.h"

#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace app {
namespace {

// Draws a chart picture centred in a box that shrinks in proportion, and scrolls a newly shown
// widget into view. The box sets the size hints, while painting fits the picture to the widget's
// actual size and keeps a scaled copy between paints. A new picture drops that copy.
constexpr int kMinimumWidth = 240;

}  // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent), box_(980, 560) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(box_.width());
}

void PreviewImage::set_box(QSize box) {
    // At least 1 by 1, since heightForWidth divides by the box's width.
    box_ = box.expandedTo({1, 1});
    setMaximumWidth(box_.width());
    updateGeometry();
    update();
}

void PreviewImage::set_picture(QPixmap picture) {
    picture_ = std::move(picture);
    // Needed even when the new picture is drawn at the same size, because painting compares sizes
    // alone.
    scaled_ = QPixmap();
    update();
}

QSize PreviewImage::minimumSizeHint() const {
    const int width = std::min(kMinimumWidth, box_.width());
    return {width, heightForWidth(width)};
}

int PreviewImage::heightForWidth(int width) const {
    const int w = std::min(width, box_.width());
    // A box of 980 by 560 at width 490 gives 490 * 560 / 980 = 280.
    return static_cast<int>(static_cast<double>(w) * box_.height() / box_.width());
}

QRect PreviewImage::picture_rect() const {
    if (picture_.isNull()) return {};
    const QSize fitted =
        picture_.deviceIndependentSize().toSize().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void PreviewImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    const QRect target = picture_rect();
    const qreal density = devicePixelRatioF();
    // Scaled in device pixels to stay sharp: 490 by 280 at density 2 needs 980 by 560.
    const QSize pixels = target.size() * density;
    if (scaled_.size() != pixels) {
        scaled_ = picture_.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(density);
    }
    QPainter(this).drawPixmap(target.topLeft(), scaled_);
}

void scroll_into_view(QScrollArea* area, QWidget* shown) {
    // The widget was just shown: lay the area out now, so that its place is known.
    area->widget()->layout()->activate();
    QTimer::singleShot(0, area, [area, target = QPointer<QWidget>(shown)] {
        if (!target) return;
        const QPoint top = target->mapTo(area->widget(), QPoint(0, 0));
        constexpr int kMargin = 8;
        const int view = area->viewport()->height();
        QScrollBar* bar = area->verticalScrollBar();
        const int first = top.y() - kMargin;
        const int last = top.y() + target->height() + kMargin;
        // With first 492, last 708 and a view of 400, a bar at 0 moves to 308, just enough to show
        // the lower edge.
        bar->setValue(last - first <= view ? std::clamp(bar->value(), last - view, first) : first);
    });
}

}  // namespace app
