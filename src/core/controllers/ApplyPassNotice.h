#pragma once

#include "core/models/Application.h"

#include <QList>
#include <QString>

namespace quillory {

class NotificationController;

// What one apply pass tells the user about the files it moved into place: the file's own notice for its
// application when there was one, one summary when there were several, so that a pass of many files buries
// nothing under a notification each. Main thread only.
class ApplyPassNotice final {
public:
    static QString summaryNotice(qsizetype synced, qsizetype merged, qsizetype failed);

    explicit ApplyPassNotice(const NotificationController& notificationController);
    Q_DISABLE_COPY_MOVE(ApplyPassNotice)

    // One more file whose outcome the notice waits for.
    void expect() { ++m_expected; }
    // Every file of the pass has been expected; the notice goes out once all are settled.
    void seal();
    // A file's outcome: moved into place (`body` says how, `merged` when with changes made here, `undoable`
    // when the local content changed, which the notification of a single file offers to undo), or not
    // (failed, taken by another run, or nothing to change).
    void moved(const Application& application, const QString& body, bool merged, bool undoable);
    void failed();
    void unchanged();
    // Whether every file expected has reported, and so the notice has gone out if there was one.
    bool isSettled() const { return m_sealed && m_settled >= m_expected; }

private:
    void settled();

    const NotificationController& m_notificationController;
    qsizetype m_expected = 0;
    qsizetype m_settled = 0;
    qsizetype m_failed = 0;
    qsizetype m_merged = 0;
    QList<Application> m_moved;
    // What the notification of a single file says.
    QString m_body;
    bool m_undoable = false;
    bool m_sealed = false;
    bool m_posted = false;
};

} // namespace quillory
