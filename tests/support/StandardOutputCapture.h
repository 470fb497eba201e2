#pragma once

#include <QByteArray>
#include <QString>

namespace quillory::test {

// Sends this process's standard output into a file while it lives, so tests can read the log lines.
class StandardOutputCapture final {
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    Q_DISABLE_COPY_MOVE(StandardOutputCapture)

    // Everything written so far, as lines.
    QStringList lines() const;
    // Everything written so far, byte for byte.
    QByteArray bytes() const;

private:
    int m_savedOutput = -1;
    int m_file = -1;
    QString m_path;
};

} // namespace quillory::test
