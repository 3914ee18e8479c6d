#include "app/text_field.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace app {

QLineEdit* make_text_field(const QString& text, const QString& object_name, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(object_name);
    // The frame already gives a few pixels; the margins add the rest of the inner space.
    field->setTextMargins(6, 4, 6, 4);
    return field;
}

QLabel* make_bold_text(const QString& text, int pixel_size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixel_size);
    label->setFont(font);
    return label;
}

QFrame* make_divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace app
