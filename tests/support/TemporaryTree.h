#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quillory::test {

// A throw-away folder in which tests build fixtures from short literals.
class TemporaryTree final {
public:
    TemporaryTree();
    Q_DISABLE_COPY_MOVE(TemporaryTree)

    QString root() const { return m_directory.path(); }
    QString path(const QString& relative) const;

    // Parents are created as needed; returns the absolute path.
    QString writeFile(const QString& relative, const QByteArray& contents) const;
    QString writeXmlPlist(const QString& relative, const PlistValue::Dictionary& dictionary) const;
    QString writeBinaryPlist(const QString& relative, const PlistValue::Dictionary& dictionary) const;
    QString makeDirectory(const QString& relative) const;
    QString makeSymlink(const QString& relative, const QString& target) const;

private:
    QTemporaryDir m_directory;
};

} // namespace quillory::test
