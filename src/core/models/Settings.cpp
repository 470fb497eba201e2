/*
 * Reads and writes the program's settings through the user defaults, each under its own key. The
 * simple settings are passed on with little more than a conversion. The excluded keys of all
 * applications share one stored dictionary, so they need more care: namesIn checks and extracts
 * one application's list for every reader, and adding and removing both go through
 * changeExcludedKeys, which hands the defaults a function from the stored dictionary to the new
 * one.
 */
#include "core/models/Settings.h"

#include "core/models/ExcludedKeys.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

UserDefaults::Error damaged(const QString& bundleIdentifier) {
    return {u"The excluded keys of "_s + bundleIdentifier +
            u" in the settings file are not a list of key names; they were left as they are"_s};
}

// The names of one application's entry in the stored dictionary of every application's entries.
std::expected<QStringList, UserDefaults::Error> namesIn(const std::optional<PlistValue>& stored,
                                                        const QString& bundleIdentifier) {
    if (!stored)
        return QStringList();
    // A stored value that is no dictionary gives this error for every application, whichever
    // identifier is asked for.
    if (!stored->isDictionary())
        return std::unexpected(damaged(bundleIdentifier));
    const auto entry = stored->dictionary().find(bundleIdentifier);
    if (entry == stored->dictionary().end())
        return QStringList();
    if (!entry->second.isArray())
        return std::unexpected(damaged(bundleIdentifier));
    QStringList names;
    for (const PlistValue& name : entry->second.array()) {
        // One bad element condemns the whole list. If only the good names came back, the next
        // change would write the shortened list over the stored one.
        if (!name.isString() || ExcludedKeys::refusal(name.string()))
            return std::unexpected(damaged(bundleIdentifier));
        names.append(name.string());
    }
    return names;
}

} // namespace

std::optional<QUrl> Settings::destination() const {
    return m_defaults.url(destinationKey);
}

std::expected<void, UserDefaults::Error> Settings::setDestination(const QUrl& destination) {
    return m_defaults.setUrl(destinationKey, destination);
}

bool Settings::backupWhenIdle() const {
    return m_defaults.boolean(backupWhenIdleKey);
}

std::expected<void, UserDefaults::Error> Settings::setBackupWhenIdle(bool backupWhenIdle) {
    return m_defaults.setBoolean(backupWhenIdleKey, backupWhenIdle);
}

std::optional<ListSort> Settings::listSort() const {
    const std::optional<QString> raw = m_defaults.string(listSortKey);
    return raw ? listSortFromRawValue(*raw) : std::nullopt;
}

std::expected<void, UserDefaults::Error> Settings::setListSort(ListSort sort) {
    return m_defaults.setString(listSortKey, rawValue(sort));
}

std::expected<QStringList, UserDefaults::Error>
Settings::excludedKeys(const QString& bundleIdentifier) const {
    return namesIn(m_defaults.value(excludedKeysKey), bundleIdentifier);
}

std::optional<PlistValue> Settings::excludedKeysEntry() const {
    return m_defaults.value(excludedKeysKey);
}

std::expected<QStringList, UserDefaults::Error>
Settings::excludedKeysIn(const std::optional<PlistValue>& entry, const QString& bundleIdentifier) {
    return namesIn(entry, bundleIdentifier);
}

std::expected<void, UserDefaults::Error> Settings::addExcludedKeys(const QString& bundleIdentifier,
                                                                   const QStringList& names) {
    // All names are checked before the change begins, so one refused name among several adds none
    // of them. It also keeps out names that namesIn would afterwards report as damage.
    for (const QString& name : names) {
        if (const std::optional<QString> refusal = ExcludedKeys::refusal(name))
            return std::unexpected(UserDefaults::Error{*refusal});
    }
    return changeExcludedKeys(bundleIdentifier, [&names](QStringList listed) {
        for (const QString& name : names) {
            // Tested against the growing list, so a name passed twice is added once: a list of A,
            // given B, A, B, becomes A, B.
            if (!listed.contains(name))
                listed.append(name);
        }
        return listed;
    });
}

std::expected<void, UserDefaults::Error> Settings::removeExcludedKeys(const QString& bundleIdentifier,
                                                                      const QStringList& names) {
    return changeExcludedKeys(bundleIdentifier, [&names](QStringList listed) {
        // A name that is not listed is passed over, and one stored twice loses both places.
        for (const QString& name : names)
            listed.removeAll(name);
        return listed;
    });
}

std::expected<void, UserDefaults::Error>
Settings::changeExcludedKeys(const QString& bundleIdentifier,
                             const std::function<QStringList(QStringList)>& change) {
    using Changed = std::expected<std::optional<PlistValue>, UserDefaults::Error>;
    const auto changeEntry = [&](const std::optional<PlistValue>& stored) -> Changed {
        // This has to come first: it also establishes that a stored value is a dictionary, which
        // the copy below takes for granted.
        auto names = namesIn(stored, bundleIdentifier);
        if (!names)
            return std::unexpected(UserDefaults::Error{
                names.error().description + u"; they were left as they are and nothing was changed"_s});
        // Every other application's entry stays as it is, damaged or not.
        PlistValue::Dictionary entries = stored ? stored->dictionary() : PlistValue::Dictionary();
        const QStringList changed = change(std::move(*names));
        if (changed.isEmpty()) {
            // Also reached when names are removed from an application that has no entry; erasing
            // an absent key does nothing.
            entries.erase(bundleIdentifier);
        } else {
            PlistValue::Array array;
            for (const QString& name : changed)
                array.emplace_back(name);
            // Replaces the whole array, so the change function must return the full list and not
            // just the names it touched.
            entries.insert_or_assign(bundleIdentifier, PlistValue(std::move(array)));
        }
        // When the last application's entry goes, the result is an empty optional and not an empty
        // dictionary.
        if (entries.empty())
            return std::optional<PlistValue>();
        return std::optional<PlistValue>(PlistValue(std::move(entries)));
    };
    return m_defaults.change(excludedKeysKey, changeEntry);
}

} // namespace quillory
