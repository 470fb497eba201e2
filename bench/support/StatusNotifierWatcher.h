#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace quillory::bench {

// A status bar for a bare X server: the watcher side of the status-item protocol on a session bus, as a
// desktop's panel serves it, so that the program shows its status item instead of opening its window. It
// answers from a thread of its own, so the benchmark may block while the program registers.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)

public:
    explicit StatusNotifierWatcher(const QString& busAddress);
    ~StatusNotifierWatcher() override;

    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const;
    // CLOCK_MONOTONIC nanoseconds of the first item's registration; 0 while none registered.
    qint64 firstRegistration() const;

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    QThread m_thread;
    QDBusConnection m_connection;
    mutable QMutex m_mutex;
    QStringList m_items;
    qint64 m_firstRegistration = 0;
};

} // namespace quillory::bench
