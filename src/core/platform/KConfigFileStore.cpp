/*
 * Gives the program a KConfig file as bytes and as a dictionary of groups, and puts it back.
 * LocalPreferencesFile reads and replaces the file, KConfigText does the parsing and printing, and
 * the phrases KConfigText fails with become errors with EINVAL here. No state is kept between
 * calls.
 */
#include "core/platform/KConfigFileStore.h"

#include "core/platform/KConfigText.h"
#include "core/platform/LocalPreferencesFile.h"

#include <QDir>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

QString KConfigFileStore::kindName() const {
    return u"kconfig"_s;
}

QString KConfigFileStore::locationTitle() const {
    return u"KConfig file"_s;
}

// The slash after the home folder is part of the match: with /home/u as home,
// /home/u/.config/kcalcrc is shortened, while /home/user2/kcalcrc stays whole.
QString KConfigFileStore::location(const QUrl& url) const {
    const QString path = url.toLocalFile();
    const QString home = QDir::homePath();
    // ~/.config/kcalcrc reads better than the whole path, and says the same.
    if (!home.isEmpty() && home != u"/"_s && path.startsWith(home + u'/'))
        return u"~"_s + path.mid(home.size());
    return path;
}

std::expected<QByteArray, PreferencesStore::Error> KConfigFileStore::read(const QUrl& url) const {
    return LocalPreferencesFile::read(url, maxFileSize);
}

std::expected<PlistValue::Dictionary, PreferencesStore::Error>
KConfigFileStore::dictionary(const QByteArray& content, const QUrl&) const {
    // Checked here as well as in read(), because write() passes in content that need not come from
    // there. Exactly 4,194,304 bytes still pass, one more is refused.
    if (content.size() > maxFileSize)
        return std::unexpected(Error{u"Not a KConfig file: it is too big"_s, EFBIG});
    auto parsed = KConfigText::parse(content);
    if (!parsed)
        return std::unexpected(Error{u"Not a KConfig file: "_s + parsed.error(), EINVAL});
    return std::move(*parsed);
}

std::expected<QByteArray, PreferencesStore::Error>
KConfigFileStore::content(const PlistValue::Dictionary& dictionary, const QByteArray& like) const {
    // Changed line by line where it can be, so that the file keeps its comments and order.
    auto written =
        KConfigText::parse(like) ? KConfigText::withValues(like, dictionary) : KConfigText::write(dictionary);
    if (!written)
        return std::unexpected(Error{u"Cannot be written as a KConfig file: "_s + written.error(), EINVAL});
    return std::move(*written);
}

std::expected<void, PreferencesStore::Error> KConfigFileStore::write(const QUrl& url,
                                                                     const QByteArray& content) const {
    // Parsed only to see that it can be: content that dictionary() refuses must not replace a file
    // that may be good.
    if (auto checked = dictionary(content, url); !checked)
        return std::unexpected(checked.error());
    return LocalPreferencesFile::write(url, content);
}

} // namespace quillory
