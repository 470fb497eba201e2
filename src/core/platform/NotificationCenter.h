#pragma once

#include "core/platform/ObservationToken.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillory {

// The program's own notifications between its parts, without sender or payload: the main window announces
// that it became key, resigned or closed, and whoever cares observes the name.
class NotificationCenter final {
public:
    static inline const QString becomeKey = QStringLiteral("becomeKey");
    static inline const QString didResign = QStringLiteral("didResign");
    static inline const QString didClose = QStringLiteral("didClose");

    NotificationCenter() = default;
    Q_DISABLE_COPY_MOVE(NotificationCenter)

    // Until the token is destroyed, `observer` runs on every post of `name`.
    std::unique_ptr<ObservationToken> addObserver(const QString& name, std::function<void()> observer);
    // Runs the observers of `name` on the calling thread, in the order they were added. An observer removed
    // by an earlier one in the same post is not run.
    void post(const QString& name);

private:
    struct Entry {
        QString name;
        std::function<void()> observer;
        bool removed = false;
    };
    class Token;

    void remove(const std::shared_ptr<Entry>& entry);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace quillory
