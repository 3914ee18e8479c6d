// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

namespace app {

// The status bar's copy of the console's latest message, on one line: line breaks become
// blanks and a text wider than the bar ends in "…", the whole of it in the tooltip. It never
// widens the window. A screen reader meets it as a status bar whose name is the message, and
// is told each time the message changes.
class StatusLine : public QWidget {
    Q_OBJECT
  public:
    explicit StatusLine(QWidget* parent = nullptr);

    void set_message(const QString& message);
    QString message() const { return message_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString message_;
};

}  // namespace app
