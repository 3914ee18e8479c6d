// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QTableWidget;
class QWidget;

namespace app {

// Factories for the controls of the window, so that drop-downs, buttons and text fields share
// one height and the tables one row style.

// A one-line text field with 8 px of inner space left and right and 6 px above and below.
QLineEdit* make_text_field(const QString& text, const QString& object_name, QWidget* parent);

// A drop-down list of `choices` holding `current`.
QComboBox* make_drop_down(const QStringList& choices, const QString& current,
                          const QString& object_name, QWidget* parent);

// A raised button, or a flat text button when `flat` (outlined, so that it reads as a button),
// with room around its text.
QPushButton* make_button(const QString& text, const QString& object_name, QWidget* parent,
                         bool flat = false);

// Bold text at `pixel_size`.
QLabel* make_bold_text(const QString& text, int pixel_size, QWidget* parent);

// A progress bar of `steps` steps, `width` wide, at 0, without a text of its own: the label
// beside it says how far the run got.
QProgressBar* make_progress_bar(const QString& object_name, const QString& accessible_name,
                                int steps, int width, QWidget* parent);

// The text "Progress" beside a bar, wide enough for "Progress 100%" so that what follows it
// does not move during a run.
QLabel* make_progress_label(const QString& object_name, QWidget* parent);

// Shows `fraction` (0 to 1) of a run on the bar and as "Progress 42%" on the label.
void show_progress_fraction(QProgressBar* bar, QLabel* label, double fraction);

// Makes `tab` a page that scrolls vertically when its content is taller than the window, and
// returns the column of that content, 16 px in from the edges, its sections 10 px apart.
QVBoxLayout* make_tab_column(QScrollArea* tab, const QString& object_name);

// Names `page` and gives it a column without margins, its parts 6 px apart.
QVBoxLayout* make_page_column(QWidget* page, const QString& object_name);

// Wrapped plain text that can be selected and copied, also from the keyboard.
QLabel* make_selectable_text(const QString& text, const QString& object_name, QWidget* parent);

// A thin horizontal line between sections.
QFrame* make_divider(QWidget* parent);

// A read-only data table with compact rows and the given column headers; its cells keep some
// room between their text and their edges.
QTableWidget* make_data_table(const QString& object_name, const QString& accessible_name,
                              const QStringList& headers, QWidget* parent = nullptr);

// Puts a read-only cell; numbers (`numeric`) are aligned right so their digits line up.
void put_cell(QTableWidget* table, int row, int col, const QString& text, bool numeric = false);

// Keeps the table exactly as high as its header and rows, up to `max_rows` rows (more scroll
// inside it), plus a horizontal scroll bar only while one is shown. A table keeps the first
// `max_rows` it was fitted with.
void fit_height_to_rows(QTableWidget* table, int max_rows);

}  // namespace app
