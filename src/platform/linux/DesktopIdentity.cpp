/*
 * Builds the names by chaining static calls down to ProgramBundle::identifier(), with nothing
 * stored: launcherUri() extends desktopFileName(), which extends applicationId().
 */
#include "platform/linux/DesktopIdentity.h"

#include "core/platform/ProgramBundle.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString DesktopIdentity::applicationId() {
    return ProgramBundle::identifier();
}

QString DesktopIdentity::desktopFileName() {
    return applicationId() + u".desktop"_s;
}

QString DesktopIdentity::launcherUri() {
    return u"application://"_s + desktopFileName();
}

QString DesktopIdentity::iconName() {
    return applicationId();
}

QString DesktopIdentity::busName() {
    return applicationId();
}

QString DesktopIdentity::objectPath() {
    // replace() edits in place, hence the QString copy; D-Bus object paths separate their elements
    // with slashes.
    return u'/' + QString(applicationId()).replace(u'.', u'/');
}

} // namespace quillory
