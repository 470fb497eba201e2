#pragma once

#include "core/platform/PreferencesChangeMonitor.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

namespace quillory::test {

// Watches nothing by itself: the test says which store changed, as the platform's watches would.
class FakePreferencesChangeMonitor final : public PreferencesChangeMonitor {
public:
    std::unique_ptr<ObservationToken> observe(const PreferencesStore&, const QUrl& url,
                                              std::function<void()> changed) override {
        const int id = m_next++;
        m_observers->emplace(id, Observer{url, std::move(changed)});
        return std::make_unique<Token>(m_observers, id);
    }

    // Tells every observer of the url that its store changed.
    void change(const QUrl& url) const {
        const auto observers = *m_observers;
        for (const auto& [id, observer] : observers) {
            if (observer.url == url)
                observer.changed();
        }
    }
    // How many observations of the url are alive.
    int observers(const QUrl& url) const {
        int count = 0;
        for (const auto& [id, observer] : *m_observers)
            count += observer.url == url ? 1 : 0;
        return count;
    }

private:
    struct Observer {
        QUrl url;
        std::function<void()> changed;
    };
    using Observers = std::map<int, Observer>;

    class Token final : public ObservationToken {
    public:
        Token(std::weak_ptr<Observers> observers, int id) : m_observers(std::move(observers)), m_id(id) {}
        ~Token() override {
            if (const auto observers = m_observers.lock())
                observers->erase(m_id);
        }
        Q_DISABLE_COPY_MOVE(Token)

    private:
        std::weak_ptr<Observers> m_observers;
        int m_id;
    };

    std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
    int m_next = 0;
};

} // namespace quillory::test
