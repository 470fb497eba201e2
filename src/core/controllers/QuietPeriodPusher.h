#pragma once

#include "core/models/Application.h"
#include "core/platform/ObservationToken.h"

#include <QHash>
#include <chrono>
#include <memory>

namespace quillory {

class Dispatch;
class PreferencesChangeMonitor;
class RepeatingTimer;
class SyncController;

// Where the session does not say which application is in front (a Wayland session, no display at all), the
// stores of the applications synced here say when to push: a change goes out once its store has been quiet
// for quietPeriod, never while changes keep coming. Every tickInterval it looks again which applications are
// synced here, tries again the pushes that could not be made, and applies the waiting files of the
// applications that are not running; the others wait for idle, as they always do. Main thread.
class QuietPeriodPusher final {
public:
    static constexpr std::chrono::milliseconds quietPeriod{3000};
    static constexpr std::chrono::milliseconds tickInterval{5000};

    QuietPeriodPusher(SyncController& engine, PreferencesChangeMonitor& monitor, Dispatch& dispatch);
    ~QuietPeriodPusher();
    Q_DISABLE_COPY_MOVE(QuietPeriodPusher)

    // Looks again which applications of the engine's catalogue are synced here: the new ones are watched from
    // a snapshot of their preferences as they are now, the others let go. Each tick does it too.
    void refresh();
    bool isWatching(const Application& application) const { return m_watches.contains(application); }

private:
    struct Watch {
        std::unique_ptr<ObservationToken> token;
        // Raised by every change; a quiet period that ends under an older one has been cut short.
        quint64 generation = 0;
    };

    void tick();
    void storeDidChange(const Application& application);

    SyncController& m_engine;
    PreferencesChangeMonitor& m_monitor;
    Dispatch& m_dispatch;
    QHash<Application, std::shared_ptr<Watch>> m_watches;
    // Queued work and the monitor's callbacks hold this weakly, so they never reach a pusher that has gone.
    std::shared_ptr<QuietPeriodPusher*> m_lifetime;
    std::unique_ptr<RepeatingTimer> m_timer;
};

} // namespace quillory
