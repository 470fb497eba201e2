#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillory {

// Walks application folders the way the catalogue does: "<folder>/*.app" in name order, and in folders
// whose path contains "/Applications" also the bundles of sub-folders, a few levels deep. A bundle is never
// entered, and a symbolic link back to a folder being walked is not followed again. Any thread.
class ApplicationBundleFinder final {
public:
    // How deep below an application folder bundles are still looked for.
    static constexpr int maximumDepth = 3;

    // The first bundle, folders in the given order, for which `matches` is true; `matches` is not called
    // again after that.
    static std::optional<QString> firstBundle(const QStringList& folders,
                                              const std::function<bool(const QString& bundle)>& matches);
};

} // namespace quillory
