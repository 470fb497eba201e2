#pragma once

#include "core/platform/Dispatch.h"

namespace quillory::test {

class ManualDispatch;

// A queue of a ManualDispatch: it only hands its tasks to the dispatch, which runs them when the test says.
class ManualQueue final : public DispatchQueue {
public:
    ManualQueue(ManualDispatch& dispatch, int id, QString label);
    // Drops the tasks and delayed calls still waiting for this queue.
    ~ManualQueue() override;
    Q_DISABLE_COPY_MOVE(ManualQueue)

    void async(std::function<void()> task) override;
    QString label() const override { return m_label; }
    int id() const { return m_id; }

private:
    ManualDispatch& m_dispatch;
    int m_id;
    QString m_label;
};

} // namespace quillory::test
