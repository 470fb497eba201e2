/*
 * Checks a folder chooser that answers through a callback instead of making its caller wait. Most
 * tests follow the same path: hand chooseDirectory() a completion that appends to an Answers list,
 * reach the open QFileDialog through dialog(), close it from code as a user would, then look at
 * what the list received. Timing is part of what is checked: plain QVERIFY and QCOMPARE demand a
 * result at once, while QTRY_VERIFY lets events run first.
 */
#include "gui/views/dialogs/FileDialogDirectoryChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Records every answer a completion gets; empty while none came.
struct Answers {
    // The list's size tells how often an answer came; an entry holding nullopt is a cancelled
    // dialog, which differs from no entry at all.
    QList<std::optional<QUrl>> received;
    // The returned function keeps a pointer to this object, so it must not be called once the
    // Answers is gone.
    std::function<void(std::optional<QUrl>)> completion() {
        return [this](std::optional<QUrl> url) { received.append(std::move(url)); };
    }
};

} // namespace

class tst_FileDialogDirectoryChooser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithoutBlockingForFoldersOnly() {
        FileDialogDirectoryChooser chooser;
        Answers answers;
        chooser.chooseDirectory(answers.completion());

        // Back here while the dialog is still open: nothing waited for the user.
        QFileDialog* dialog = chooser.dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(answers.received.isEmpty());
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        // Read-only would take away the button that makes a new folder.
        QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->windowTitle(), u"Choose Backup Destination"_s);
        // Neither a sheet of another window nor modal to the whole program.
        QVERIFY(!dialog->parentWidget());
        QVERIFY(dialog->windowModality() != Qt::ApplicationModal);
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == dialog);
        dialog->reject();
    }

    // It opens where the backups are now; a start folder that has gone leaves the dialog its own choice.
    void opensInTheStartFolder() {
        QTemporaryDir current;
        QVERIFY(current.isValid());
        FileDialogDirectoryChooser chooser;
        QString start = current.path();
        // Captured by reference, so the later assignment to start changes what the chooser is told
        // without setting the function again.
        chooser.setStartFolder([&start] { return start; });
        Answers answers;
        chooser.chooseDirectory(answers.completion());
        QVERIFY(chooser.dialog());
        // Both sides are made canonical because a temporary path may run through a symbolic link
        // and be spelled differently.
        QCOMPARE(QDir(chooser.dialog()->directory()).canonicalPath(), QDir(current.path()).canonicalPath());
        chooser.dialog()->reject();
        // Wait until the chooser has let go of this dialog; otherwise the next call could raise it
        // again instead of opening one in the new start folder.
        QTRY_VERIFY(!chooser.dialog());

        start = current.path() + u"/gone"_s;
        chooser.chooseDirectory(answers.completion());
        QVERIFY(chooser.dialog());
        QVERIFY(QDir(chooser.dialog()->directory()).canonicalPath() != start);
        chooser.dialog()->reject();
    }

    void answersOnceWithTheChosenFolderOrNothing_data() {
        QTest::addColumn<bool>("accept");
        QTest::addRow("chosen") << true;
        QTest::addRow("cancelled") << false;
    }

    void answersOnceWithTheChosenFolderOrNothing() {
        QFETCH(bool, accept);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(u"Cloud"_s));
        const QString folder = root.filePath(u"Cloud"_s);

        FileDialogDirectoryChooser chooser;
        Answers answers;
        chooser.chooseDirectory(answers.completion());
        // A QPointer turns null when the dialog is deleted, which lets the end of the test watch
        // for that safely.
        QPointer<QFileDialog> dialog = chooser.dialog();
        QVERIFY(dialog);
        // accept() is called through QDialog because QFileDialog declares it protected; being
        // virtual, it still runs QFileDialog's version.
        if (accept) {
            dialog->setDirectory(root.path());
            dialog->selectFile(folder);
            // QFileDialog checks the selection in its own accept().
            static_cast<QDialog*>(dialog.data())->accept();
        } else {
            dialog->reject();
        }

        // No events run between closing and this check, so the answer has to arrive during
        // accept() or reject() itself.
        QCOMPARE(answers.received.size(), 1);
        if (accept)
            QCOMPARE(answers.received.first(), std::optional(QUrl::fromLocalFile(folder)));
        else
            QCOMPARE(answers.received.first(), std::optional<QUrl>());
        QVERIFY(!chooser.dialog());
        // The dialog goes once its answer is out.
        QTRY_VERIFY(dialog.isNull());
    }

    void askingAgainWhileOpenRaisesTheSameDialogAndAnswersTheLatest() {
        FileDialogDirectoryChooser chooser;
        Answers first;
        Answers second;
        chooser.chooseDirectory(first.completion());
        QFileDialog* dialog = chooser.dialog();
        chooser.chooseDirectory(second.completion());
        QCOMPARE(chooser.dialog(), dialog);
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                               [](const QWidget* widget) {
                                   return qobject_cast<const QFileDialog*>(widget) && widget->isVisible();
                               }),
                 1);
        dialog->reject();
        // The replaced completion is dropped silently: it doesn't even get an empty answer.
        QVERIFY(first.received.isEmpty());
        QCOMPARE(second.received.size(), 1);

        // Closed, the next question gets a new dialog.
        Answers third;
        // This dialog stays open at the end. third is destroyed before chooser, so the test relies
        // on a dying chooser calling no completion.
        chooser.chooseDirectory(third.completion());
        QVERIFY(chooser.dialog());
        QVERIFY(chooser.dialog()->isVisible());
    }

    void aChooserThatGoesTakesItsDialogAndAnswersNobody() {
        Answers answers;
        QPointer<QFileDialog> dialog;
        {
            FileDialogDirectoryChooser chooser;
            chooser.chooseDirectory(answers.completion());
            dialog = chooser.dialog();
        }
        // Checked without waiting: the dialog must be deleted by the time the chooser's destructor
        // returns, not later from the event loop.
        QVERIFY(dialog.isNull());
        QVERIFY(answers.received.isEmpty());
    }
};

QTEST_MAIN(tst_FileDialogDirectoryChooser)
#include "tst_FileDialogDirectoryChooser.moc"
