// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/status_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace app {
namespace {

// Draws the latest message on one line and describes it to assistive technology. A factory,
// installed with the first StatusLine, hands Qt an interface that reads the message straight from
// the widget, so the message has one copy. set_message stores the text first and then asks for a
// repaint and announces the new name.
class StatusInterface : public QAccessibleWidget {
  public:
    explicit StatusInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<StatusLine*>(widget())->message();
        if (t == QAccessible::Description) return "Latest message";
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* make_status_interface(const QString& class_name, QObject* object) {
    // A null result leaves widgets of other classes to Qt's other factories.
    if (class_name != QLatin1String("app::StatusLine")) return nullptr;
    return new StatusInterface(static_cast<QWidget*>(object));
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(make_status_interface);
        return true;
    }();
    (void)installed;
    // Ignored drops the width hint, so a long message cannot push the layout wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::set_message(const QString& message) {
    message_ = message.simplified();
    setToolTip(message_);
    update();
    // Read out as it comes, like a status bar's message.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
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
    // The text is shortened to this same inset width, so the "…" falls inside the margin.
    const QRect area = rect().adjusted(8, 0, -8, 0);
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(message_, Qt::ElideRight, area.width()));
}

}  // namespace app
