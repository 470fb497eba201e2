/*
 * Supplies the program's fixed names, its version and its web links; the version and links come
 * from build macros, which must expand to string literals.
 */
#include "core/platform/ProgramBundle.h"

using namespace Qt::StringLiterals;

namespace quillory {

// The settings file's name is built from this value, so changing it leaves settings saved under
// the old name unread.
QString ProgramBundle::identifier() {
    return u"com.quillory.Quillory"_s;
}

QString ProgramBundle::name() {
    return u"Quillory"_s;
}

QString ProgramBundle::version() {
    return QStringLiteral(QUILLORY_VERSION);
}

QString ProgramBundle::versionTitle(const QString& version) {
    return (version.isEmpty() ? u"0.0.0"_s : version) + u"-alpha"_s;
}

QUrl ProgramBundle::issueReportUrl() {
    return QUrl(QStringLiteral(QUILLORY_NEW_ISSUE_URL));
}

QUrl ProgramBundle::releasesUrl() {
    return QUrl(QStringLiteral(QUILLORY_RELEASES_URL));
}

} // namespace quillory
