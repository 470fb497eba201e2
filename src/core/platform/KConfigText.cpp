#include "core/platform/KConfigText.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace quillory {

std::expected<PlistValue::Dictionary, QString> KConfigText::parse(QByteArrayView content) {
    if (content.contains('\0'))
        return std::unexpected(u"it holds a NUL byte"_s);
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
            if (!line.endsWith(u']') || line.size() < 3)
                return std::unexpected(u"line "_s + QString::number(lineNumber) +
                                       u" is not a group header"_s);
            group = line.mid(1, line.size() - 2).toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            return std::unexpected(u"line "_s + QString::number(lineNumber) + u" is not key=value"_s);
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
    const auto writeGroup = [&](const QString& name, const PlistValue& keys) -> std::expected<void, QString> {
        if (!keys.isDictionary())
            return std::unexpected(u"the group "_s + name + u" is no group of keys"_s);
        if (keys.dictionary().empty())
            return {};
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

} // namespace quillory
