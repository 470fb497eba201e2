#pragma once

#include "core/models/PreferenceKind.h"
#include "plist/PlistValue.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quillory {

// The keys of one application's preferences that belong to this computer: whatever arrives, they keep their
// local value, and a key absent locally stays absent. A key is named by its whole path as differences show it
// ("Group/Key" for a nested one); a name ending in "*" names every path that begins with what comes before
// it, any other name one path exactly. Each kind of preferences adds defaults that are always excluded: the
// window geometry that describes this computer's screens.
class ExcludedKeys final {
public:
    // A default as it is shown: its pattern ("*" stands for any text) and what it is for.
    struct Default {
        QString pattern;
        QString description;
    };

    ExcludedKeys(PreferenceKind kind, QStringList names);

    // Why a name cannot be excluded (an empty one), or none.
    static std::optional<QString> refusal(const QString& name);
    // The defaults of a kind, in the order they are shown.
    static QList<Default> defaults(PreferenceKind kind);

    // The user's names, as given.
    const QStringList& names() const { return m_names; }
    // Whether the key at `path` (one name per level of nesting) keeps its local value, by a name of the
    // user's or by a default; a path below an excluded one is excluded with it.
    bool excludes(const QStringList& path) const;
    // The default that excludes the key at `path`, if one does.
    std::optional<Default> excludingDefault(const QStringList& path) const;
    // `incoming` with the local value of every excluded key: an excluded key that differs takes the local
    // value, one absent locally is left out, one absent from `incoming` is added from `local`. Nested
    // dictionaries are entered key by key, so a default deep in a child keeps only that key.
    PlistValue::Dictionary keepingLocal(const PlistValue::Dictionary& incoming,
                                        const PlistValue::Dictionary& local) const;

private:
    bool matchesName(const QString& joinedPath) const;
    void keep(const PlistValue::Dictionary& incoming, const PlistValue::Dictionary& local, QStringList& path,
              PlistValue::Dictionary& result) const;

    PreferenceKind m_kind;
    QStringList m_names;
};

} // namespace quillory
