#pragma once

#include "core/platform/Workspace.h"

namespace quillory {

// The desktop for a one-off command: everything of the real workspace except the frontmost application, so a
// command that builds the sync engine never reacts to the user switching windows while it runs.
class UnobservedWorkspace final : public Workspace {
public:
    explicit UnobservedWorkspace(Workspace& workspace) : m_workspace(workspace) {}

    QImage iconForFile(const QString& path) const override { return m_workspace.iconForFile(path); }
    QImage genericComputerIcon() const override { return m_workspace.genericComputerIcon(); }
    QList<RunningApplication> runningApplications() const override {
        return m_workspace.runningApplications();
    }
    bool terminate(const RunningApplication& application) override {
        return m_workspace.terminate(application);
    }
    LaunchResult launchApplication(const QString& bundleIdentifier) override {
        return m_workspace.launchApplication(bundleIdentifier);
    }

private:
    Workspace& m_workspace;
};

} // namespace quillory
