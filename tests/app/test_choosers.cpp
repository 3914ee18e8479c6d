// The platform choosers of the window, answered through their own dialog.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "app/path_text.h"
#include "app/qt_choosers.h"

namespace fs = std::filesystem;

// Drives the folder chooser of QtChoosers through the QFileDialog it opens under a plain parent
// window. Each case asks for a folder, finds the dialog by its title, types a name, presses the
// accepting button and compares the path given to the callback. The cases share one temporary
// directory, so "new" has to stay absent from disk through all of them.
class TestChoosers : public QObject {
    Q_OBJECT
  private slots:
    void folder_chooser_takes_a_folder_not_made_yet();
};

// The actions create their folder, so a typed name of one that does not exist yet is an answer.
void TestChoosers::folder_chooser_takes_a_folder_not_made_yet() {
    QTemporaryDir tmp;
    const fs::path root = app::text_path(tmp.path());
    fs::create_directories(root / "there");
    struct Case {
        QString typed;
        fs::path answer;
    };
    const Case cases[] = {
        {"new", root / "new"}, {"new/inner", root / "new" / "inner"}, {"there", root / "there"}};
    QWidget window;
    app::QtChoosers choosers(&window);
    for (const Case& c : cases) {
        // The outer optional tells whether the callback has run, the inner one is the answer
        // itself, so an empty answer is not mistaken for no answer yet.
        std::optional<std::optional<fs::path>> answer;
        choosers.pick_folder("Choose a folder",
                             [&](const std::optional<fs::path>& folder) { answer = folder; });
        QFileDialog* dialog = nullptr;
        for (auto* d : window.findChildren<QFileDialog*>())
            if (d->windowTitle() == "Choose a folder") dialog = d;
        QVERIFY(dialog);
        const QPointer<QFileDialog> open_dialog(dialog);
        dialog->setDirectory(tmp.path());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->clear();
        QTest::keyClicks(name, c.typed);
        QAbstractButton* ok = nullptr;
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(buttons);
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) ok = b;
        QVERIFY(ok);
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(app::path_text(answer->value_or(fs::path())), app::path_text(c.answer));
        QVERIFY(!fs::exists(root / "new"));  // made by the action, not by the chooser
        // The QPointer is null if the dialog has already gone, and deleting null does nothing. A
        // dialog left over would match the same title in the next case.
        delete open_dialog.data();
    }
}

QTEST_MAIN(TestChoosers)
#include "test_choosers.moc"
