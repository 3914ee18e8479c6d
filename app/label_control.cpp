// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/label_control.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace app {

// Stacks a caption over an existing control in a new box, which becomes the control's parent. The
// box itself has no parent, so the caller must place or delete it.
QWidget* label_control(const QString& text, QWidget* ctrl, std::optional<int> width) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* caption = new QLabel(text, box);
    QFont font = caption->font();
    font.setBold(true);
    font.setPixelSize(12);
    caption->setFont(font);
    caption->setBuddy(ctrl);
    // An accessible name set earlier is kept.
    if (ctrl->accessibleName().isEmpty()) ctrl->setAccessibleName(text);

    if (width) ctrl->setFixedWidth(*width);
    column->addWidget(caption);
    column->addWidget(ctrl, 0, Qt::AlignLeft);
    return box;
}

}  // namespace app
