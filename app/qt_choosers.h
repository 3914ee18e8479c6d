#pragma once
#include <QPointer>

#include "app/choosers.h"

class QFileDialog;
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

  private:
    QWidget* window_;
    // The workbook chooser is made once and reused, so it remembers the last folder.
    QPointer<QFileDialog> fp_open_;
};

}  // namespace app
