#pragma once

#include "core/models/PreferenceKind.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillory {

// One application's preferences file: where it lies (links resolved) and its user-defined key equivalents.
class Preferences final {
public:
    // Menu-item title to key-equivalent string.
    using KeyEquivalents = QMap<QString, QString>;

    Preferences(QString fileName, std::optional<KeyEquivalents> keyEquivalents, PreferenceKind kind,
                QUrl url);

    const QString& fileName() const { return m_fileName; }
    const std::optional<KeyEquivalents>& keyEquivalents() const { return m_keyEquivalents; }
    PreferenceKind kind() const { return m_kind; }
    const QUrl& url() const { return m_url; }

    friend bool operator==(const Preferences&, const Preferences&) = default;

private:
    QString m_fileName;
    std::optional<KeyEquivalents> m_keyEquivalents;
    PreferenceKind m_kind;
    QUrl m_url;
};

size_t qHash(const Preferences& preferences, size_t seed = 0) noexcept;

} // namespace quillory
