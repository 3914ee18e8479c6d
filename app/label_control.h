// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

class QWidget;

namespace app {

// A caption in bold 12 px text above `ctrl`, 4 px apart; the caption is the control's buddy
// and accessible name. A given `width` becomes the control's fixed width.
QWidget* label_control(const QString& text, QWidget* ctrl, std::optional<int> width = std::nullopt);

}  // namespace app
