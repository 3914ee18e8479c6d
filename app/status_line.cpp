/*
 * Keeps one message flattened to a single line and paints it cut to the current width.
 */
#include "app/status_line.h"

#include <QPainter>

namespace app {

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    // Ignored lets a layout shrink the bar below sizeHint, however long the message is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::set_message(const QString& message) {
    message_ = message.simplified();
    setToolTip(message_);
    setAccessibleDescription(message_);
    update();
}

QSize StatusLine::sizeHint() const {
    return {fontMetrics().horizontalAdvance(message_), fontMetrics().height() + 4};
}

QSize StatusLine::minimumSizeHint() const {
    return {0, fontMetrics().height() + 4};
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Text is inset 8 px on each side, so it is elided to this narrower width.
    const QRect area = rect().adjusted(8, 0, -8, 0);
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(message_, Qt::ElideRight, area.width()));
}

}  // namespace app
