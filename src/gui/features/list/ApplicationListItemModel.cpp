/*
 * Builds the immutable data behind a row model, together with a byte string that identifies its
 * content and a hash of those bytes. identity() feeds the texts, the synced flag and the
 * application's properties to an IdentityWriter in a fixed order. The constructor then stores
 * everything in one shared constant object.
 */
#include "gui/features/list/ApplicationListItemModel.h"

namespace quillory {

namespace {

// Appends the value so that no two different sequences of values give the same bytes.
class IdentityWriter final {
public:
    // The length goes first, so neighbouring texts cannot run together: "ab", "c" is written as 2
    // ab 1 c, but "a", "bc" as 1 a 2 bc.
    void add(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        add(utf8.size());
        m_bytes.append(utf8);
    }
    // An absent text is the single byte '0'; an empty one is '1' followed by a zero length, so the
    // two stay distinct.
    void add(const std::optional<QString>& text) {
        add(text.has_value());
        if (text)
            add(*text);
    }
    void add(const QUrl& url) { add(url.toString(QUrl::FullyEncoded)); }
    void add(bool value) { m_bytes.append(value ? '1' : '0'); }
    void add(qsizetype value) {
        const auto number = static_cast<quint32>(value);
        // Four bytes in the machine's own byte order, so the result suits comparison within a
        // process, not storage or exchange.
        m_bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
    }
    // Moves the bytes out, so this must be the last call on a writer.
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

QByteArray identity(const QString& title, const QString& subtitle, bool synced,
                    const Application& application) {
    IdentityWriter writer;
    writer.add(title);
    writer.add(subtitle);
    writer.add(synced);
    writer.add(application.url());
    const ApplicationPropertyList& propertyList = application.propertyList();
    writer.add(propertyList.buildVersion());
    writer.add(propertyList.bundleIdentifier());
    writer.add(propertyList.bundleName());
    writer.add(propertyList.defaultsDomain());
    writer.add(propertyList.path());
    writer.add(propertyList.versionString());
    const Preferences& preferences = application.preferences();
    writer.add(preferences.fileName());
    // The flag tells a missing map from an empty one, which writes '1' and a zero count.
    writer.add(preferences.keyEquivalents().has_value());
    if (const auto& keyEquivalents = preferences.keyEquivalents()) {
        writer.add(keyEquivalents->size());
        for (auto it = keyEquivalents->cbegin(); it != keyEquivalents->cend(); ++it) {
            writer.add(it.key());
            writer.add(it.value());
        }
    }
    writer.add(preferences.kind() == PreferenceKind::container);
    writer.add(preferences.url());
    writer.add(application.needsFullDiskAccess());
    return writer.take();
}

} // namespace

ApplicationListItemModel::ApplicationListItemModel(QString title, QString subtitle, bool synced,
                                                   Application application) {
    // Must come before the moves below, which would leave the texts and the application without
    // their content. The hash is likewise taken before the bytes are moved.
    QByteArray bytes = identity(title, subtitle, synced, application);
    const size_t hash = qHash(bytes);
    m_data = std::make_shared<const Data>(
        Data{std::move(title), std::move(subtitle), synced, std::move(application), std::move(bytes), hash});
}

} // namespace quillory
