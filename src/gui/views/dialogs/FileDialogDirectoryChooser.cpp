#include "gui/views/dialogs/FileDialogDirectoryChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <utility>

using namespace Qt::StringLiterals;

namespace quillory {

FileDialogDirectoryChooser::FileDialogDirectoryChooser(QObject* parent) : QObject(parent) {}

FileDialogDirectoryChooser::~FileDialogDirectoryChooser() {
    // Whoever asked is gone with us; the dialog must not answer into it.
    m_completion = {};
    delete m_dialog.data();
}

void FileDialogDirectoryChooser::chooseDirectory(std::function<void(std::optional<QUrl>)> completion) {
    m_completion = std::move(completion);
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }

    // Without a parent it blocks no window of ours, even though open() makes it window-modal.
    auto* dialog = new QFileDialog;
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (const QString folder = m_startFolder ? m_startFolder() : QString();
        !folder.isEmpty() && QFileInfo(folder).isDir())
        dialog->setDirectory(folder);
    // Named for what it is for, from the start: Qt's own caption comes only once it shows, and window lists
    // and screen readers would meet a nameless dialog until then.
    dialog->setWindowTitle(u"Choose Backup Destination"_s);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        const QList<QUrl> urls = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{};
        // Forget the dialog first: the completion may ask for the next folder at once.
        m_dialog = nullptr;
        dialog->deleteLater();
        const auto completion = std::exchange(m_completion, {});
        if (!completion)
            return;
        if (urls.isEmpty() || urls.first().isEmpty())
            completion(std::nullopt);
        else
            completion(urls.first());
    });
    dialog->open();
}

} // namespace quillory
