#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace quillory {

class Dispatch;
class NotificationController;
class PreferencesHistory;
class PreferencesRestorer;
class SyncController;

// The "Undo" of an applied file's notification: the application the notification is about gets back the
// version that replace kept, the same undo as `quillory undo` (the newest version that differs from the file
// as it is), through the restorer. What happened is said in a notification that takes the applied one's
// place, without an Undo of its own. The program and the agent each have one while their engine runs.
class NotificationUndoController final {
public:
    struct Dependencies {
        NotificationController& notificationController;
        // Its catalogue names the applications.
        SyncController& syncController;
        const PreferencesHistory& history;
        PreferencesRestorer& restorer;
        Dispatch& dispatch;
    };

    // "Undid the last replace of Notes".
    static QString undoneNotice(const QString& bundleName);

    // Hears every pressed action from now on; `undone` runs on the main thread after each undo that ran.
    NotificationUndoController(const Dependencies& dependencies, std::function<void()> undone = {});
    ~NotificationUndoController();
    Q_DISABLE_COPY_MOVE(NotificationUndoController)

    // Undoes the last replace of the application with that bundle identifier, if the catalogue has it.
    void undo(const QString& bundleIdentifier);

private:
    NotificationController& m_notificationController;
    SyncController& m_syncController;
    const PreferencesHistory& m_history;
    PreferencesRestorer& m_restorer;
    Dispatch& m_dispatch;
    std::function<void()> m_undone;
    // What a restore's answer holds weakly: once this is gone, nothing is said.
    std::shared_ptr<NotificationUndoController*> m_lifetime;
};

} // namespace quillory
