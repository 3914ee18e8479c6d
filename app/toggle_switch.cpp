// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toggle_switch.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace app {

// Paints a checkable button as a switch from its own state and the palette, leaving clicks and
// keys to QAbstractButton.
ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    return {44, 24};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // At the hinted 44 by 24 the track is 38 by 16, so a radius of 8 makes its ends half circles.
    const QRectF track = QRectF(rect()).adjusted(3, 4, -3, -4);
    const qreal radius = track.height() / 2;

    QColor track_colour = isChecked() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    if (!isEnabled()) track_colour.setAlpha(90);
    p.setPen(Qt::NoPen);
    p.setBrush(track_colour);
    p.drawRoundedRect(track, radius, radius);

    const qreal knob = height() - 4.0;
    // At 44 by 24 the knob is 20 wide: it sits at 2 when off and at 44 - 20 - 2 = 22 when on.
    const qreal x = isChecked() ? width() - knob - 2.0 : 2.0;
    p.setBrush(isChecked() ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Button));
    p.setPen(QPen(pal.color(QPalette::Shadow), 0.5));
    p.drawEllipse(QRectF(x, 2.0, knob, knob));

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

}  // namespace app
