#pragma once

#include "core/models/ApplicationPropertyList.h"
#include "core/models/Preferences.h"

#include <QUrl>

namespace quillory {

// One installed application as one read saw it: a snapshot, not an identity. Two reads that differ in
// anything (version, key equivalents, the resolved preferences file, the Full Disk Access flag) are unequal.
class Application final {
public:
    Application(QUrl url, ApplicationPropertyList propertyList, Preferences preferences,
                bool needsFullDiskAccess, bool preferencesDamaged = false);

    // The bundle as discovery found it (links not resolved).
    const QUrl& url() const { return m_url; }
    const ApplicationPropertyList& propertyList() const { return m_propertyList; }
    const Preferences& preferences() const { return m_preferences; }
    bool needsFullDiskAccess() const { return m_needsFullDiskAccess; }
    // The preferences file opens but is not a property-list dictionary: damaged, not out of reach.
    bool preferencesDamaged() const { return m_preferencesDamaged; }

    friend bool operator==(const Application&, const Application&) = default;

private:
    QUrl m_url;
    ApplicationPropertyList m_propertyList;
    Preferences m_preferences;
    bool m_needsFullDiskAccess;
    bool m_preferencesDamaged;
};

size_t qHash(const Application& application, size_t seed = 0) noexcept;

} // namespace quillory
