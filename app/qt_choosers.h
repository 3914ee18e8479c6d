// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointer>
#include <QString>

#include "app/choosers.h"

class QFileDialog;
class QMimeData;
class QWidget;

namespace app {

// Choosers on the platform's own file dialogs, opened window-modal with open(), so the
// request returns at once and the answer comes through the dialog's finished signal.
class QtChoosers : public Choosers {
  public:
    explicit QtChoosers(QWidget* window);
    // Closes open dialogs without answering: their answers would reach a window going away.
    ~QtChoosers() override;
    QtChoosers(const QtChoosers&) = delete;
    QtChoosers& operator=(const QtChoosers&) = delete;
    void pick_workbook(FileAnswer on_answer) override;
    void pick_folder(const QString& title, FolderAnswer on_answer) override;
    void pick_records(FileAnswer on_answer) override;
    void pick_save_workbook(FileAnswer on_answer) override;

  private:
    // A new dialog in `slot`, replacing (unanswered) one still open there; its accepted files
    // go to `on_answer` and its folder is remembered.
    void open_files_dialog(QPointer<QFileDialog>& slot, QFileDialog* dialog, FileAnswer on_answer);

    QWidget* window_;
    // The workbook chooser open now, if one is; the folder of the last workbook chosen.
    QPointer<QFileDialog> fp_open_;
    QPointer<QFileDialog> records_open_;
    QPointer<QFileDialog> save_open_;
    QString last_folder_;
};

// The local workbooks (".xlsx", in any case) among files dragged onto the window, in their order.
std::vector<std::filesystem::path> dropped_workbooks(const QMimeData& data);

}  // namespace app
