// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace app {
namespace {

// Switches the whole application between the light and the dark look. The dark palette is built
// here role by role, while the light one is whatever the style reports as its standard.
// apply_theme settles the style first, because that standard palette is read from it.
QPalette dark_palette() {
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(232, 232, 232);
    const QColor disabled(127, 127, 127);
    const QColor accent(66, 133, 244);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(70, 70, 74));
    p.setColor(QPalette::Midlight, QColor(60, 60, 64));
    p.setColor(QPalette::Mid, QColor(90, 90, 96));
    p.setColor(QPalette::Dark, QColor(25, 25, 27));
    p.setColor(QPalette::Shadow, QColor(12, 12, 12));
    p.setColor(QPalette::Link, accent.lighter(130));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group fills every group, so the disabled colours must come after the
    // general ones or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return p;
}

}  // namespace

void apply_theme(bool dark) {
    // Styles and palettes of widgets need a QApplication; with a plain core application, or none,
    // nothing is done.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // A style already in place is kept, and if Fusion cannot be created the current style stays
    // and only the palette changes.
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
        if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    QApplication::setPalette(dark ? dark_palette() : QApplication::style()->standardPalette());
    for (QWidget* w : QApplication::topLevelWidgets()) w->update();
}

}  // namespace app
