#pragma once

#include "app/composition/SystemServices.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/PreferencesChangeMonitor.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeShellController.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/RecordingDockTile.h"
#include "support/RecordingNotificationCenter.h"
#include "support/TemporaryTree.h"

namespace quillory::test {

// What a FakeSystem may name differently; what is not named stays as here.
struct FakeSystemNames {
    // The settings file, relative to the tree.
    QString settingsFile = QStringLiteral("config/settings.plist");
    QString hostName = QStringLiteral("studio");
    QString computerName = QStringLiteral("Studio");
};

// The system on fakes, for one computer, with its home folder "home" in a temporary tree: what the front
// ends' tests build on (header only: for the tests that link the composition). Declare it before anything
// built on it: its dispatch must outlive the queues the controllers make.
class FakeSystem {
public:
    explicit FakeSystem(const FakeSystemNames& names = {})
        : folders(tree.path(QStringLiteral("home"))), defaults(tree.path(names.settingsFile)),
          host(names.hostName, names.computerName) {}
    Q_DISABLE_COPY_MOVE(FakeSystem)

    SystemServices system() {
        return {.dispatch = dispatch,
                .defaults = defaults,
                .folders = folders,
                .host = host,
                .shell = shell,
                .workspace = workspace,
                .idleTimeSource = idle,
                .userNotificationCenter = notifications,
                .dockTile = dockTile,
                .preferencesChangeMonitor = preferencesChanges};
    }

    TemporaryTree tree;
    ManualDispatch dispatch;
    FakeSystemFolders folders;
    PlistUserDefaults defaults;
    FakeHost host;
    FakeShellController shell;
    FakeWorkspace workspace;
    FakeIdleTimeSource idle;
    RecordingNotificationCenter notifications;
    RecordingDockTile dockTile;
    PreferencesChangeMonitor preferencesChanges;
};

} // namespace quillory::test
