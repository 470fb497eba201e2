#pragma once

#include <QUrl>

namespace quillory {

class BackupController;

class BackupControllerDelegate {
public:
    virtual ~BackupControllerDelegate() = default;
    // The user chose this folder in the chooser.
    virtual void didSelectDestination(BackupController& controller, const QUrl& url) = 0;
};

} // namespace quillory
