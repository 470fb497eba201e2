#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quillory::test {

// Sets an environment variable for one scope, or removes it for a null value.
class ScopedEnvironment final {
public:
    Q_DISABLE_COPY_MOVE(ScopedEnvironment)
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace quillory::test
