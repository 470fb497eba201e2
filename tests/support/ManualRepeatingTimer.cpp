/*
 * Holds only an id; the interval and task live in the dispatch until the destructor cancels them.
 */
#include "support/ManualRepeatingTimer.h"

#include "support/ManualDispatch.h"

namespace quillory::test {

ManualRepeatingTimer::ManualRepeatingTimer(ManualDispatch& dispatch, int id)
    : m_dispatch(dispatch), m_id(id) {}

ManualRepeatingTimer::~ManualRepeatingTimer() {
    m_dispatch.cancelTimer(m_id);
}

} // namespace quillory::test
