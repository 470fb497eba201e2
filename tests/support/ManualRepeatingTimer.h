#pragma once

#include "core/platform/Dispatch.h"

#include <QtGlobal>

namespace quillory::test {

class ManualDispatch;

// A timer of a ManualDispatch; destroying it cancels its ticks, including one already queued.
class ManualRepeatingTimer final : public RepeatingTimer {
public:
    ManualRepeatingTimer(ManualDispatch& dispatch, int id);
    ~ManualRepeatingTimer() override;
    Q_DISABLE_COPY_MOVE(ManualRepeatingTimer)

private:
    ManualDispatch& m_dispatch;
    int m_id;
};

} // namespace quillory::test
