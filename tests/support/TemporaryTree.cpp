/*
 * Builds test files, folders and links under one temporary root that is removed with the object.
 * Each creating method turns its relative name into an absolute path through path() and returns
 * that path. The plist writers only serialise and leave the disk work to writeFile().
 */
#include "support/TemporaryTree.h"

#include "plist/PropertyListWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillory::test {

TemporaryTree::TemporaryTree() {
    Q_ASSERT(m_directory.isValid());
}

// An empty name gives the root itself without a trailing slash; "a/b" gives root/a/b.
QString TemporaryTree::path(const QString& relative) const {
    return relative.isEmpty() ? root() : root() + u'/' + relative;
}

QString TemporaryTree::writeFile(const QString& relative, const QByteArray& contents) const {
    const QString absolute = path(relative);
    QDir().mkpath(QFileInfo(absolute).path());
    QFile file(absolute);
    // Truncate replaces an earlier file of the same name. A parent folder that could not be made
    // shows up here as a failed open, which ends the test program.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        qFatal("cannot write fixture %s", qPrintable(absolute));
    return absolute;
}

QString TemporaryTree::writeXmlPlist(const QString& relative,
                                     const PlistValue::Dictionary& dictionary) const {
    return writeFile(relative, PropertyListWriter::write(dictionary, PropertyListFormat::xml));
}

QString TemporaryTree::writeBinaryPlist(const QString& relative,
                                        const PlistValue::Dictionary& dictionary) const {
    return writeFile(relative, PropertyListWriter::write(dictionary, PropertyListFormat::binary));
}

QString TemporaryTree::makeDirectory(const QString& relative) const {
    const QString absolute = path(relative);
    QDir().mkpath(absolute);
    return absolute;
}

QString TemporaryTree::makeSymlink(const QString& relative, const QString& target) const {
    const QString absolute = path(relative);
    QDir().mkpath(QFileInfo(absolute).path());
    // The target is stored as given and need not exist, so dangling links can be built; an
    // existing entry at the link's own path makes this fail.
    if (!QFile::link(target, absolute))
        qFatal("cannot link %s", qPrintable(absolute));
    return absolute;
}

} // namespace quillory::test
