#pragma once

#include "core/platform/Workspace.h"

namespace quillory {

// Icons from the files themselves: a bundle's own icns through Qt's image plugins, else our generic artwork.
class LinuxWorkspace final : public Workspace {
public:
    QImage iconForFile(const QString& path) const override;
    QImage genericComputerIcon() const override;
};

} // namespace quillory
