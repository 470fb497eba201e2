/*
 * Serves the status-item watcher on a given session bus and records which items register and when
 * the first one did. The object lives on its own thread, where bus calls arrive, while the
 * benchmark reads the results from another thread, so a mutex guards the list and the time.
 */
#include "StatusNotifierWatcher.h"

#include "ProcessSample.h"
#include "ProgramSandbox.h"

#include <QDBusError>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace quillory::bench {

StatusNotifierWatcher::StatusNotifierWatcher(const QString& busAddress)
    : m_connection(QDBusConnection::connectToBus(busAddress, u"status-notifier-watcher"_s)) {
    if (!m_connection.isConnected())
        ProgramSandbox::fail(u"the status bar could not reach the session bus: "_s +
                             m_connection.lastError().message());
    // The object is exported before the service name is claimed, so a client that sees the name
    // finds the object answering.
    if (!m_connection.registerObject(u"/StatusNotifierWatcher"_s, this,
                                     QDBusConnection::ExportScriptableContents |
                                         QDBusConnection::ExportAllProperties) ||
        !m_connection.registerService(u"org.kde.StatusNotifierWatcher"_s))
        ProgramSandbox::fail(u"the status bar could not register on the session bus"_s);
    m_thread.setObjectName(u"StatusNotifierWatcher"_s);
    moveToThread(&m_thread);
    m_thread.start();
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    m_connection.unregisterObject(u"/StatusNotifierWatcher"_s);
    QDBusConnection::disconnectFromBus(m_connection.name());
    // Back to the thread that deletes it, before its own thread ends.
    QThread* owner = QThread::currentThread();
    // A QObject can only be moved away by the thread it lives in, so the move runs there while
    // this thread waits. Destroying the watcher from its own thread would deadlock.
    QMetaObject::invokeMethod(
        this, [this, owner] { moveToThread(owner); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QStringList StatusNotifierWatcher::registeredStatusNotifierItems() const {
    const QMutexLocker lock(&m_mutex);
    return m_items;
}

qint64 StatusNotifierWatcher::firstRegistration() const {
    const QMutexLocker lock(&m_mutex);
    return m_firstRegistration;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    // Taken before the lock, so that waiting for it does not delay the recorded moment.
    const qint64 now = monotonicClockNanoseconds();
    {
        const QMutexLocker lock(&m_mutex);
        if (m_firstRegistration == 0)
            m_firstRegistration = now;
        m_items.append(service);
    }
    // Emitted after the lock is released, so a directly connected slot may read the list without
    // deadlocking.
    Q_EMIT StatusNotifierItemRegistered(service);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {
    Q_EMIT StatusNotifierHostRegistered();
}

} // namespace quillory::bench
