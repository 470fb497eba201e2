#pragma once

#include "core/platform/PreferencesStore.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

using GSettingsSchemaSource = struct _GSettingsSchemaSource;
using DConfClient = struct _DConfClient;

namespace quillory {

// A GSettings path of the user's dconf database. Its preferences travel as a property-list dictionary of the
// schema's keys that the user set, each value as GVariant text (so types survive), child schemas as nested
// dictionaries. Read and written through the dconf client library; applied as one change set, so a running
// application sees the new values at once. Content from another computer is checked against the installed
// schema: an unknown key, a value of another type or out of range, or text that is no GVariant changes
// nothing.
class GSettingsStore final : public PreferencesStore {
public:
    // Far above any schema's compiled file.
    static constexpr qint64 maxCompiledSchemaSize = qint64{32} << 20;

    // The one instance every GSettings application shares; its schemas are read at the first use and again
    // at every refresh().
    static const std::shared_ptr<GSettingsStore>& shared();

    GSettingsStore();
    ~GSettingsStore() override;
    Q_DISABLE_COPY_MOVE(GSettingsStore)

    // Reads the installed schemas again, from the folders GIO reads them from ($GSETTINGS_SCHEMA_DIR,
    // $XDG_DATA_HOME, $XDG_DATA_DIRS); a compiled file that is too big, not a regular file, or a link or file
    // of another user is refused and logged.
    void refresh();
    // The schema whose id is the desktop id, letter case aside, with a path of its own: its id and path.
    struct Schema {
        QString id;
        QString path;
    };
    std::optional<Schema> schemaForDesktopId(const QString& desktopId) const;
    // The user's database through one dconf client, for a pass that asks it many questions (a catalogue
    // load asks once per desktop entry with a schema): a client opens the database and its shared memory
    // flag when made and unmaps them when released, which costs far more than a read. Made fresh for each
    // pass, so that every pass reads the database this process is pointed at when it starts. Any thread.
    class Database final {
    public:
        Database();
        ~Database();
        Q_DISABLE_COPY_MOVE(Database)
        DConfClient* client() const { return m_client; }
        bool holdsKeys(const QString& path) const;

    private:
        DConfClient* m_client;
    };

    static QUrl url(const QString& schemaId, const QString& path);

    QString kindName() const override;
    QString locationTitle() const override;
    QString location(const QUrl& url) const override;
    bool isFile() const override { return false; }
    bool appliesInPlace() const override { return true; }
    std::expected<QByteArray, Error> read(const QUrl& url) const override;
    std::expected<PlistValue::Dictionary, Error> dictionary(const QByteArray& content,
                                                            const QUrl& url) const override;
    std::expected<QByteArray, Error> content(const PlistValue::Dictionary& dictionary,
                                             const QByteArray& like) const override;
    std::expected<void, Error> write(const QUrl& url, const QByteArray& content) const override;
    std::optional<QDateTime> modificationDate(const QUrl& url) const override;

private:
    class Source;
    std::shared_ptr<Source> source() const;

    mutable std::mutex m_mutex;
    mutable std::shared_ptr<Source> m_source;
};

} // namespace quillory
