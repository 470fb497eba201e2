/*
 * Keeps observers as shared entries in one list guarded by a mutex. Adding an observer hands back
 * a token whose destructor takes the entry out again; posting copies the matching entries under
 * the lock and then calls them without it. Tokens hold a plain reference to the center, so it must
 * outlive them.
 */
#include "core/platform/NotificationCenter.h"

#include <algorithm>

namespace quillory {

class NotificationCenter::Token final : public ObservationToken {
public:
    Token(NotificationCenter& center, std::shared_ptr<Entry> entry)
        : m_center(center), m_entry(std::move(entry)) {}
    ~Token() override { m_center.remove(m_entry); }
    Q_DISABLE_COPY_MOVE(Token)

private:
    NotificationCenter& m_center;
    std::shared_ptr<Entry> m_entry;
};

std::unique_ptr<ObservationToken> NotificationCenter::addObserver(const QString& name,
                                                                  std::function<void()> observer) {
    auto entry = std::make_shared<Entry>(Entry{name, std::move(observer)});
    const std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
    return std::make_unique<Token>(*this, std::move(entry));
}

void NotificationCenter::remove(const std::shared_ptr<Entry>& entry) {
    const std::lock_guard lock(m_mutex);
    // The flag reaches a post that copied the entry before this erase; erasing alone would not
    // stop that post from running it.
    entry->removed = true;
    std::erase(m_entries, entry);
}

void NotificationCenter::post(const QString& name) {
    // Shared ownership keeps an entry valid through the loop below even when its observer destroys
    // its own token.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries) {
            if (entry->name == name)
                matching.push_back(entry);
        }
    }
    // Observers run unlocked, so they may add or remove observers themselves.
    for (const auto& entry : matching) {
        bool removed = false;
        {
            const std::lock_guard lock(m_mutex);
            removed = entry->removed;
        }
        if (!removed)
            entry->observer();
    }
}

} // namespace quillory
