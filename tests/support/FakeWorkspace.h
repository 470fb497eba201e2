#pragma once

#include "core/platform/Workspace.h"
#include "support/ImageFixture.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>

namespace quillory::test {

// Every file has the same plain icon; the computer icon is another colour, so tests can tell them apart.
// Running and frontmost applications are what the test says; terminate and launch requests are recorded,
// and an application quits on request unless the test made it ignore requests.
class FakeWorkspace final : public Workspace {
public:
    QImage iconForFile(const QString&) const override { return ImageFixture::filled(Qt::blue); }
    QImage genericComputerIcon() const override { return ImageFixture::filled(Qt::gray); }

    QList<RunningApplication> runningApplications() const override {
        const std::lock_guard lock(m_mutex);
        return m_running;
    }
    bool seesFrontmostApplication() const override { return m_seesFrontmost; }
    std::optional<RunningApplication> frontmostApplication() const override {
        const std::lock_guard lock(m_mutex);
        return m_frontmost;
    }
    std::unique_ptr<ObservationToken> observeFrontmostApplication(std::function<void()> observer) override {
        const int id = m_nextObserver++;
        m_observers.emplace(id, observer);
        observer();
        return std::make_unique<Token>(*this, id);
    }
    bool terminate(const RunningApplication& application) override {
        notify(QStringLiteral("terminate ") + application.bundleIdentifier);
        const std::lock_guard lock(m_mutex);
        m_terminated.append(application.bundleIdentifier);
        if (!m_ignoresTerminate.contains(application.bundleIdentifier))
            m_running.removeAll(application);
        return true;
    }
    LaunchResult launchApplication(const QString& bundleIdentifier) override {
        notify(QStringLiteral("launch ") + bundleIdentifier);
        const std::lock_guard lock(m_mutex);
        m_launched.append(bundleIdentifier);
        if (m_failsLaunch.contains(bundleIdentifier))
            return std::unexpected(LaunchError{QStringLiteral("no such application")});
        m_running.append(
            RunningApplication{bundleIdentifier,
                               QStringLiteral("/Applications/") + bundleIdentifier + QStringLiteral(".app"),
                               {m_nextProcess++}});
        return {};
    }

    // A running application with a made-up bundle path and process.
    static RunningApplication application(const QString& bundleIdentifier) {
        return {bundleIdentifier,
                QStringLiteral("/Applications/") + bundleIdentifier + QStringLiteral(".app"),
                {4242}};
    }
    void setRunning(const QStringList& bundleIdentifiers) {
        const std::lock_guard lock(m_mutex);
        m_running.clear();
        for (const QString& identifier : bundleIdentifiers)
            m_running.append(application(identifier));
    }
    void setIgnoresTerminate(const QString& bundleIdentifier) {
        const std::lock_guard lock(m_mutex);
        m_ignoresTerminate.insert(bundleIdentifier);
    }
    // Launch requests for it are recorded and fail with "no such application".
    void setFailsLaunch(const QString& bundleIdentifier) {
        const std::lock_guard lock(m_mutex);
        m_failsLaunch.insert(bundleIdentifier);
    }
    // Changes the frontmost application and tells the observers, as the desktop would. Main thread.
    void bringToFront(const std::optional<QString>& bundleIdentifier) {
        {
            const std::lock_guard lock(m_mutex);
            m_frontmost = bundleIdentifier ? std::optional(application(*bundleIdentifier)) : std::nullopt;
        }
        const auto observers = m_observers;
        for (const auto& [id, observer] : observers)
            observer();
    }
    // A desktop that does not say which application is in front, as a Wayland session.
    void setSeesFrontmostApplication(bool sees) { m_seesFrontmost = sees; }
    // Called with "terminate <identifier>" or "launch <identifier>" as each request arrives, before it is
    // carried out, on the caller's thread.
    void setHook(std::function<void(const QString& request)> hook) {
        const std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    QStringList terminated() const {
        const std::lock_guard lock(m_mutex);
        return m_terminated;
    }
    QStringList launched() const {
        const std::lock_guard lock(m_mutex);
        return m_launched;
    }
    std::size_t observerCount() const { return m_observers.size(); }

private:
    void notify(const QString& request) {
        std::function<void(const QString&)> hook;
        {
            const std::lock_guard lock(m_mutex);
            hook = m_hook;
        }
        if (hook)
            hook(request);
    }

    class Token final : public ObservationToken {
    public:
        Token(FakeWorkspace& workspace, int id) : m_workspace(workspace), m_id(id) {}
        ~Token() override { m_workspace.m_observers.erase(m_id); }
        Q_DISABLE_COPY_MOVE(Token)

    private:
        FakeWorkspace& m_workspace;
        int m_id;
    };

    mutable std::mutex m_mutex;
    QList<RunningApplication> m_running;
    std::optional<RunningApplication> m_frontmost;
    QSet<QString> m_ignoresTerminate;
    QSet<QString> m_failsLaunch;
    std::function<void(const QString&)> m_hook;
    QStringList m_terminated;
    QStringList m_launched;
    qint64 m_nextProcess = 5000;
    int m_nextObserver = 0;
    bool m_seesFrontmost = true;
    std::map<int, std::function<void()>> m_observers;
};

} // namespace quillory::test
