/*
 * Works out which bytes, if any, replace an application's local preferences once the excluded keys
 * have kept their local values. The first of() parses both contents with the application's store
 * and passes the dictionaries to the second, which merges them and settles on the incoming bytes,
 * nothing, or newly written content. Callers get the excluded keys from excludedKeysOf(), or from
 * excludedKeysIn() when they already hold the settings entry.
 */
#include "core/controllers/ReplacementContent.h"

#include "core/models/Settings.h"
#include "core/platform/Log.h"

using namespace Qt::StringLiterals;

namespace quillory {

std::expected<ReplacementContent::Outcome, ReplacementContent::Error>
ReplacementContent::of(const Application& application, const ExcludedKeys& excluded,
                       const std::optional<QByteArray>& local, const QByteArray& incoming) {
    const PreferencesStore& store = application.preferences().store();
    const QUrl& url = application.preferences().url();
    auto incomingDictionary = store.dictionary(incoming, url);
    if (!incomingDictionary)
        return std::unexpected(incomingDictionary.error());
    std::optional<PlistValue::Dictionary> localDictionary;
    // Unlike the incoming content, local content that does not parse is no error. Its bytes still
    // go along without a dictionary, which is how the other overload tells unreadable from absent.
    if (local) {
        if (auto read = store.dictionary(*local, url))
            localDictionary = std::move(*read);
    }
    return of(application, excluded, local, std::move(localDictionary), incoming,
              std::move(*incomingDictionary));
}

std::expected<ReplacementContent::Outcome, ReplacementContent::Error>
ReplacementContent::of(const Application& application, const ExcludedKeys& excluded,
                       const std::optional<QByteArray>& local,
                       std::optional<PlistValue::Dictionary> localPreferences, const QByteArray& incoming,
                       PlistValue::Dictionary incomingPreferences) {
    const PreferencesStore& store = application.preferences().store();
    Outcome outcome;
    outcome.incoming = std::move(incomingPreferences);
    // Local preferences that cannot be read have no values to keep; they are replaced as they always were.
    const bool localReadable = !local || localPreferences;
    if (localPreferences)
        outcome.local = std::move(*localPreferences);
    outcome.result = excluded.keepingLocal(outcome.incoming, outcome.local);
    // Dictionaries are compared, not bytes, so equal values keep the incoming formatting. This
    // test comes first: when all three dictionaries are equal, the incoming bytes are still handed
    // out.
    if (outcome.result == outcome.incoming) {
        outcome.content = incoming;
    } else if (localReadable && outcome.result == outcome.local) {
        outcome.content = std::nullopt;
    } else {
        auto written = store.content(outcome.result, incoming);
        if (!written)
            return std::unexpected(written.error());
        outcome.content = std::move(*written);
    }
    return outcome;
}

ExcludedKeys ReplacementContent::excludedKeysOf(const Application& application, UserDefaults* defaults) {
    if (!defaults)
        return ExcludedKeys(application.preferences().kind(), {});
    return excludedKeysIn(application, Settings(*defaults).excludedKeysEntry());
}

ExcludedKeys ReplacementContent::excludedKeysIn(const Application& application,
                                                const std::optional<PlistValue>& entry) {
    const PreferenceKind kind = application.preferences().kind();
    const QString& identifier = application.propertyList().bundleIdentifier();
    auto names = Settings::excludedKeysIn(entry, identifier);
    if (!names) {
        // The identifier is part of the key, so one application's damaged entry does not silence
        // the message for another. The caller is not told: it goes on with the defaults, and names
        // the user added are not kept.
        Log::writeOnce(Log::settings(), u"excludedKeys "_s + identifier,
                       names.error().description +
                           u"; only the keys excluded by default keep their values"_s);
        return ExcludedKeys(kind, {});
    }
    return ExcludedKeys(kind, std::move(*names));
}

} // namespace quillory
