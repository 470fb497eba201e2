/*
 * Counts the outcomes of one apply pass and, once it is sealed and every expected file has
 * reported, posts at most one notification: the file's own for a single move, a summary for
 * several.
 */
#include "core/controllers/ApplyPassNotice.h"

#include "core/controllers/NotificationController.h"

using namespace Qt::StringLiterals;

namespace quillory {

ApplyPassNotice::ApplyPassNotice(const NotificationController& notificationController)
    : m_notificationController(notificationController) {}

// For 5, 2 and 1: "5 applications synced, 2 merged with your changes; 1 could not be applied".
QString ApplyPassNotice::summaryNotice(qsizetype synced, qsizetype merged, qsizetype failed) {
    QString text = QString::number(synced) + u" applications synced"_s;
    if (merged > 0)
        text += u", "_s + QString::number(merged) + u" merged with your changes"_s;
    if (failed > 0)
        text += u"; "_s + QString::number(failed) + u" could not be applied"_s;
    return text;
}

void ApplyPassNotice::seal() {
    m_sealed = true;
    // The last outcome may have arrived before the seal, so nothing later would trigger the
    // notice.
    settled();
}

void ApplyPassNotice::moved(const Application& application, const QString& body, bool merged, bool undoable) {
    m_moved.append(application);
    // Overwritten by each move; read only when exactly one file moved.
    m_body = body;
    m_undoable = undoable;
    if (merged)
        ++m_merged;
    ++m_settled;
    settled();
}

void ApplyPassNotice::failed() {
    ++m_failed;
    ++m_settled;
    settled();
}

void ApplyPassNotice::unchanged() {
    ++m_settled;
    settled();
}

void ApplyPassNotice::settled() {
    if (!isSettled() || m_posted)
        return;
    // Set even when nothing moved and nothing is posted.
    m_posted = true;
    if (m_moved.size() == 1)
        m_notificationController.postNotification(m_moved.first(), m_body, m_undoable);
    else if (m_moved.size() > 1)
        m_notificationController.postSummary(u"sync"_s, summaryNotice(m_moved.size(), m_merged, m_failed));
}

} // namespace quillory
