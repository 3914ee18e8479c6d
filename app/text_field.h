#pragma once
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

namespace app {

// A one-line text field with 8 px of inner space left and right and 6 px above and below.
QLineEdit* make_text_field(const QString& text, const QString& object_name, QWidget* parent);

// Bold text at `pixel_size`.
QLabel* make_bold_text(const QString& text, int pixel_size, QWidget* parent);

// A thin horizontal line between sections.
QFrame* make_divider(QWidget* parent);

}  // namespace app
