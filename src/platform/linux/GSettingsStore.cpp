/*
 * Moves preferences between property-list dictionaries and the dconf database, with the installed
 * GSettings schemas deciding which keys, types and ranges count. A URL made by url() carries the
 * dconf path and the schema id; read(), dictionary() and write() take both out again and look the
 * schema up in the current Source. Reading walks the schema with snapshot(); incoming content goes
 * through checked(), which gives dictionary() its normalised values and write() the values to
 * store. The Source is shared between calls under m_mutex and replaced whole by refresh(), so a
 * call keeps the one it started with.
 */
#include "platform/linux/GSettingsStore.h"

#include "core/platform/Log.h"
#include "platform/linux/CompiledSchemaCheck.h"
#include "platform/linux/InstalledFileCheck.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrlQuery>
#include <cerrno>
#include <dconf.h>
#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// url() builds with these two names; read(), dictionary() and write() refuse another scheme and
// take the schema id from this query item.
const QString schemeName = u"dconf"_s;
const QString schemaQueryItem = u"schema"_s;

// GLib's reference-counted objects, released at the end of the scope.
template <typename T, void (*Release)(T*)> struct Owned {
    // Null means there is nothing to release, so the result of a GLib call can be wrapped before
    // it is tested.
    T* pointer = nullptr;
    Owned() = default;
    explicit Owned(T* owned) : pointer(owned) {}
    ~Owned() {
        if (pointer)
            Release(pointer);
    }
    // A copy would release the same reference a second time.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
};

// Owned needs a function that takes exactly T*, while g_object_unref() takes an untyped pointer.
// The GIO objects below are held as GObject for this reason and cast back where they are used.
void unrefObject(GObject* object) {
    g_object_unref(object);
}
void unrefSchema(GSettingsSchema* schema) {
    g_settings_schema_unref(schema);
}
void unrefKey(GSettingsSchemaKey* key) {
    g_settings_schema_key_unref(key);
}
void unrefVariant(GVariant* variant) {
    g_variant_unref(variant);
}
void unrefChangeset(DConfChangeset* changeset) {
    dconf_changeset_unref(changeset);
}
void freeStrings(gchar** strings) {
    g_strfreev(strings);
}
void freeString(gchar* string) {
    g_free(string);
}
void freeError(GError* error) {
    g_error_free(error);
}

using OwnedSchema = Owned<GSettingsSchema, unrefSchema>;
using Variant = Owned<GVariant, unrefVariant>;
using Strings = Owned<gchar*, freeStrings>;
using String = Owned<gchar, freeString>;
using OwnedError = Owned<GError, freeError>;

QString text(const gchar* string) {
    return QString::fromUtf8(string);
}

// Every child of a schema, by name, with its schema and path as GSettings sets them (a child whose schema
// has no path of its own lies below its parent's). Asked of a backend in memory, so the user's database is
// not involved.
struct Child {
    QString name;
    // One reference, given up in releaseChildren(); copying a Child copies the pointer without
    // adding a reference.
    GSettingsSchema* schema = nullptr;
    QString path;
};

std::vector<Child> children(GSettingsSchema* schema, const QString& path) {
    std::vector<Child> result;
    const Strings names(g_settings_schema_list_children(schema));
    if (!names || !names.get()[0])
        return result;
    const Owned<GObject, unrefObject> backend(G_OBJECT(g_memory_settings_backend_new()));
    // If the schema declares a path, GLib requires the path given here to be the same one; a
    // relocatable schema takes the path it is given.
    const Owned<GObject, unrefObject> settings(
        G_OBJECT(g_settings_new_full(schema, G_SETTINGS_BACKEND(backend.get()), path.toUtf8().constData())));
    for (gchar** name = names.get(); *name; ++name) {
        const Owned<GObject, unrefObject> child(
            G_OBJECT(g_settings_get_child(G_SETTINGS(settings.get()), *name)));
        GSettingsSchema* childSchema = nullptr;
        gchar* childPath = nullptr;
        // g_object_get() hands out a new schema reference and a new string. The reference passes
        // to the Child and outlives the GSettings object released at the end of this round; the
        // string is freed by ownedPath once its text is copied.
        g_object_get(child.get(), "settings-schema", &childSchema, "path", &childPath, nullptr);
        const String ownedPath(childPath);
        if (childSchema)
            result.push_back({text(*name), childSchema, text(childPath)});
    }
    return result;
}

void releaseChildren(std::vector<Child>& list) {
    for (Child& child : list)
        g_settings_schema_unref(child.schema);
    list.clear();
}

// Ties the schema references to a scope, so the early returns in checked() release them too.
struct ChildList {
    std::vector<Child> list;
    ChildList(GSettingsSchema* schema, const QString& path) : list(children(schema, path)) {}
    ~ChildList() { releaseChildren(list); }
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
};

// The keys the user set at `path` that the schema knows with its type, children nested.
PlistValue::Dictionary snapshot(DConfClient* client, GSettingsSchema* schema, const QString& path) {
    PlistValue::Dictionary result;
    const Strings keys(g_settings_schema_list_keys(schema));
    for (gchar** name = keys.get(); name && *name; ++name) {
        // The path has to end in a slash, since names are joined straight to it: "/org/example/"
        // and "size" give "/org/example/size".
        const Variant value(dconf_client_read(client, (path + text(*name)).toUtf8().constData()));
        // A key without a value in dconf is left out rather than filled in with the schema's
        // default.
        if (!value)
            continue;
        const Owned<GSettingsSchemaKey, unrefKey> key(g_settings_schema_get_key(schema, *name));
        // A value the application would not take (written by hand, or by an older version) does not travel.
        if (!g_variant_is_of_type(value.get(), g_settings_schema_key_get_value_type(key.get())))
            continue;
        // The type annotation keeps apart values that look alike: an unsigned 32-bit 5 prints as
        // "uint32 5", a signed one as "5".
        const String printed(g_variant_print(value.get(), TRUE));
        result.insert_or_assign(text(*name), PlistValue(text(printed.get())));
    }
    const ChildList list(schema, path);
    for (const Child& child : list.list) {
        PlistValue::Dictionary nested = snapshot(client, child.schema, child.path);
        // A child without values is left out, so the result holds no empty dictionaries.
        if (!nested.empty())
            result.insert_or_assign(child.name, PlistValue(std::move(nested)));
    }
    return result;
}

struct Write {
    QByteArray key;
    GVariant* value; // owned by the list
};

// Gathers the values of a whole content tree, so that write() sends nothing before the last one
// has passed.
struct WriteList {
    std::vector<Write> writes;
    ~WriteList() {
        for (Write& write : writes)
            g_variant_unref(write.value);
    }
};

// The content checked against the schema, every value parsed as the key's type and printed again, so that
// equal values compare equal whatever spelling they came in.
std::expected<PlistValue::Dictionary, QString> checked(const PlistValue::Dictionary& content,
                                                       GSettingsSchema* schema, const QString& path,
                                                       WriteList& writes) {
    PlistValue::Dictionary result;
    // Built at the first nested dictionary and kept for the rest of this level, since listing
    // children makes a GSettings object for each of them. Content that holds only keys skips that
    // work.
    std::optional<ChildList> list;
    for (const auto& [name, value] : content) {
        const QByteArray name8 = name.toUtf8();
        if (value.isDictionary()) {
            if (!list)
                list.emplace(schema, path);
            const auto child =
                std::ranges::find_if(list->list, [&](const Child& c) { return c.name == name; });
            if (child == list->list.end())
                return std::unexpected(u"unknown child "_s + path + name);
            // The nested call appends to the same list under the child's own path, so one list
            // covers the whole tree.
            auto nested = checked(value.dictionary(), child->schema, child->path, writes);
            if (!nested)
                return nested;
            result.insert_or_assign(name, PlistValue(std::move(*nested)));
            continue;
        }
        if (!value.isString())
            return std::unexpected(u"the value of "_s + path + name + u" is not GVariant text"_s);
        // Asked first, because g_settings_schema_get_key() must not be called with a name the
        // schema lacks.
        if (!g_settings_schema_has_key(schema, name8.constData()))
            return std::unexpected(u"unknown key "_s + path + name);
        const Owned<GSettingsSchemaKey, unrefKey> key(g_settings_schema_get_key(schema, name8.constData()));
        GError* rawError = nullptr;
        const QByteArray text8 = value.string().toUtf8();
        // The key's type guides the parser, and with no place given for an end pointer, trailing
        // text is an error. For an unsigned 32-bit key "5" is accepted and printed below as
        // "uint32 5", while "5 x" fails.
        GVariant* parsed = g_variant_parse(g_settings_schema_key_get_value_type(key.get()), text8.constData(),
                                           text8.constData() + text8.size(), nullptr, &rawError);
        const OwnedError error(rawError);
        if (!parsed) {
            const String type(g_variant_type_dup_string(g_settings_schema_key_get_value_type(key.get())));
            return std::unexpected(u"the value of "_s + path + name + u" is not GVariant text of type "_s +
                                   text(type.get()) + u": "_s +
                                   text(error.get() ? error.get()->message : ""));
        }
        g_variant_ref_sink(parsed);
        writes.writes.push_back({(path + name).toUtf8(), parsed});
        // The range is what the schema demands beyond the type, such as a minimum and maximum or a
        // set of choices. On refusal the values gathered so far stay in the list, and the callers
        // return without applying them.
        if (!g_settings_schema_key_range_check(key.get(), parsed))
            return std::unexpected(u"the value of "_s + path + name + u" is outside the key's range"_s);
        const String printed(g_variant_print(parsed, TRUE));
        result.insert_or_assign(name, PlistValue(QString::fromUtf8(printed.get())));
    }
    return result;
}

// Every key the user's database holds at the path or below it, at most `limit`.
std::vector<QByteArray> keysUnder(DConfClient* client, const QString& path, int limit = 100000) {
    std::vector<QByteArray> keys;
    // The folders still to visit, taken from the back, which replaces recursion.
    std::vector<QString> folders{path};
    while (!folders.empty() && int(keys.size()) < limit) {
        const QString folder = folders.back();
        folders.pop_back();
        gint length = 0;
        const Strings names(dconf_client_list(client, folder.toUtf8().constData(), &length));
        for (gchar** name = names.get(); name && *name; ++name) {
            const QString entry = text(*name);
            // dconf marks a folder with a trailing slash: below "/org/example/", the entry "view/"
            // is queued as "/org/example/view/", while "size" is a key.
            if (entry.endsWith(u'/')) {
                folders.push_back(folder + entry);
                continue;
            }
            const QByteArray key = (folder + entry).toUtf8();
            if (const Variant value(dconf_client_read(client, key.constData())); value)
                keys.push_back(key);
        }
    }
    return keys;
}

// $GSETTINGS_SCHEMA_DIR first, then $XDG_DATA_HOME, then $XDG_DATA_DIRS: the order in which GIO looks.
QStringList schemaFolders() {
    QStringList folders;
    // These folders hold the compiled schemas directly; the data folders below need
    // glib-2.0/schemas appended.
    for (const QString& folder : qEnvironmentVariable("GSETTINGS_SCHEMA_DIR").split(u':', Qt::SkipEmptyParts))
        folders.append(folder);
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty variable counts as unset, here and for XDG_DATA_DIRS, as the XDG base directory
    // rules ask.
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + u"/.local/share"_s;
    folders.append(dataHome + u"/glib-2.0/schemas"_s);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts))
        folders.append(folder + u"/glib-2.0/schemas"_s);
    // The first occurrence stays, so a folder named twice keeps its higher priority and is loaded
    // once.
    folders.removeDuplicates();
    return folders;
}

QUrlQuery query(const QUrl& url) {
    return QUrlQuery(url.query());
}

} // namespace

// The schemas as they were at one moment. Nothing in it changes after the constructor, so calls
// use it without holding m_mutex, and refresh() makes a new one instead of altering it.
class GSettingsStore::Source final {
public:
    Source() {
        // Lowest priority first, so that each folder's schemas win over those of the folders after it.
        const QStringList folders = schemaFolders();
        for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
            const QString compiled = *it + u"/gschemas.compiled"_s;
            // exists() follows links, so it reports a dangling link as missing; the second test
            // sends such a link on to the check below. A folder that simply has no compiled file
            // is passed over without a log entry.
            if (!QFileInfo::exists(compiled) && !QFileInfo(compiled).isSymLink())
                continue;
            // The tool is asked only about a file that passed the look.
            auto refusal = InstalledFileCheck::refusal(compiled, maxCompiledSchemaSize);
            if (!refusal)
                refusal = CompiledSchemaCheck::refusal(*it);
            // A refused folder is left out and the remaining ones are still loaded.
            if (refusal) {
                Log::write(Log::general(), u"Refused the schemas "_s + compiled + u": "_s + *refusal);
                continue;
            }
            GError* rawError = nullptr;
            // Untrusted: GIO checks the file instead of trusting it, so a damaged one fails here.
            GSettingsSchemaSource* next = g_settings_schema_source_new_from_directory(
                QFile::encodeName(*it).constData(), m_source, FALSE, &rawError);
            // Wrapped after the call, since Owned copies the pointer at the moment it is made.
            const OwnedError error(rawError);
            if (!next) {
                Log::write(Log::general(), u"Refused the schemas "_s + compiled + u": "_s +
                                               text(error.get() ? error.get()->message : "unreadable"));
                continue;
            }
            // The new source holds its own reference to its parent, so this one can go. After a
            // failure above, the previous source is still in m_source and becomes the parent of
            // the next.
            if (m_source)
                g_settings_schema_source_unref(m_source);
            m_source = next;
        }
        if (!m_source)
            return;
        gchar** fixed = nullptr;
        gchar** relocatable = nullptr;
        // Fixed schemas have a path of their own and relocatable ones do not. Only the fixed ones
        // enter the index, since schemaForDesktopId() has to return a path, but both arrays must
        // be freed.
        g_settings_schema_source_list_schemas(m_source, TRUE, &fixed, &relocatable);
        const Strings ownedFixed(fixed);
        const Strings ownedRelocatable(relocatable);
        for (gchar** id = fixed; id && *id; ++id) {
            const QString name = text(*id);
            // Two ids that differ only in case: the first listed is kept, so the choice does not change.
            m_idsByFolded.insert(name.toCaseFolded(), name);
        }
    }
    ~Source() {
        if (m_source)
            g_settings_schema_source_unref(m_source);
    }
    Q_DISABLE_COPY_MOVE(Source)

    GSettingsSchema* lookup(const QString& id) const {
        return m_source ? g_settings_schema_source_lookup(m_source, id.toUtf8().constData(), FALSE) : nullptr;
    }
    // Expects an id that is already case-folded, as the index keys are: "org.Example.App" is found
    // under "org.example.app".
    std::optional<QString> idFolded(const QString& folded) const {
        const auto found = m_idsByFolded.constFind(folded);
        if (found == m_idsByFolded.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    GSettingsSchemaSource* m_source = nullptr;
    // From the case-folded id to the id as the schema spells it, which GIO needs for a lookup.
    QHash<QString, QString> m_idsByFolded;
};

const std::shared_ptr<GSettingsStore>& GSettingsStore::shared() {
    // The language makes this initialisation happen once, even when several threads arrive
    // together.
    static const std::shared_ptr<GSettingsStore> store = std::make_shared<GSettingsStore>();
    return store;
}

GSettingsStore::GSettingsStore() = default;
GSettingsStore::~GSettingsStore() = default;

void GSettingsStore::refresh() {
    // Built before the lock is taken, so other calls can go on with the previous Source while the
    // files are read. Under the lock only the pointer is exchanged.
    auto fresh = std::make_shared<Source>();
    const std::lock_guard lock(m_mutex);
    m_source = std::move(fresh);
}

std::shared_ptr<GSettingsStore::Source> GSettingsStore::source() const {
    const std::lock_guard lock(m_mutex);
    // Built with the lock held, so threads that meet at the first use wait for one Source instead
    // of each reading the files.
    if (!m_source)
        m_source = std::make_shared<Source>();
    return m_source;
}

std::optional<GSettingsStore::Schema> GSettingsStore::schemaForDesktopId(const QString& desktopId) const {
    // This pointer keeps the Source alive if refresh() replaces it meanwhile, so the id and the
    // schema come from the same reading.
    const auto current = source();
    const std::optional<QString> id = current->idFolded(desktopId.toCaseFolded());
    if (!id)
        return std::nullopt;
    const OwnedSchema schema(current->lookup(*id));
    if (!schema)
        return std::nullopt;
    // The string belongs to the schema, so text() copies it below before the schema is released.
    const gchar* path = g_settings_schema_get_path(schema.get());
    if (!path)
        return std::nullopt;
    return GSettingsStore::Schema{*id, text(path)};
}

GSettingsStore::Database::Database() : m_client(dconf_client_new()) {}

GSettingsStore::Database::~Database() {
    g_object_unref(m_client);
}

bool GSettingsStore::Database::holdsKeys(const QString& path) const {
    // A limit of 1 spares the remaining folders once a key has turned up.
    return !keysUnder(m_client, path, 1).empty();
}

// For the id "org.example.App" and the path "/org/example/app/" the result is
// dconf:/org/example/app/?schema=org.example.App.
QUrl GSettingsStore::url(const QString& schemaId, const QString& path) {
    QUrl url;
    url.setScheme(schemeName);
    url.setPath(path);
    QUrlQuery items;
    items.addQueryItem(schemaQueryItem, schemaId);
    url.setQuery(items);
    return url;
}

QString GSettingsStore::kindName() const {
    return u"gsettings"_s;
}

QString GSettingsStore::locationTitle() const {
    return u"GSettings"_s;
}

// The schema id is left out, so the result cannot replace the URL, which read() and write() need
// whole.
QString GSettingsStore::location(const QUrl& url) const {
    return schemeName + u':' + url.path();
}

std::expected<QByteArray, PreferencesStore::Error> GSettingsStore::read(const QUrl& url) const {
    const auto current = source();
    const QString id = query(url).queryItemValue(schemaQueryItem);
    const OwnedSchema schema(current->lookup(id));
    if (url.scheme() != schemeName || !schema)
        return std::unexpected(Error{u"No GSettings schema "_s + id + u" is installed"_s, ENOENT});
    const Database dconf;
    // If dconf holds no value for the schema's keys, the result is an empty dictionary and not an
    // error.
    return PropertyListWriter::write(snapshot(dconf.client(), schema.get(), url.path()),
                                     PropertyListFormat::xml);
}

std::expected<PlistValue::Dictionary, PreferencesStore::Error>
GSettingsStore::dictionary(const QByteArray& content, const QUrl& url) const {
    const auto current = source();
    const QString id = query(url).queryItemValue(schemaQueryItem);
    const OwnedSchema schema(current->lookup(id));
    if (url.scheme() != schemeName || !schema)
        return std::unexpected(Error{u"No GSettings schema "_s + id + u" is installed"_s, ENOENT});
    // The size is tested before the parser sees the content. Here it has an error code of its own,
    // EFBIG, while write() reports oversized content as EINVAL.
    if (content.size() > maxContentSize)
        return std::unexpected(Error{u"Not GSettings content: it is too big"_s, EFBIG});
    const auto parsed = PropertyListReader::read(content);
    if (!parsed || !parsed->isDictionary())
        return std::unexpected(Error{u"Not GSettings content: not a property-list dictionary"_s, EINVAL});
    // checked() fills this list, but nothing here applies it; only the normalised dictionary is
    // returned.
    WriteList writes;
    auto result = checked(parsed->dictionary(), schema.get(), url.path(), writes);
    if (!result)
        return std::unexpected(Error{u"Not GSettings content of "_s + id + u": "_s + result.error(), EINVAL});
    return std::move(*result);
}

std::expected<QByteArray, PreferencesStore::Error>
GSettingsStore::content(const PlistValue::Dictionary& dictionary, const QByteArray&) const {
    // As read() writes it; write() checks it against the schema.
    return PropertyListWriter::write(dictionary, PropertyListFormat::xml);
}

std::expected<void, PreferencesStore::Error> GSettingsStore::write(const QUrl& url,
                                                                   const QByteArray& content) const {
    const auto current = source();
    const QString id = query(url).queryItemValue(schemaQueryItem);
    const OwnedSchema schema(current->lookup(id));
    if (url.scheme() != schemeName || !schema)
        return std::unexpected(Error{u"No GSettings schema "_s + id + u" is installed"_s, ENOENT});
    // Oversized content becomes a failed read without reaching the parser, so the test below
    // covers it together with malformed content.
    const auto parsed = content.size() <= maxContentSize ? PropertyListReader::read(content)
                                                         : std::unexpected(PropertyListReadError{});
    if (!parsed || !parsed->isDictionary())
        return std::unexpected(Error{u"Not GSettings content: not a property-list dictionary"_s, EINVAL});
    WriteList writes;
    // The whole content is checked before the database is opened, so one bad value leaves the
    // stored keys as they were.
    if (auto result = checked(parsed->dictionary(), schema.get(), url.path(), writes); !result)
        return std::unexpected(Error{u"Not GSettings content of "_s + id + u": "_s + result.error(), EINVAL});

    // One change set: the keys under the path that the content does not hold are reset, one by one, so a
    // running application sees one change, never a mixture.
    const Database dconf;
    const Owned<DConfChangeset, unrefChangeset> changeset(dconf_changeset_new());
    // A null value stands for a reset. keysUnder() asks the database and not the schema, so keys
    // the schema does not know are reset as well.
    for (const QByteArray& key : keysUnder(dconf.client(), url.path()))
        dconf_changeset_set(changeset.get(), key.constData(), nullptr);
    // These must follow the resets, because a later entry for a key replaces the earlier one. With
    // "a" and "b" stored and only "a" in the content, both are first marked for reset, then "a"
    // receives its value and "b" stays reset.
    for (const Write& write : writes.writes)
        dconf_changeset_set(changeset.get(), write.key.constData(), write.value);
    GError* rawError = nullptr;
    // The synchronous call waits for dconf's answer, so a refusal can be returned to the caller as
    // EIO.
    const gboolean changed =
        dconf_client_change_sync(dconf.client(), changeset.get(), nullptr, nullptr, &rawError);
    const OwnedError error(rawError);
    if (!changed)
        return std::unexpected(Error{u"dconf refused the change of "_s + location(url) + u": "_s +
                                         text(error.get() ? error.get()->message : "unknown error"),
                                     EIO});
    return {};
}

std::optional<QDateTime> GSettingsStore::modificationDate(const QUrl&) const {
    // The database is one file for every path; its date says nothing about one application.
    return std::nullopt;
}

} // namespace quillory
