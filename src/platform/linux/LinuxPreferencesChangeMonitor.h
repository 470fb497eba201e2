#pragma once

#include "core/platform/PreferencesChangeMonitor.h"

#include <memory>

namespace quillory {

class DconfPathWatcher;
class InotifyFileWatcher;

// The stores of this computer, watched the way each is written: a preferences file (property list, KConfig)
// through inotify on its folder, a GSettings path through dconf's change notifications. Each watcher is made
// at its first use; main thread.
class LinuxPreferencesChangeMonitor final : public PreferencesChangeMonitor {
public:
    LinuxPreferencesChangeMonitor();
    ~LinuxPreferencesChangeMonitor() override;
    Q_DISABLE_COPY_MOVE(LinuxPreferencesChangeMonitor)

    std::unique_ptr<ObservationToken> observe(const PreferencesStore& store, const QUrl& url,
                                              std::function<void()> changed) override;

private:
    std::shared_ptr<InotifyFileWatcher> m_files;
    bool m_filesTried = false;
    std::shared_ptr<DconfPathWatcher> m_dconf;
};

} // namespace quillory
