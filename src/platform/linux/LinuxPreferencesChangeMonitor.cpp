/*
 * Chooses a watcher by the kind of store and returns a token whose destruction ends the watch. The
 * monitor owns the watchers and the tokens refer to them weakly, so a token may outlive the
 * monitor. A store that cannot be watched gets a plain token, never null.
 */
#include "platform/linux/LinuxPreferencesChangeMonitor.h"

#include "platform/linux/DconfPathWatcher.h"
#include "platform/linux/GSettingsStore.h"
#include "platform/linux/InotifyFileWatcher.h"

namespace quillory {

namespace {

// Ends one watch; harmless once the watcher has gone.
template <typename Watcher> class Watch final : public ObservationToken {
public:
    Watch(std::weak_ptr<Watcher> watcher, typename Watcher::WatchId id)
        : m_watcher(std::move(watcher)), m_id(id) {}
    ~Watch() override {
        if (const auto watcher = m_watcher.lock())
            watcher->unwatch(m_id);
    }
    Q_DISABLE_COPY_MOVE(Watch)

private:
    std::weak_ptr<Watcher> m_watcher;
    typename Watcher::WatchId m_id;
};

} // namespace

LinuxPreferencesChangeMonitor::LinuxPreferencesChangeMonitor() = default;
LinuxPreferencesChangeMonitor::~LinuxPreferencesChangeMonitor() = default;

std::unique_ptr<ObservationToken> LinuxPreferencesChangeMonitor::observe(const PreferencesStore& store,
                                                                         const QUrl& url,
                                                                         std::function<void()> changed) {
    if (store.isFile() && url.isLocalFile()) {
        // The flag is set before the attempt, so a failed create() is tried, and logged, only
        // once; m_files then stays null for every later file.
        if (!std::exchange(m_filesTried, true))
            m_files = InotifyFileWatcher::create();
        if (m_files) {
            // Ids start at 1, so 0 can only mean that no folder could be watched; the plain token
            // below is returned then.
            if (const auto id = m_files->watch(url.toLocalFile(), std::move(changed)))
                return std::make_unique<Watch<InotifyFileWatcher>>(m_files, id);
        }
        return std::make_unique<ObservationToken>();
    }
    if (dynamic_cast<const GSettingsStore*>(&store) != nullptr) {
        if (!m_dconf)
            m_dconf = std::make_shared<DconfPathWatcher>();
        return std::make_unique<Watch<DconfPathWatcher>>(m_dconf,
                                                         m_dconf->watch(url.path(), std::move(changed)));
    }
    // Also reached by a file store whose URL is not local, unless it is a GSettings store.
    return std::make_unique<ObservationToken>();
}

} // namespace quillory
