#pragma once

#include "core/platform/ObservationToken.h"

#include <QUrl>
#include <functional>
#include <memory>

namespace quillory {

class PreferencesStore;

// Tells when an application's preferences may have changed, whoever changed them: for a session that does not
// say which application is in front, where a change is pushed once its store has been quiet for a while. This
// one watches nothing, as on a computer without a desktop; the platform's watches the stores it knows.
class PreferencesChangeMonitor {
public:
    virtual ~PreferencesChangeMonitor() = default;
    // Calls `changed` on the main thread, from its event loop, after the preferences at `url` in `store` may
    // have changed, until the token is destroyed. The caller reads the store to see what, if anything, did.
    // Main thread.
    virtual std::unique_ptr<ObservationToken> observe(const PreferencesStore& store, const QUrl& url,
                                                      std::function<void()> changed) {
        (void)store;
        (void)url;
        (void)changed;
        return std::make_unique<ObservationToken>();
    }
};

} // namespace quillory
