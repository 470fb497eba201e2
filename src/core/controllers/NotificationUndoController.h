#pragma once

#include "core/models/AppliedReplace.h"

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
// version of the history that apply kept, through the restorer, as `quillory undo` and the window restore:
// whatever the file holds then goes into the history first, and the excluded keys keep their values. Nothing
// else since that apply is undone; a change since is not lost but said. What happened is said in a
// notification that takes the applied one's place, without an Undo of its own. The program and the agent
// each have one while their engine runs.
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

    // "Undid the last replace of Notes": the file was as that apply left it, and nothing replaced it since.
    static QString undoneNotice(const QString& bundleName);
    // "Put back Notes as it was before that sync": the file was as that apply left it, something else was
    // replaced in between (and undone again), or the file was gone.
    static QString putBackNotice(const QString& bundleName);
    // "…; the changes since are in History": the file had changed since that apply.
    static QString putBackOverChangesNotice(const QString& bundleName);
    // "Nothing was undone: …" for each reason nothing changed.
    static QString nothingUndoneNotice(const QString& reason);
    // The reason when the version that apply kept has been pruned from the history (or is damaged).
    static inline const QString noLongerKept =
        QStringLiteral("what that sync replaced is no longer in the history");

    // Hears every pressed Undo from now on; `undone` runs on the main thread after each undo that ran.
    NotificationUndoController(const Dependencies& dependencies, std::function<void()> undone = {});
    ~NotificationUndoController();
    Q_DISABLE_COPY_MOVE(NotificationUndoController)

    // Undoes that apply of the application with that bundle identifier, if the catalogue has it.
    void undo(const QString& bundleIdentifier, const AppliedReplace& applied);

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
