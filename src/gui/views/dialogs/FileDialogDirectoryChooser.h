#pragma once

#include "core/platform/DirectoryChooser.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>

namespace quillory {

// The desktop's file dialog, for folders only, with new folders allowed. It is opened with open(), never
// exec(): the event loop keeps running, and where the desktop offers a portal Qt hands the dialog to it.
// It is a window of its own, neither a sheet nor modal to any other window.
class FileDialogDirectoryChooser final : public QObject, public DirectoryChooser {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDialogDirectoryChooser)

public:
    explicit FileDialogDirectoryChooser(QObject* parent = nullptr);
    ~FileDialogDirectoryChooser() override;

    // While a dialog is open, asking again raises it, and the answer goes to the latest completion only, so
    // one choice is never reported twice.
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override;

    // Where the dialog opens: the folder this names when it exists (the current destination), else the
    // dialog's own choice.
    void setStartFolder(std::function<QString()> startFolder) { m_startFolder = std::move(startFolder); }

    // The dialog while it is open.
    QFileDialog* dialog() const { return m_dialog; }

private:
    QPointer<QFileDialog> m_dialog;
    std::function<void(std::optional<QUrl>)> m_completion;
    std::function<QString()> m_startFolder;
};

} // namespace quillory
