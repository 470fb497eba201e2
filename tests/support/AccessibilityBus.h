#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace quillory::test {

// The accessibility bus and its registry (at-spi-bus-launcher) on a session bus of the test's own, so that
// the programs a test starts there are seen by its AT-SPI clients and by nothing of the user's desktop. It is
// turned on (org.a11y.Status IsEnabled) as a screen reader turns it on, so programs join it by themselves.
class AccessibilityBus final {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    Q_DISABLE_COPY_MOVE(AccessibilityBus)

    // `environment` names the session bus (DBUS_SESSION_BUS_ADDRESS) and the display. False, with the reason
    // in *error, when the launcher is missing or gives no address of the accessibility bus on that session
    // bus.
    bool start(const QProcessEnvironment& environment, QString* error);
    // The accessibility bus's address once started, else empty.
    const QString& address() const { return m_address; }
    void stop();

private:
    QProcess m_launcher;
    QString m_address;
};

} // namespace quillory::test
