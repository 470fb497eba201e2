#pragma once

#include "core/models/Application.h"
#include "core/models/ExcludedKeys.h"
#include "core/platform/FileSystem.h"
#include "plist/PlistValue.h"

#include <QByteArray>
#include <expected>
#include <optional>

namespace quillory {

class UserDefaults;

// What replaces an application's local preferences when other content arrives for them (a waiting file, a
// restore, an undo): the excluded keys keep this computer's values, and the content goes in byte for byte
// whenever that changes nothing.
class ReplacementContent final {
public:
    using Error = FileSystem::Error;

    struct Outcome {
        // What is written: the incoming content itself when no excluded key differs, else the incoming
        // dictionary with the local values of the excluded keys, in the incoming content's form; none when
        // only excluded keys differ, so that the local preferences stay as they are.
        std::optional<QByteArray> content;
        // The local preferences as a dictionary (empty when there are none, or none that can be read), what
        // they say once `content` is in place, and what the incoming content says.
        PlistValue::Dictionary local;
        PlistValue::Dictionary result;
        PlistValue::Dictionary incoming;
    };

    // An error when the incoming content is none of the application's kind, or the result cannot be written
    // in it.
    static std::expected<Outcome, Error> of(const Application& application, const ExcludedKeys& excluded,
                                            const std::optional<QByteArray>& local,
                                            const QByteArray& incoming);
    // The same for a caller that has read both contents as dictionaries already: `localPreferences` is what
    // `local` reads as (none when there is no local content or it does not read), `incomingPreferences` what
    // `incoming` reads as.
    static std::expected<Outcome, Error> of(const Application& application, const ExcludedKeys& excluded,
                                            const std::optional<QByteArray>& local,
                                            std::optional<PlistValue::Dictionary> localPreferences,
                                            const QByteArray& incoming,
                                            PlistValue::Dictionary incomingPreferences);
    // The application's excluded keys: the defaults of its kind and the names in the settings, when there are
    // settings. A damaged entry there leaves the defaults alone, and is logged once.
    static ExcludedKeys excludedKeysOf(const Application& application, UserDefaults* defaults);
    // The same from the settings' entry of every application's excluded keys, read once (see Settings).
    static ExcludedKeys excludedKeysIn(const Application& application,
                                       const std::optional<PlistValue>& entry);
};

} // namespace quillory
