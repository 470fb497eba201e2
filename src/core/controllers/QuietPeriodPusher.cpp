/*
 * Turns the change callbacks of preference stores into pushes that wait until a store has gone
 * quiet. The repeating timer runs tick(), which first brings the watches in line with the files in
 * the Backup folder and then lets the engine retry. A change raises its watch's generation and
 * queues a delayed check; the check tells the engine to push if no later change has raised the
 * number again.
 */
#include "core/controllers/QuietPeriodPusher.h"

#include "core/controllers/SyncController.h"
#include "core/platform/Dispatch.h"
#include "core/platform/Log.h"
#include "core/platform/PreferencesChangeMonitor.h"

using namespace Qt::StringLiterals;

namespace quillory {

QuietPeriodPusher::QuietPeriodPusher(SyncController& engine, PreferencesChangeMonitor& monitor,
                                     Dispatch& dispatch)
    : m_engine(engine), m_monitor(monitor), m_dispatch(dispatch),
      m_lifetime(std::make_shared<QuietPeriodPusher*>(this)) {
    m_timer = m_dispatch.scheduleRepeatingTimer(tickInterval, [weak = std::weak_ptr(m_lifetime)] {
        // The shared cell holds a pointer to the pusher and does not own it: a successful lock
        // shows that the pusher exists but does not keep it alive, so callbacks must run on the
        // thread that destroys it.
        if (const auto pusher = weak.lock())
            (*pusher)->tick();
    });
}

// Defaulted here because the header only forward-declares RepeatingTimer. Members go in reverse
// order: the timer, then m_lifetime, then the watches, whose callbacks can no longer lock by that
// time.
QuietPeriodPusher::~QuietPeriodPusher() = default;

void QuietPeriodPusher::refresh() {
    const auto names = m_engine.syncedFileNames();
    // A Backup folder that cannot be listed now changes nothing: the next tick looks again.
    if (!names)
        return;
    QSet<Application> synced;
    for (const Application& application : m_engine.applications()) {
        if (names->contains(application.preferences().fileName()))
            synced.insert(application);
    }
    for (auto watch = m_watches.begin(); watch != m_watches.end();) {
        if (synced.contains(watch.key()))
            ++watch;
        else
            watch = m_watches.erase(watch);
    }
    for (const Application& application : std::as_const(synced)) {
        // A watch already there keeps its generation and its baseline; a fresh snapshot would
        // swallow a change that has not been pushed yet.
        if (m_watches.contains(application))
            continue;
        auto watch = std::make_shared<Watch>();
        // Watched before the snapshot, so that no change falls between the two unseen.
        const Preferences& preferences = application.preferences();
        watch->token = m_monitor.observe(preferences.store(), preferences.url(),
                                         [weak = std::weak_ptr(m_lifetime), application] {
                                             if (const auto pusher = weak.lock())
                                                 (*pusher)->storeDidChange(application);
                                         });
        m_watches.insert(application, std::move(watch));
        m_engine.takeBaseline(application);
        Log::write(Log::sync(), u"🍫 Following the preferences of "_s +
                                    application.propertyList().bundleName() + u" at "_s +
                                    preferences.location());
    }
}

void QuietPeriodPusher::tick() {
    refresh();
    m_engine.retrySettledPushes();
}

void QuietPeriodPusher::storeDidChange(const Application& application) {
    const auto found = m_watches.constFind(application);
    if (found == m_watches.constEnd())
        return;
    // Told at once, before the quiet period: the engine drops its settled mark, so a tick in the
    // middle of a burst does not push this application.
    m_engine.preferencesDidChange(application);
    // Changes at 0 s and 2 s give generations 1 and 2: the check at 3 s finds 2 and stops, the one
    // at 5 s goes on.
    const quint64 generation = ++(*found)->generation;
    m_dispatch.asyncAfter(
        quietPeriod, m_dispatch.mainQueue(),
        [weak = std::weak_ptr(m_lifetime), watch = std::weak_ptr(*found), application, generation] {
            const auto pusher = weak.lock();
            // The watch itself is held weakly, since a number alone would not do: an application
            // let go and watched again counts from 0 and could reach the same generation.
            const auto current = watch.lock();
            // Let go of meanwhile, or changed again since: not quiet yet.
            if (!pusher || !current || current->generation != generation)
                return;
            (*pusher)->m_engine.preferencesDidSettle(application);
        });
}

} // namespace quillory
