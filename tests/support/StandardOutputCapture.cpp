/*
 * Points the standard output descriptor at a temporary file and restores it on destruction. Each
 * switch and each read flushes stdio first, so buffered text ends up on the right side.
 */
#include "support/StandardOutputCapture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quillory::test {

StandardOutputCapture::StandardOutputCapture() {
    // mkstemp() replaces the X's in place, so m_path must be taken from the buffer afterwards.
    QByteArray path = QDir::tempPath().toUtf8() + "/quillory-stdout-XXXXXX";
    m_file = ::mkstemp(path.data());
    m_path = QString::fromUtf8(path);
    std::fflush(stdout);
    m_savedOutput = ::dup(STDOUT_FILENO);
    ::dup2(m_file, STDOUT_FILENO);
}

StandardOutputCapture::~StandardOutputCapture() {
    std::fflush(stdout);
    ::dup2(m_savedOutput, STDOUT_FILENO);
    ::close(m_savedOutput);
    ::close(m_file);
    QFile::remove(m_path);
}

QStringList StandardOutputCapture::lines() const {
    return QString::fromUtf8(bytes()).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray StandardOutputCapture::bytes() const {
    std::fflush(stdout);
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quillory::test
