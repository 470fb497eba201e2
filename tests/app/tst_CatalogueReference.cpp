// The catalogue against a fresh reference: a plain reading of the catalogue's rules, path by path, with
// stat, realpath and whole-file reads, on generated trees full of links (loops, diamonds, links out of the
// folders, dangling ones), unreadable, huge, damaged and hidden files. The two must print the same
// `quillory list --json`, byte for byte, and agree on every field of every record.
#include "app/cli/ListCommand.h"
#include "core/controllers/ApplicationController.h"
#include "core/platform/ApplicationBundleFinder.h"
#include "core/platform/ProgramBundle.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"
#include "support/FakeShellController.h"
#include "support/ManualDispatch.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

bool exists(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

QString realPath(const QString& path) {
    char resolved[PATH_MAX];
    return ::realpath(QFile::encodeName(path).constData(), resolved) ? QFile::decodeName(resolved) : path;
}

bool filtered(const QString& path) {
    const QString lower = path.toLower();
    for (const QString& word : ApplicationBundleFinder::filterWords)
        if (lower.contains(word))
            return true;
    return false;
}

std::optional<PlistValue::Dictionary> readDictionary(const QString& path, const QStringList& keys) {
    auto read = PropertyListReader::readDictionaryFile(path, keys);
    return read ? std::optional(std::move(*read)) : std::nullopt;
}

std::optional<QString> stringOf(const std::optional<PlistValue::Dictionary>& values, const QString& key) {
    return values ? PlistValue::stringEntry(*values, key) : std::nullopt;
}

// The reference: every rule of the catalogue written out the slow, obvious way.
class Reference {
public:
    Reference(QString library, QString gnustepDefaults)
        : m_library(std::move(library)), m_gnustepDefaults(std::move(gnustepDefaults)) {}

    QList<Application> load(const QStringList& folders) {
        QList<Application> result;
        QSet<QString> seen;
        for (const QString& folder : folders) {
            m_walked.clear();
            struct stat status {};
            if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
                continue;
            QStringList candidates;
            walk(folder, status, candidates);
            for (const QString& candidate : std::as_const(candidates)) {
                if (filtered(candidate + u"/Contents/Info.plist"_s))
                    continue;
                std::optional<Application> application = read(candidate);
                if (!application || seen.contains(application->propertyList().bundleIdentifier()))
                    continue;
                seen.insert(application->propertyList().bundleIdentifier());
                result.append(std::move(*application));
            }
        }
        return result;
    }

private:
    // Each real folder once, except that one walked only below filtered paths is walked again elsewhere.
    void walk(const QString& path, const struct stat& status, QStringList& candidates) {
        const bool isFiltered = filtered(path);
        const std::pair key{status.st_dev, status.st_ino};
        const auto known = m_walked.find(key);
        if (known != m_walked.end() && (isFiltered || !known->second))
            return;
        m_walked[key] = isFiltered;
        QList<QByteArray> names;
        for (const QString& name :
             QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (!name.startsWith(u'.'))
                names.append(QFile::encodeName(name));
        std::ranges::sort(names);
        const bool descends = path.contains(u"/Applications"_s);
        for (const QByteArray& encoded : std::as_const(names)) {
            const QString name = QFile::decodeName(encoded);
            const QString entry = (path.endsWith(u'/') ? path : path + u'/') + name;
            struct stat inner {};
            if (!descends || (name.endsWith(u".app"_s) && name.size() > 4))
                candidates.append(entry);
            else if (::stat(QFile::encodeName(entry).constData(), &inner) == 0)
                walk(entry, inner, candidates);
            else
                candidates.append(entry);
        }
    }

    std::optional<Application> read(const QString& candidate) const {
        QString bundle = candidate;
        while (bundle.size() > 1 && bundle.endsWith(u'/'))
            bundle.chop(1);
        std::optional<ApplicationPropertyList> info;
        if (exists(bundle + u"/Contents/Info.plist"_s)) {
            const QString path = bundle + u"/Contents/Info.plist"_s;
            const auto values =
                readDictionary(path, {u"CFBundleIdentifier"_s, u"CFBundleVersion"_s, u"CFBundleName"_s,
                                      u"SUDefaultsDomain"_s, u"CFBundleShortVersionString"_s});
            const std::optional<QString> identifier = stringOf(values, u"CFBundleIdentifier"_s);
            if (!identifier)
                return std::nullopt;
            info = ApplicationPropertyList(
                stringOf(values, u"CFBundleVersion"_s).value_or(*identifier), *identifier,
                stringOf(values, u"CFBundleName"_s).value_or(*identifier),
                stringOf(values, u"SUDefaultsDomain"_s), path,
                stringOf(values, u"CFBundleShortVersionString"_s).value_or(QString()));
        } else {
            const QString name = bundle.section(u'/', -1);
            if (!name.endsWith(u".app"_s) || name.size() <= 4)
                return std::nullopt;
            QString path;
            for (const QString& file : {u"/Resources/Info-gnustep.plist"_s, u"/Resources/Info.plist"_s})
                if (path.isEmpty() && exists(bundle + file))
                    path = bundle + file;
            if (path.isEmpty())
                return std::nullopt;
            const auto values =
                readDictionary(path, {u"CFBundleIdentifier"_s, u"CFBundleVersion"_s, u"CFBundleName"_s,
                                      u"CFBundleShortVersionString"_s, u"ApplicationName"_s,
                                      u"ApplicationRelease"_s, u"NSExecutable"_s, u"CFBundleExecutable"_s,
                                      u"CFBundleIconFile"_s, u"NSIcon"_s, u"ApplicationIcon"_s});
            if (!values)
                return std::nullopt;
            std::optional<QString> executable = stringOf(values, u"NSExecutable"_s);
            if (!executable || executable->isEmpty())
                executable = name.chopped(4);
            std::optional<QString> identifier = stringOf(values, u"CFBundleIdentifier"_s);
            if (!identifier && !executable->isEmpty())
                identifier = u"gnustep:"_s + *executable;
            if (!identifier)
                return std::nullopt;
            const auto either = [&](const QString& key, const QString& fallback) {
                const std::optional<QString> value = stringOf(values, key);
                return value ? value : stringOf(values, fallback);
            };
            info = ApplicationPropertyList(
                stringOf(values, u"CFBundleVersion"_s).value_or(*identifier), *identifier,
                either(u"CFBundleName"_s, u"ApplicationName"_s).value_or(*identifier), std::nullopt, path,
                either(u"CFBundleShortVersionString"_s, u"ApplicationRelease"_s).value_or(QString()),
                BundleLayout::gnustep, *executable);
        }
        std::optional<Preferences> preferences = preferencesOf(*info);
        if (!preferences)
            return std::nullopt;
        // No protection check here: out of reach only where opening is refused; damaged where it opens but
        // reads as no dictionary.
        const QString path = preferences->url().toLocalFile();
        bool needsAccess = false;
        bool damaged = false;
        if (exists(path)) {
            const int descriptor =
                ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            needsAccess = descriptor < 0 && (errno == EACCES || errno == EPERM);
            if (descriptor >= 0)
                ::close(descriptor);
            damaged = !needsAccess && !readDictionary(path, {});
        }
        return Application(QUrl::fromLocalFile(candidate), std::move(*info), std::move(*preferences),
                           needsAccess, damaged);
    }

    static std::optional<Preferences::KeyEquivalents> keyEquivalents(const PlistValue::Dictionary& values) {
        const auto entry = values.find(u"NSUserKeyEquivalents"_s);
        if (entry == values.end() || !entry->second.isDictionary())
            return std::nullopt;
        Preferences::KeyEquivalents result;
        for (const auto& [title, equivalent] : entry->second.dictionary()) {
            if (!equivalent.isString())
                return std::nullopt;
            result.insert(title, equivalent.string());
        }
        return result;
    }

    // The application's file over the global one, the application's keys winning.
    static PlistValue::Dictionary suite(const QString& own, const QString& global) {
        const QStringList keys{u"NSUserKeyEquivalents"_s};
        PlistValue::Dictionary result = readDictionary(own, keys).value_or(PlistValue::Dictionary());
        for (const auto& entry : readDictionary(global, keys).value_or(PlistValue::Dictionary()))
            result.insert(entry);
        return result;
    }

    static bool singleName(const QString& name) {
        return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') &&
               !name.contains(QChar());
    }

    std::optional<Preferences> preferencesOf(const ApplicationPropertyList& info) const {
        const QString& identifier = info.bundleIdentifier();
        if (!singleName(identifier))
            return std::nullopt;
        const QStringList ownDomains{u"NSGlobalDomain"_s, ProgramBundle::identifier()};
        if (info.isGnustep()) {
            const QString domain = info.preferencesDomain();
            if (m_gnustepDefaults.isEmpty() || !singleName(domain))
                return std::nullopt;
            const QString candidate = m_gnustepDefaults + u'/' + domain + u".plist"_s;
            if (!exists(candidate) || ownDomains.contains(domain))
                return std::nullopt;
            const QString path = realPath(candidate);
            return Preferences(
                QFileInfo(path).fileName(),
                keyEquivalents(suite(candidate, m_gnustepDefaults + u"/NSGlobalDomain.plist"_s)),
                PreferenceKind::library, QUrl::fromLocalFile(path));
        }
        std::optional<QString> domain = info.defaultsDomain();
        if (domain && !singleName(*domain))
            domain.reset();
        const QString container =
            m_library + u"/Containers/"_s + identifier + u"/Data/Library/Preferences/"_s;
        const QString library = m_library + u"/Preferences/"_s;
        QList<std::pair<QString, PreferenceKind>> candidates;
        if (domain)
            candidates.append({container + *domain + u".plist"_s, PreferenceKind::container});
        candidates.append({container + identifier + u".plist"_s, PreferenceKind::container});
        if (domain)
            candidates.append({library + *domain + u".plist"_s, PreferenceKind::library});
        candidates.append({library + identifier + u".plist"_s, PreferenceKind::library});
        for (const auto& [candidate, kind] : std::as_const(candidates)) {
            if (!exists(candidate))
                continue;
            const QString path = realPath(candidate);
            PlistValue::Dictionary contents;
            if (kind == PreferenceKind::container) {
                const auto read = readDictionary(path, {u"NSUserKeyEquivalents"_s});
                if (!read)
                    return std::nullopt;
                contents = *read;
            } else {
                if (ownDomains.contains(identifier))
                    return std::nullopt;
                contents = suite(library + identifier + u".plist"_s, library + u".GlobalPreferences.plist"_s);
            }
            return Preferences(QFileInfo(path).fileName(), keyEquivalents(contents), kind,
                               QUrl::fromLocalFile(path));
        }
        return std::nullopt;
    }

    QString m_library;
    QString m_gnustepDefaults;
    std::map<std::pair<dev_t, ino_t>, bool> m_walked;
};

// Beside the odd files of every tree, a shape that takes the walk off its common road: more folders holding
// bundles than it keeps open, or folders so deep that their paths reach the kernel's length limit.
enum class Shape { plain, crowded, deep, noContainersFolder, containersFile, containersDangling };

// A generated home: application folders with bundles of every kind and every odd file the rules speak of.
class GeneratedTree {
public:
    explicit GeneratedTree(quint32 seed, Shape shape = Shape::plain) : m_random(seed) {
        // The library is reached through a link in some trees, so every resolved path differs from its own.
        if (m_random.bounded(2) == 1) {
            m_tree.makeDirectory(u"elsewhere/Library"_s);
            m_tree.makeDirectory(u"home"_s);
            m_tree.makeSymlink(u"home/Library"_s, m_tree.path(u"elsewhere/Library"_s));
        }
        m_tree.makeDirectory(u"home/Library/Preferences"_s);
        m_tree.makeDirectory(u"home/GNUstep/Defaults"_s);
        m_tree.makeDirectory(u"outside/Applications"_s);
        for (const QString& folder : folders())
            QDir().mkpath(folder);
        if (m_random.bounded(3) > 0)
            writePlist(u"home/Library/Preferences/.GlobalPreferences.plist"_s, keyed(true));
        if (m_random.bounded(2) == 1)
            writePlist(u"home/GNUstep/Defaults/NSGlobalDomain.plist"_s, keyed(true));
        linkFolders();
        // Where no container is, the Containers folder is missing, a file, or a link to nowhere.
        if (shape == Shape::containersFile)
            m_tree.writeFile(u"home/Library/Containers"_s, "not a folder");
        if (shape == Shape::containersDangling)
            link(m_tree.path(u"home/Library/Containers"_s), m_tree.path(u"nowhere/containers"_s));
        m_containers = shape != Shape::noContainersFolder && shape != Shape::containersFile &&
                       shape != Shape::containersDangling;
        const int bundles = 150 + int(m_random.bounded(100));
        for (int index = 0; index < bundles; ++index)
            addBundle(index);
        if (shape == Shape::crowded)
            crowd();
        if (shape == Shape::deep)
            deepen();
    }
    ~GeneratedTree() {
        // Paths past the limit are beyond QDir's removal; rm walks relative to each folder.
        if (m_deep)
            QProcess::execute(u"rm"_s, {u"-rf"_s, m_tree.path(u"Applications/Deep"_s)});
    }
    Q_DISABLE_COPY_MOVE(GeneratedTree)

    QStringList folders() const {
        return {m_tree.path(u"home/Applications"_s), m_tree.path(u"Applications"_s), m_tree.path(u"home"_s),
                m_tree.path(u"System/Applications"_s), m_tree.path(u"GNUstep/Applications"_s)};
    }
    QString library() const { return m_tree.path(u"home/Library"_s); }
    QString gnustepDefaults() const { return m_tree.path(u"home/GNUstep/Defaults"_s); }

private:
    QString pick(const QStringList& choices) { return choices[int(m_random.bounded(int(choices.size())))]; }

    PlistValue::Dictionary keyed(bool withEquivalents) {
        PlistValue::Dictionary values{{u"Width"_s, PlistValue::fromInteger(m_random.bounded(2000))},
                                      {u"Title"_s, u"Window %1"_s.arg(m_random.bounded(100))}};
        if (withEquivalents) {
            PlistValue::Dictionary equivalents{{u"Copy %1"_s.arg(m_random.bounded(5)), u"@c"_s}};
            // One value of another type makes the whole entry absent.
            if (m_random.bounded(4) == 0)
                equivalents[u"Paste"_s] = PlistValue::fromInteger(1);
            values[u"NSUserKeyEquivalents"_s] = equivalents;
        }
        return values;
    }

    void writePlist(const QString& relative, const PlistValue::Dictionary& values) {
        const auto format = m_random.bounded(2) ? PropertyListFormat::binary : PropertyListFormat::xml;
        m_tree.writeFile(relative, PropertyListWriter::write(values, format));
    }

    // The link itself, also where its folder is reached through another link.
    static void link(const QString& path, const QString& target) {
        QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0,
                 qPrintable(path + u" "_s + QString::fromLocal8Bit(std::strerror(errno))));
    }

    // An odd file where a property list should be: damaged, a FIFO, a folder, huge and sparse, locked, a
    // link that dangles, a link out of the tree's folders, a link to itself.
    void writeOdd(const QString& relative, const PlistValue::Dictionary& values) {
        const QString path = m_tree.path(relative);
        QDir().mkpath(QFileInfo(path).path());
        switch (m_random.bounded(8)) {
        case 0:
            m_tree.writeFile(relative, "<?xml version=\"1.0\"?><plist><dict><key>CFBundle");
            break;
        case 1:
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
            break;
        case 2:
            m_tree.makeDirectory(relative);
            break;
        case 3: {
            QFile huge(m_tree.writeFile(relative, "<plist>"));
            QVERIFY(huge.resize(qint64{3} << 30));
            break;
        }
        case 4:
            writePlist(relative, values);
            QFile::setPermissions(path, QFileDevice::Permissions());
            break;
        case 5:
            link(path, m_tree.path(u"nowhere/at/all.plist"_s));
            break;
        case 6: {
            const QString target = u"outside/files/%1.plist"_s.arg(m_random.generate());
            writePlist(target, values);
            link(path, m_tree.path(target));
            break;
        }
        default:
            link(path, path);
        }
    }

    void linkFolders() {
        // Loops, a diamond, a link out of the folders, a dangling one, a filtered path to a shared folder.
        m_tree.makeSymlink(u"home/Applications/Loop"_s, m_tree.path(u"home/Applications"_s));
        m_tree.makeDirectory(u"Applications/Utilities"_s);
        m_tree.makeSymlink(u"Applications/Utilities/Up"_s, m_tree.path(u"Applications"_s));
        m_tree.makeDirectory(u"shared/Tools"_s);
        m_tree.makeSymlink(u"home/Applications/Left"_s, m_tree.path(u"shared"_s));
        m_tree.makeSymlink(u"home/Applications/Right"_s, m_tree.path(u"shared"_s));
        m_tree.makeSymlink(u"Applications/Setup Things"_s, m_tree.path(u"shared/Tools"_s));
        m_tree.makeSymlink(u"Applications/Tools"_s, m_tree.path(u"shared/Tools"_s));
        m_tree.makeSymlink(u"Applications/Outside"_s, m_tree.path(u"outside/Applications"_s));
        m_tree.makeSymlink(u"Applications/Gone"_s, m_tree.path(u"nowhere"_s));
        m_tree.makeDirectory(u"Applications/.Hidden Folder"_s);
        m_tree.writeFile(u"Applications/readme.txt"_s, "text");
        m_tree.writeFile(u"home/notes.txt"_s, "text");
    }

    // 300 folders with a bundle each, some of them behind a link: more than the walk keeps open at once.
    void crowd() {
        for (int index = 0; index < 300; ++index) {
            const QString folder = u"Applications/Crowd/Folder %1"_s.arg(index);
            const QString identifier = u"com.example.crowd%1"_s.arg(index);
            if (index % 7 == 0) {
                m_tree.makeDirectory(u"outside/crowd/%1"_s.arg(index));
                m_tree.makeSymlink(folder, m_tree.path(u"outside/crowd/%1"_s.arg(index)));
            }
            writeInfo(folder + u"/Crowd %1.app"_s.arg(index), identifier, m_random.bounded(6) == 0);
            writePreferences(identifier);
        }
    }

    // A chain of folders with names of 200 bytes, a bundle at each level, until the paths are longer than
    // the kernel takes: the bundles whose Info.plist path is too long are not listed, as their path cannot
    // be opened. Made relative to each folder, as no path reaches the deepest ones.
    void deepen() {
        m_deep = true;
        const QByteArray name(200, 'd');
        int folder = ::open(QFile::encodeName(m_tree.makeDirectory(u"Applications/Deep"_s)).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        for (int level = 0; level < 24; ++level) {
            const QByteArray bundle = "Deep " + QByteArray::number(level) + ".app";
            const QByteArray identifier = "com.example.deep" + QByteArray::number(level);
            const QByteArray info = PropertyListWriter::write(
                PlistValue::Dictionary{{u"CFBundleIdentifier"_s, QString::fromLatin1(identifier)}},
                PropertyListFormat::xml);
            QCOMPARE(::mkdirat(folder, bundle.constData(), 0755), 0);
            QCOMPARE(::mkdirat(folder, bundle + "/Contents", 0755), 0);
            const int file =
                ::openat(folder, bundle + "/Contents/Info.plist", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(file >= 0);
            QCOMPARE(::write(file, info.constData(), size_t(info.size())), ssize_t(info.size()));
            ::close(file);
            writePreferences(QString::fromLatin1(identifier));
            QCOMPARE(::mkdirat(folder, name.constData(), 0755), 0);
            const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = inner;
            QVERIFY(folder >= 0);
        }
        ::close(folder);
    }

    void addBundle(int index) {
        // Few identifiers, so that duplicates are common.
        const QString identifier =
            pick({u"com.example.app%1"_s.arg(m_random.bounded(40)), u"com.example.app%1"_s.arg(index),
                  u".hidden%1"_s.arg(index % 3), u"NSGlobalDomain"_s, ProgramBundle::identifier(), u"a/b"_s});
        const QString folder =
            pick({u"home/Applications"_s, u"home/Applications/Sub/Deeper"_s, u"Applications"_s,
                  u"Applications/Utilities"_s, u"shared"_s, u"shared/Tools"_s, u"outside/Applications"_s,
                  u"home"_s, u"System/Applications"_s, u"GNUstep/Applications"_s});
        const QString name =
            (m_random.bounded(3)
                 ? u"App %1.app"_s
                 : pick({u".Hidden %1.app"_s, u"Sync Agent %1.app"_s, u"Odd %1.App"_s, u"App %1"_s}))
                .arg(index);
        const QString bundle = folder + u'/' + name;
        if (m_random.bounded(10) == 0) {
            // A link to a bundle elsewhere, or one that dangles.
            const QString target = u"outside/bundles/Linked %1.app"_s.arg(index);
            m_tree.makeSymlink(bundle, m_tree.path(m_random.bounded(3) ? target : u"nowhere"_s));
            writeInfo(target, identifier, false);
        } else {
            writeInfo(bundle, identifier, m_random.bounded(5) == 0);
        }
        writePreferences(identifier);
    }

    void writeInfo(const QString& bundle, const QString& identifier, bool gnustep) {
        if (gnustep) {
            const QString executable = u"Tool%1"_s.arg(m_random.bounded(30));
            QByteArray text = "{ NSExecutable = \"" + executable.toUtf8() + "\"; ApplicationName = Tool; ";
            if (m_random.bounded(2))
                text += "CFBundleIdentifier = \"" + identifier.toUtf8() + "\"; ";
            const QString info =
                bundle + pick({u"/Resources/Info-gnustep.plist"_s, u"/Resources/Info.plist"_s});
            if (m_random.bounded(8) == 0)
                writeOdd(info, {});
            else
                m_tree.writeFile(info, text + "}");
            if (m_random.bounded(4) > 0) {
                const QString defaults = u"home/GNUstep/Defaults/"_s + executable + u".plist"_s;
                if (!QFileInfo::exists(m_tree.path(defaults)) &&
                    !QFileInfo(m_tree.path(defaults)).isSymLink()) {
                    if (m_random.bounded(6) == 0)
                        writeOdd(defaults, keyed(true));
                    else
                        writePlist(defaults, keyed(m_random.bounded(2)));
                }
            }
            return;
        }
        PlistValue::Dictionary info{{u"CFBundleIdentifier"_s, identifier}};
        if (m_random.bounded(12) == 0)
            info.erase(u"CFBundleIdentifier"_s);
        if (m_random.bounded(2))
            info[u"CFBundleName"_s] = u"Name %1"_s.arg(m_random.bounded(100));
        if (m_random.bounded(2))
            info[u"CFBundleShortVersionString"_s] = u"1.%1"_s.arg(m_random.bounded(10));
        if (m_random.bounded(2))
            info[u"CFBundleVersion"_s] = QString::number(m_random.bounded(500));
        if (m_random.bounded(4) == 0)
            info[u"SUDefaultsDomain"_s] = pick({identifier + u".shared"_s, u"../up"_s, u"shared.domain"_s});
        const QString path = bundle + u"/Contents/Info.plist"_s;
        if (m_random.bounded(10) == 0)
            writeOdd(path, info);
        else
            writePlist(path, info);
    }

    void writePreferences(const QString& identifier) {
        if (!FileSystem::isSinglePathComponent(identifier) || m_random.bounded(10) == 0)
            return;
        const QString domain = m_random.bounded(3) ? identifier : identifier + u".shared"_s;
        const bool inContainer = m_random.bounded(3) == 0 && m_containers;
        const QString container = u"home/Library/Containers/"_s + identifier;
        if (inContainer && !QFileInfo(m_tree.path(container)).isSymLink() &&
            !QFileInfo::exists(m_tree.path(container))) {
            // A container whose path holds a link, or a file where its folder should be.
            switch (m_random.bounded(6)) {
            case 0:
                // Made whole beforehand: QDir::mkpath does not create folders through a link.
                m_tree.makeDirectory(u"outside/containers/"_s + identifier + u"/Data/Library/Preferences"_s);
                m_tree.makeSymlink(container + u"/Data"_s,
                                   m_tree.path(u"outside/containers/"_s + identifier + u"/Data"_s));
                break;
            case 1:
                m_tree.makeDirectory(u"outside/containers/"_s + identifier + u"/Data/Library/Preferences"_s);
                m_tree.makeSymlink(container, m_tree.path(u"outside/containers/"_s + identifier));
                break;
            case 2:
                m_tree.writeFile(container, "not a folder");
                return;
            default:
                break;
            }
        }
        if (inContainer && QFileInfo(m_tree.path(container)).isFile())
            return;
        const QString relative = inContainer
                                     ? container + u"/Data/Library/Preferences/"_s + domain + u".plist"_s
                                     : u"home/Library/Preferences/"_s + domain + u".plist"_s;
        const QString path = m_tree.path(relative);
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return;
        if (m_random.bounded(6) == 0)
            writeOdd(relative, keyed(true));
        else
            writePlist(relative, keyed(m_random.bounded(2)));
    }

    TemporaryTree m_tree;
    QRandomGenerator m_random;
    bool m_deep = false;
    bool m_containers = true;
};

QString json(const QList<Application>& applications) {
    QString text;
    QTextStream out(&text);
    ListCommand::printJson(
        applications, [](const Application&) { return false; }, out);
    out.flush();
    return text;
}

class Collector final : public ApplicationControllerDelegate {
public:
    void didLoadApplications(const QList<Application>& applications) override { m_loaded = applications; }
    QList<Application> m_loaded;
};

// The catalogue loaded against a reference made from nothing, on the tree as it is now.
// A helper's failure ends the test.
#define CHECKED(call)                                                                                        \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

// The trees are made to list many, of every kind; a few of them may go between loads.
void compareWithReference(const GeneratedTree& tree, const QList<Application>& loaded,
                          qsizetype atLeast = 15) {
    const QList<Application> expected =
        Reference(tree.library(), tree.gnustepDefaults()).load(tree.folders());
    QCOMPARE(json(loaded), json(expected));
    QVERIFY2(expected.size() >= atLeast, qPrintable(QString::number(expected.size())));
    QCOMPARE(loaded.size(), expected.size());
    for (qsizetype index = 0; index < loaded.size(); ++index) {
        QCOMPARE(loaded[index].preferencesDamaged(), expected[index].preferencesDamaged());
        QVERIFY(loaded[index] == expected[index]);
    }
}

struct stat statusOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return status;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes over the file in place (the same inode), then dates it back to its modification time: only the
// change time tells.
void rewriteInPlace(const QString& path, const QByteArray& bytes) {
    const struct stat before = statusOf(path);
    QCOMPARE(qint64(bytes.size()), qint64(before.st_size));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A file written beside and renamed over `path`: another inode under the same name.
void replaceByRename(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + u".new"_s;
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

void relink(const QString& path, const QString& target) {
    QFile::remove(path);
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// Above a tick of the kernel's clock, the most by which a file's change time trails the moment of the
// change; where files are dated to the nanosecond, as here, that is all a verdict needs to wait.
constexpr qint64 settledNanoseconds = 20'000'000;

// Returns once every change made so far is older than settledNanoseconds.
void settle() {
    const auto until = std::chrono::system_clock::now() + std::chrono::nanoseconds(settledNanoseconds);
    while (std::chrono::system_clock::now() <= until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// An application whose file of `which` is a plain, readable file that reads, and not yet changed.
enum class Which { info, preferences };
std::optional<QString> pickFile(const QList<Application>& loaded, Which which, QSet<QString>& used) {
    for (const Application& application : loaded) {
        const QString& identifier = application.propertyList().bundleIdentifier();
        if (used.contains(identifier) || application.propertyList().isGnustep() ||
            application.preferencesDamaged() || application.needsFullDiskAccess())
            continue;
        const PreferenceKind kind = application.preferences().kind();
        if (kind != PreferenceKind::library && kind != PreferenceKind::container)
            continue;
        const QString path = which == Which::info ? realPath(application.propertyList().path())
                                                  : application.preferences().url().toLocalFile();
        const QFileInfo file(path);
        if (!file.isFile() || file.isSymLink() || !file.isReadable() || !readDictionary(path, {}))
            continue;
        // The identifier is to be changed in its Info.plist's bytes.
        if (which == Which::info && !contentsOf(path).contains(identifier.toUtf8()))
            continue;
        used.insert(identifier);
        return path;
    }
    return std::nullopt;
}

} // namespace

class tst_CatalogueReference : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameCatalogueAsTheReference_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<Shape>("shape");
        for (quint32 seed = 1; seed <= 12; ++seed)
            QTest::addRow("tree %u", seed) << seed << Shape::plain;
        QTest::addRow("tree 13, more folders than are kept open") << 13u << Shape::crowded;
        QTest::addRow("tree 14, paths past the length limit") << 14u << Shape::deep;
        QTest::addRow("tree 15, no Containers folder") << 15u << Shape::noContainersFolder;
        QTest::addRow("tree 16, a file for the Containers folder") << 16u << Shape::containersFile;
        QTest::addRow("tree 17, Containers a link to nowhere") << 17u << Shape::containersDangling;
    }
    void sameCatalogueAsTheReference() {
        QFETCH(quint32, seed);
        QFETCH(Shape, shape);
        const GeneratedTree tree(seed, shape);
        PreferencesController preferences(tree.library(), tree.gnustepDefaults());
        InfoPropertyListController info;
        FakeShellController shell;
        shell.m_findsCommands = false;
        ManualDispatch dispatch;
        ApplicationController controller(preferences, shell, info, dispatch, nullptr);
        QList<Application> loaded;
        struct Collector final : ApplicationControllerDelegate {
            QList<Application>* target = nullptr;
            void didLoadApplications(const QList<Application>& applications) override {
                *target = applications;
            }
        } collector;
        collector.target = &loaded;
        controller.setDelegate(&collector);
        QList<QUrl> urls;
        for (const QString& folder : tree.folders())
            urls.append(QUrl::fromLocalFile(folder));
        controller.load(urls);
        compareWithReference(tree, loaded);
    }

    // A file changed less than two seconds before a load could change again within the same tick of a
    // coarse file system clock: it keeps no verdict and is read at every load until it settles.
    void freshFilesAreReadAgain() {
        TemporaryTree tree;
        tree.writeXmlPlist(u"Applications/Fresh.app/Contents/Info.plist"_s,
                           {{u"CFBundleIdentifier"_s, u"com.example.fresh"_s}});
        tree.writeXmlPlist(u"Library/Preferences/com.example.fresh.plist"_s, {{u"Width"_s, u"800"_s}});
        PreferencesController preferences(tree.path(u"Library"_s));
        InfoPropertyListController info;
        FakeShellController shell;
        shell.m_findsCommands = false;
        ManualDispatch dispatch;
        ApplicationController controller(preferences, shell, info, dispatch, nullptr);
        Collector collector;
        controller.setDelegate(&collector);
        const QList<QUrl> urls{QUrl::fromLocalFile(tree.path(u"Applications"_s))};
        for (int load = 0; load < 2; ++load) {
            controller.load(urls);
            QCOMPARE(collector.m_loaded.size(), 1);
            QCOMPARE(controller.verdicts().reused(), std::size_t(0));
            QCOMPARE(controller.verdicts().size(), std::size_t(0));
        }
        controller.verdicts().setSettled(settledNanoseconds);
        settle();
        controller.load(urls);
        QCOMPARE(controller.verdicts().stored(), std::size_t(2));
        QCOMPARE(controller.verdicts().size(), std::size_t(2));
        controller.load(urls);
        QCOMPARE(controller.verdicts().reused(), std::size_t(2));
        QCOMPARE(controller.verdicts().stored(), std::size_t(0));
        QCOMPARE(collector.m_loaded.size(), 1);
        // Emptied, the next load reads both files again.
        controller.verdicts().clear();
        controller.load(urls);
        QCOMPARE(controller.verdicts().reused(), std::size_t(0));
        QCOMPARE(controller.verdicts().size(), std::size_t(2));
    }

    // One controller loads again and again, as the program and the agent do, with the files' verdicts of the
    // last load at hand: each load is the catalogue a fresh reference reads, whatever changed in between.
    void sameCatalogueOnEveryReload_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 12; ++seed)
            QTest::addRow("tree %u", seed) << seed;
    }
    void sameCatalogueOnEveryReload() {
        QFETCH(quint32, seed);
        GeneratedTree tree(seed);
        PreferencesController preferences(tree.library(), tree.gnustepDefaults());
        InfoPropertyListController info;
        FakeShellController shell;
        shell.m_findsCommands = false;
        ManualDispatch dispatch;
        ApplicationController controller(preferences, shell, info, dispatch, nullptr);
        Collector collector;
        controller.setDelegate(&collector);
        QList<QUrl> urls;
        for (const QString& folder : tree.folders())
            urls.append(QUrl::fromLocalFile(folder));

        // The tree is a moment old: the files changed last keep no verdict yet.
        controller.verdicts().setSettled(settledNanoseconds);
        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded));
        // Once the tree has settled, the next load keeps what the first could not.
        settle();
        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded));
        QVERIFY(controller.verdicts().size() > 0);

        // Unchanged: every file that reads takes its verdict, and the catalogue is the same.
        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded));
        QVERIFY(controller.verdicts().reused() > 0);
        QCOMPARE(controller.verdicts().stored(), std::size_t(0));

        const QList<Application> before = collector.m_loaded;
        QSet<QString> used;
        // An Info.plist and a preferences file written over in place, of the same size, dated back.
        const std::optional<QString> rewrittenInfo = pickFile(before, Which::info, used);
        QVERIFY(rewrittenInfo);
        for (const Application& application : before)
            if (realPath(application.propertyList().path()) == *rewrittenInfo) {
                QByteArray bytes = contentsOf(*rewrittenInfo);
                const QByteArray identifier = application.propertyList().bundleIdentifier().toUtf8();
                const qsizetype at = bytes.indexOf(identifier) + identifier.size() - 1;
                bytes[at] = bytes[at] == 'q' ? 'r' : 'q';
                CHECKED(rewriteInPlace(*rewrittenInfo, bytes));
            }
        const std::optional<QString> rewrittenPreferences = pickFile(before, Which::preferences, used);
        QVERIFY(rewrittenPreferences);
        QByteArray damagedBytes = contentsOf(*rewrittenPreferences);
        damagedBytes[0] = 'X';
        CHECKED(rewriteInPlace(*rewrittenPreferences, damagedBytes));
        // An Info.plist and a preferences file replaced by rename.
        const std::optional<QString> renamedInfo = pickFile(before, Which::info, used);
        QVERIFY(renamedInfo);
        for (const Application& application : before)
            if (realPath(application.propertyList().path()) == *renamedInfo)
                CHECKED(replaceByRename(
                    *renamedInfo, PropertyListWriter::write(
                                      PlistValue::Dictionary{{u"CFBundleIdentifier"_s,
                                                              application.propertyList().bundleIdentifier()},
                                                             {u"CFBundleName"_s, u"Renamed over"_s}},
                                      PropertyListFormat::binary)));
        const std::optional<QString> renamedPreferences = pickFile(before, Which::preferences, used);
        QVERIFY(renamedPreferences);
        CHECKED(replaceByRename(*renamedPreferences,
                                PropertyListWriter::write(
                                    PlistValue::Dictionary{{u"NSUserKeyEquivalents"_s,
                                                            PlistValue::Dictionary{{u"Renamed"_s, u"@r"_s}}}},
                                    PropertyListFormat::xml)));
        // A preferences file made damaged, cut off.
        const std::optional<QString> cutPreferences = pickFile(before, Which::preferences, used);
        QVERIFY(cutPreferences);
        CHECKED(replaceByRename(*cutPreferences, contentsOf(*cutPreferences).first(20)));
        // A preferences file and an Info.plist removed.
        const std::optional<QString> removedPreferences = pickFile(before, Which::preferences, used);
        QVERIFY(removedPreferences);
        QVERIFY(QFile::remove(*removedPreferences));
        const std::optional<QString> removedInfo = pickFile(before, Which::info, used);
        QVERIFY(removedInfo);
        QVERIFY(QFile::remove(*removedInfo));
        // A preferences file that becomes a link to a copy of itself elsewhere.
        const std::optional<QString> linked = pickFile(before, Which::preferences, used);
        QVERIFY(linked);
        QDir().mkpath(tree.library() + u"/../../moved"_s);
        const QString original = tree.library() + u"/../../moved/original.plist"_s;
        const QString other = tree.library() + u"/../../moved/other.plist"_s;
        QVERIFY(QFile::copy(*linked, original));
        CHECKED(relink(*linked, original));
        QFile otherFile(other);
        QVERIFY(otherFile.open(QIODevice::WriteOnly));
        otherFile.write("<?xml version=\"1.0\"?><plist><dict><key>Cut");
        otherFile.close();

        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded, 10));
        // The unchanged files took their verdicts, the changed ones were read again.
        QVERIFY(controller.verdicts().reused() > 0);
        QVERIFY(json(collector.m_loaded) != json(before));

        // The link redirected to a damaged file.
        CHECKED(relink(*linked, other));
        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded, 10));
        settle();
        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded, 10));

        // Unchanged again: the same catalogue, every verdict taken from the last load.
        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded, 10));
        QCOMPARE(controller.verdicts().stored(), std::size_t(0));
        // Nothing is left of the files gone or changed: a load from nothing keeps as many verdicts.
        const std::size_t kept = controller.verdicts().size();
        controller.verdicts().clear();
        controller.load(urls);
        CHECKED(compareWithReference(tree, collector.m_loaded, 10));
        QCOMPARE(controller.verdicts().size(), kept);
    }
};

QTEST_GUILESS_MAIN(tst_CatalogueReference)
#include "tst_CatalogueReference.moc"
