#pragma once

#include <QString>
#include <QUrl>

namespace quillory {

// The program's own bundle keys.
class ProgramBundle final {
public:
    static QString identifier();
    static QString name();
    static QString version();
    // "<version>-alpha", "0.0.0-alpha" without a version: how the program names its version.
    static QString versionTitle(const QString& version);
    // The two web pages, build settings with documented defaults.
    static QUrl issueReportUrl();
    static QUrl releasesUrl();
};

} // namespace quillory
