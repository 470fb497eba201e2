#include "platform/linux/AppStreamMetainfo.h"

#include "core/platform/Log.h"
#include "platform/linux/InstalledFileCheck.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <limits>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

qint64 releaseTime(const QXmlStreamAttributes& attributes) {
    bool ok = false;
    const qint64 timestamp = attributes.value(u"timestamp"_s).toLongLong(&ok);
    if (ok)
        return timestamp;
    const QDateTime date = QDateTime::fromString(attributes.value(u"date"_s).toString(), Qt::ISODate);
    return date.isValid() ? date.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

QString AppStreamMetainfo::newestReleaseVersion(QByteArrayView document) {
    QXmlStreamReader reader(document.toByteArray());
    QString newest;
    qint64 newestTime = std::numeric_limits<qint64>::min();
    bool found = false;
    QStringList path;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        path.append(reader.name().toString());
        // component/releases/release: the component's own releases, not those of a nested element.
        if (path.size() != 3 || path[0] != u"component"_s || path[1] != u"releases"_s ||
            path[2] != u"release"_s)
            continue;
        const QString version = reader.attributes().value(u"version"_s).toString();
        if (version.isEmpty())
            continue;
        const qint64 time = releaseTime(reader.attributes());
        if (!found || time > newestTime) {
            newest = version;
            newestTime = time;
            found = true;
        }
    }
    // A damaged document shows no version rather than the half of one.
    return reader.hasError() ? QString() : newest;
}

QString AppStreamMetainfo::newestReleaseVersion(const QString& desktopId, const QStringList& dataFolders) {
    for (const QString& folder : dataFolders) {
        for (const QString& name :
             {u"metainfo/"_s + desktopId + u".metainfo.xml"_s, u"metainfo/"_s + desktopId + u".appdata.xml"_s,
              u"metainfo/"_s + desktopId + u".desktop.metainfo.xml"_s,
              u"appdata/"_s + desktopId + u".appdata.xml"_s}) {
            const QString path = folder + u'/' + name;
            if (!QFileInfo::exists(path))
                continue;
            if (const auto refusal = InstalledFileCheck::refusal(path, maxFileSize)) {
                Log::write(Log::general(), u"Refused the metainfo "_s + path + u": "_s + *refusal);
                return {};
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            return newestReleaseVersion(file.read(maxFileSize));
        }
    }
    return {};
}

} // namespace quillory
