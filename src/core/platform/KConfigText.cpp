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

} // namespace quillory
