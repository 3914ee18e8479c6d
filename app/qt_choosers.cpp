// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_choosers.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QObject>
#include <QUrl>

#include "app/path_text.h"

namespace app {
namespace {

// The answers run inside the dialog's signal: nothing may leave it. The actions report their
// own failures; what is left (no memory for the chosen path) is dropped.
template <class F>
void answer_quietly(F&& answer) noexcept {
    try {
        answer();
    } catch (...) {
    }
}

// A folder chooser that also takes the name of a folder not made yet: every action creates
// its folder, with the missing parents, before it writes. An existing folder is taken as the
// platform's dialog takes it.
class FolderDialog : public QFileDialog {
  public:
    FolderDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
        // The dialog's own rule greys its OK button for a name not on disk; a typed name is
        // an answer here. (The platform's native dialog has no such parts and its own rule.)
        auto* name = findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
        if (!name || !buttons) return;
        connect(name, &QLineEdit::textChanged, this, [buttons](const QString& text) {
            if (text.trimmed().isEmpty()) return;
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setEnabled(true);
        });
    }

    void accept() override {
        const QStringList picked = selectedFiles();
        if (picked.size() == 1 && !picked.front().isEmpty() && !QFileInfo::exists(picked.front()))
            QDialog::accept();
        else
            QFileDialog::accept();
    }
};

}  // namespace

QtChoosers::QtChoosers(QWidget* window) : window_(window) {}

QtChoosers::~QtChoosers() {
    for (QFileDialog* dialog : window_->findChildren<QFileDialog*>(Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(dialog, nullptr, nullptr, nullptr);
        delete dialog;
    }
}

// A new dialog for every request: a dialog used before keeps what was selected in it, and a name
// typed next would then come with the earlier file. Only the folder is carried over.
void QtChoosers::pick_workbook(FileAnswer on_answer) {
    auto* dialog = new QFileDialog(window_);
    dialog->setObjectName("fp_open");
    dialog->setWindowTitle(QObject::tr("Open filled workbook"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QObject::tr("Excel workbook (*.xlsx)"));
    dialog->setDefaultSuffix("xlsx");
    open_files_dialog(fp_open_, dialog, std::move(on_answer));
}

void QtChoosers::pick_folder(const QString& title, FolderAnswer on_answer) {
    auto* dialog = new FolderDialog(window_, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QFileDialog::finished, dialog,
        [dialog, on_answer = std::move(on_answer)](int code) {
            answer_quietly([&] {
                std::optional<std::filesystem::path> folder;
                const QStringList picked = dialog->selectedFiles();
                if (code == QDialog::Accepted && !picked.isEmpty() && !picked.front().isEmpty())
                    folder = text_path(picked.front());
                on_answer(folder);
            });
        });
    dialog->open();
}

void QtChoosers::open_files_dialog(QPointer<QFileDialog>& slot, QFileDialog* dialog,
                                   FileAnswer on_answer) {
    if (slot) {
        QObject::disconnect(slot, nullptr, nullptr, nullptr);
        slot->deleteLater();
    }
    slot = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!last_folder_.isEmpty()) dialog->setDirectory(last_folder_);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [this, dialog, on_answer = std::move(on_answer)](int code) {
                         answer_quietly([&] {
                             FilePickResult result;
                             if (code == QDialog::Accepted) {
                                 for (const QString& f : dialog->selectedFiles())
                                     if (!f.isEmpty()) result.files.push_back(text_path(f));
                                 last_folder_ = dialog->directory().absolutePath();
                             }
                             on_answer(result);
                         });
                     });
    dialog->open();
}

// As the workbook chooser, a new dialog every time, so that no earlier selection comes along.
void QtChoosers::pick_records(FileAnswer on_answer) {
    auto* dialog = new QFileDialog(window_);
    dialog->setObjectName("fp_records");
    dialog->setWindowTitle(QObject::tr("Open records files"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QObject::tr("Records (*.csv *.tsv *.txt *.xlsx)"));
    open_files_dialog(records_open_, dialog, std::move(on_answer));
}

void QtChoosers::pick_save_workbook(FileAnswer on_answer) {
    auto* dialog = new QFileDialog(window_);
    dialog->setObjectName("fp_save_workbook");
    dialog->setWindowTitle(QObject::tr("Save as Vantora workbook"));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QObject::tr("Excel workbook (*.xlsx)"));
    dialog->setDefaultSuffix("xlsx");
    open_files_dialog(save_open_, dialog, std::move(on_answer));
}

std::vector<std::filesystem::path> dropped_workbooks(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && url.toLocalFile().endsWith(".xlsx", Qt::CaseInsensitive))
            files.push_back(text_path(url.toLocalFile()));
    return files;
}

}  // namespace app
