/*
 * Passes tasks to the dispatch under this queue's id and, when destroyed, has the dispatch drop
 * whatever still carries it.
 */
#include "support/ManualQueue.h"

#include "support/ManualDispatch.h"

namespace quillory::test {

ManualQueue::ManualQueue(ManualDispatch& dispatch, int id, QString label)
    : m_dispatch(dispatch), m_id(id), m_label(std::move(label)) {}

ManualQueue::~ManualQueue() {
    m_dispatch.forgetQueue(m_id);
}

void ManualQueue::async(std::function<void()> task) {
    m_dispatch.submit(m_id, std::move(task));
}

} // namespace quillory::test
