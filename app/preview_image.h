// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPixmap>
#include <QWidget>

class QScrollArea;

namespace app {

// The chart preview: a picture drawn whole inside a box, keeping the picture's proportions.
// The box has its full size when the tab is wide enough; a narrower tab shrinks it in
// proportion rather than pushing the tab's controls out of sight.
class PreviewImage : public QWidget {
  public:
    explicit PreviewImage(QWidget* parent = nullptr);

    void set_box(QSize box);
    QSize box() const { return box_; }
    void set_picture(QPixmap picture);
    const QPixmap& picture() const { return picture_; }
    // Where the picture is drawn now, inside the widget.
    QRect picture_rect() const;

    QSize sizeHint() const override { return box_; }
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize box_;
    QPixmap picture_;
    QPixmap scaled_;  // the picture at its drawn size, made again when that size changes
};

// Scrolls `area` so that `shown`, just made visible inside it, is in view: all of it when it
// fits, moving no further than needed; otherwise from its top.
void scroll_into_view(QScrollArea* area, QWidget* shown);

}  // namespace app
