#include "app/qt_choosers.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QObject>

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

QtChoosers::QtChoosers(QWidget* window) : window_(window) {
    fp_open_ = new QFileDialog(window_);
    fp_open_->setObjectName("fp_open");
    fp_open_->setWindowTitle(QObject::tr("Open filled workbook"));
    fp_open_->setFileMode(QFileDialog::ExistingFile);
    fp_open_->setAcceptMode(QFileDialog::AcceptOpen);
    fp_open_->setNameFilter(QObject::tr("Excel workbook (*.xlsx)"));
    fp_open_->setDefaultSuffix("xlsx");
}

QtChoosers::~QtChoosers() {
    for (QFileDialog* dialog : window_->findChildren<QFileDialog*>(Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(dialog, nullptr, nullptr, nullptr);
        delete dialog;
    }
}

void QtChoosers::pick_workbook(FileAnswer on_answer) {
    if (!fp_open_) return;
    QFileDialog* dialog = fp_open_;
    // One answer per request: the previous request's connection goes away with it.
    QObject::disconnect(dialog, &QFileDialog::finished, nullptr, nullptr);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, on_answer = std::move(on_answer)](int code) {
                         QObject::disconnect(dialog, &QFileDialog::finished, nullptr, nullptr);
                         answer_quietly([&] {
                             FilePickResult result;
                             if (code == QDialog::Accepted)
                                 for (const QString& f : dialog->selectedFiles())
                                     result.files.push_back(text_path(f));
                             on_answer(result);
                         });
                     });
    dialog->open();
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

}  // namespace app
