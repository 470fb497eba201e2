#pragma once

#include "app/composition/DependencyContainer.h"
#include "core/controllers/ShellController.h"
#include "core/models/Application.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/QtDispatch.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystemFolders.h"

#include <QList>
#include <QTemporaryDir>
#include <memory>

namespace quillory {

class ListFeatureViewController;

// Every controller of the program over a throw-away destination, settings and icon cache, on a desktop where
// nothing runs, nothing is in front and nothing is announced: what the demo and the list benchmarks show the
// real panes on, without touching the user's files.
class TemporaryComposition final {
public:
    TemporaryComposition();
    ~TemporaryComposition();
    Q_DISABLE_COPY_MOVE(TemporaryComposition)

    DependencyContainer& root() const { return *m_root; }
    PlistUserDefaults& defaults() { return *m_defaults; }
    NotificationCenter& notificationCenter() { return m_notificationCenter; }
    QString destination() const;

    // Generated applications named "<prefix> 0000", "<prefix> 0001", ..., each an empty bundle folder without
    // preferences; every `syncedEvery`-th one is marked synced on this computer (0: none).
    QList<Application> applications(int count, const QString& prefix, int syncedEvery = 0);
    // Marks an application synced on this computer, as the sync engine's mark in the Backup folder would.
    void markSynced(const Application& application);

    // The list pane as the window factory builds it.
    std::unique_ptr<ListFeatureViewController> makeListFeature();

private:
    class Desktop;

    QTemporaryDir m_directory;
    QtDispatch m_dispatch;
    std::unique_ptr<PlistUserDefaults> m_defaults;
    LinuxSystemFolders m_folders;
    LinuxHost m_host;
    ShellController m_shell;
    std::unique_ptr<Desktop> m_desktop;
    NotificationCenter m_notificationCenter;
    std::unique_ptr<DependencyContainer> m_root;
};

} // namespace quillory
