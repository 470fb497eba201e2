#pragma once

#include <QtGlobal>

namespace quillory {

// How far one apply pass has got: each file it started reports once, moved or not, on the main queue, so
// that the command line can end as soon as the pass's last notification and failure have been told.
// Main thread only.
class ApplyPassProgress final {
public:
    ApplyPassProgress() = default;
    Q_DISABLE_COPY_MOVE(ApplyPassProgress)

    // One more file whose outcome the pass waits for.
    void expect() { ++m_expected; }
    // Every file of the pass has been expected.
    void seal() { m_sealed = true; }
    // A file's outcome has been told.
    void settle() { ++m_settled; }
    bool isSettled() const { return m_sealed && m_settled >= m_expected; }

private:
    qsizetype m_expected = 0;
    qsizetype m_settled = 0;
    bool m_sealed = false;
};

} // namespace quillory
