/*
 * Reads KConfig text into a dictionary of groups and turns such a dictionary back into text,
 * either from scratch or as an edit of an existing file. parse() sets the rules for both
 * directions: write() and withValues() each parse their own result and refuse it unless it says
 * the groups they were given. withValues() also parses its input first, and its passes over the
 * lines rely on what parse() lets through. Nothing is kept between calls.
 */
#include "core/platform/KConfigText.h"

#include <QStringDecoder>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Groups as parse() gives them: a group without keys is no group.
PlistValue::Dictionary groupsWithKeys(const PlistValue::Dictionary& groups) {
    PlistValue::Dictionary result;
    for (const auto& [name, keys] : groups) {
        // An entry that is no dictionary stays in, so that a comparison with what parse() gives,
        // which is dictionaries only, fails instead of passing over it.
        if (!keys.isDictionary() || !keys.dictionary().empty())
            result.insert_or_assign(name, keys);
    }
    return result;
}

} // namespace

std::expected<PlistValue::Dictionary, QString> KConfigText::parse(QByteArrayView content) {
    if (content.contains('\0'))
        return std::unexpected(u"it holds a NUL byte"_s);
    // Stateless makes a character cut off at the very end an error too, instead of something held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(content);
    if (decoder.hasError())
        return std::unexpected(u"it is not UTF-8 text"_s);

    PlistValue::Dictionary groups;
    QString group = defaultGroup;
    qsizetype lineNumber = 0;
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        ++lineNumber;
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The shortest header is "[A]", three characters; "[]" is refused. Only the outer
            // brackets come off, and writing puts them back around the name.
            if (!line.endsWith(u']') || line.size() < 3)
                return std::unexpected(u"line "_s + QString::number(lineNumber) +
                                       u" is not a group header"_s);
            group = line.mid(1, line.size() - 2).toString();
            continue;
        }
        // Split at the first "=": "a=b=c" is the key "a" with the value "b=c". Index 0 is refused
        // like -1, because "=c" has no key.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            return std::unexpected(u"line "_s + QString::number(lineNumber) + u" is not key=value"_s);
        // A group comes into being with its first key, so a header with nothing under it leaves no
        // trace, and a header that appears twice goes on filling the same group.
        auto [entry, inserted] = groups.try_emplace(group, PlistValue::Dictionary());
        (void)inserted;
        PlistValue::Dictionary keys = entry->second.dictionary();
        // The last of two equal keys is the one KConfig reads.
        keys.insert_or_assign(line.left(equals).trimmed().toString(),
                              line.mid(equals + 1).trimmed().toString());
        entry->second = PlistValue(std::move(keys));
    }
    return groups;
}

std::expected<QByteArray, QString> KConfigText::write(const PlistValue::Dictionary& groups) {
    PlistValue::Dictionary written;
    QString text;
    // Adds one group to `text` and, if it has keys, to `written`, which is what the text is
    // compared with once it is parsed again.
    const auto writeGroup = [&](const QString& name, const PlistValue& keys) -> std::expected<void, QString> {
        if (!keys.isDictionary())
            return std::unexpected(u"the group "_s + name + u" is no group of keys"_s);
        if (keys.dictionary().empty())
            return {};
        // The default group gets no header: "a" in it and "b" in a group "G" come out as "a=1", a
        // blank line, "[G]" and "b=2".
        if (name != defaultGroup)
            text += (text.isEmpty() ? u"["_s : u"\n["_s) + name + u"]\n"_s;
        for (const auto& [key, value] : keys.dictionary()) {
            if (!value.isString())
                return std::unexpected(u"the value of "_s + name + u'/' + key + u" is no text"_s);
            text += key + u'=' + value.string() + u'\n';
        }
        written.emplace(name, keys);
        return {};
    };
    // This group has to come first: below any header its keys would be read as keys of that
    // header's group.
    if (const auto found = groups.find(defaultGroup); found != groups.end()) {
        if (auto done = writeGroup(found->first, found->second); !done)
            return std::unexpected(done.error());
    }
    for (const auto& [name, keys] : groups) {
        if (name == defaultGroup)
            continue;
        if (auto done = writeGroup(name, keys); !done)
            return std::unexpected(done.error());
    }
    QByteArray content = text.toUtf8();
    // What does not come back as it went (a line break, a key starting with "[" or "#", spaces around a
    // value) cannot be written.
    if (const auto back = parse(content); !back || PlistValue(*back) != PlistValue(written))
        return std::unexpected(u"a group, key or value that the file cannot hold"_s);
    return content;
}

std::expected<QByteArray, QString> KConfigText::withValues(QByteArrayView content,
                                                           const PlistValue::Dictionary& groups) {
    // The loops below do not check the lines again: they count on a closing bracket in each header
    // and on "=" in each key line.
    if (!parse(content))
        return std::unexpected(u"it is no KConfig file"_s);
    QStringList lines = QString::fromUtf8(content).split(u'\n');
    // A last line feed ends the last line; it starts none.
    const bool endsWithLineFeed = lines.size() > 1 && lines.last().isEmpty();
    if (endsWithLineFeed || (lines.size() == 1 && lines.first().isEmpty()))
        lines.removeLast();

    // Where each group and key is, the last of two equal keys being the one KConfig reads.
    struct Entry {
        QString group;
        QString key;
        // Counted in the untrimmed line, so that what stands before the value, indentation
        // included, can be kept.
        qsizetype equals = -1;
    };
    // One slot for each line, left empty for headers, comments and blank lines.
    std::vector<std::optional<Entry>> entries(std::size_t(lines.size()));
    std::map<std::pair<QString, QString>, qsizetype> lastLine;
    QString group = defaultGroup;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = lines[index].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = lines[index].indexOf(u'=');
        Entry entry{group, lines[index].left(equals).trimmed(), equals};
        lastLine[{entry.group, entry.key}] = index;
        entries[std::size_t(index)] = std::move(entry);
    }
    // The value `groups` has for a key, or null when the key is to go. A group that is no
    // dictionary gives null here too and is refused further down.
    const auto wanted = [&](const QString& groupName, const QString& key) -> const PlistValue* {
        const auto found = groups.find(groupName);
        if (found == groups.end() || !found->second.isDictionary())
            return nullptr;
        const auto value = found->second.dictionary().find(key);
        return value == found->second.dictionary().end() ? nullptr : &value->second;
    };

    // The places in groupEnd count these lines, not the old ones, since each line taken out moves
    // the rest up.
    QStringList written;
    // Where a group's new keys go: after its last key, or its last header.
    std::map<QString, qsizetype> groupEnd{{defaultGroup, 0}};
    group = defaultGroup;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const std::optional<Entry>& entry = entries[std::size_t(index)];
        if (!entry) {
            const QString line = lines[index].trimmed();
            written.append(lines[index]);
            if (line.startsWith(u'[')) {
                group = line.mid(1, line.size() - 2);
                // The header alone already sets a place, so a group left without keys takes its
                // new ones right below it. Where a header is repeated, the last one counts.
                groupEnd[group] = written.size();
            }
            continue;
        }
        const PlistValue* value = wanted(entry->group, entry->key);
        // Each line with this key goes, not just the last: an earlier equal key left behind would
        // come into force with its old value.
        if (!value)
            continue;
        if (!value->isString())
            return std::unexpected(u"the value of "_s + entry->group + u'/' + entry->key +
                                   u" is no string"_s);
        // Of equal keys only the last is rewritten, as the others have no effect. With 12 wanted,
        // "size = 10" becomes "size =12"; with 10 wanted the line stays as it is, spaces included.
        const bool last = lastLine[{entry->group, entry->key}] == index;
        if (last && lines[index].mid(entry->equals + 1).trimmed() != value->string())
            written.append(lines[index].left(entry->equals + 1) + value->string());
        else
            written.append(lines[index]);
        groupEnd[entry->group] = written.size();
    }

    // The keys the file did not have, inserted from the end so that the places found above stay right.
    std::vector<std::pair<qsizetype, QStringList>> insertions;
    QStringList newGroups;
    for (const auto& [groupName, keys] : groups) {
        if (!keys.isDictionary())
            return std::unexpected(u"the group "_s + groupName + u" is no dictionary"_s);
        QStringList added;
        for (const auto& [key, value] : keys.dictionary()) {
            if (lastLine.contains({groupName, key}))
                continue;
            if (!value.isString())
                return std::unexpected(u"the value of "_s + groupName + u'/' + key + u" is no string"_s);
            added.append(key + u'=' + value.string());
        }
        if (added.isEmpty())
            continue;
        if (const auto end = groupEnd.find(groupName); end != groupEnd.end()) {
            insertions.emplace_back(end->second, added);
        } else {
            // A blank line sets the header off from the lines kept above it or from the new group
            // before it.
            if (!written.isEmpty() || !newGroups.isEmpty())
                newGroups.append(QString());
            newGroups.append(u'[' + groupName + u']');
            newGroups.append(added);
        }
    }
    // With two lines to go in at 1 and another at 4, the one at 4 goes first. The other way round,
    // the place 4 would have moved to 6.
    std::ranges::stable_sort(insertions,
                             [](const auto& left, const auto& right) { return left.first > right.first; });
    for (const auto& [position, added] : insertions) {
        // Each line goes in at the same place and pushes down what is there, so the last is put in
        // first: "b=2", then "a=1" above it.
        for (qsizetype index = added.size() - 1; index >= 0; --index)
            written.insert(position, added[index]);
    }
    written.append(newGroups);

    // The last line gets a line feed even if the file had none. With no lines left the result is
    // empty, not a lone line feed.
    const QByteArray result = written.isEmpty() ? QByteArray() : (written.join(u'\n') + u'\n').toUtf8();
    // What cannot be said in a KConfig file (a line feed in a value, "=" in a key, spaces around a value)
    // reads back differently: refused rather than written wrong.
    if (const auto reread = parse(result); !reread || *reread != groupsWithKeys(groups))
        return std::unexpected(u"the values cannot be written as KConfig text"_s);
    return result;
}

} // namespace quillory
