#pragma once

#include <QtGlobal>
#include <utility>

namespace quillory {

// Owns one open file descriptor and closes it on every path out.
class FileDescriptor final {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            m_descriptor = other.release();
        }
        return *this;
    }
    Q_DISABLE_COPY(FileDescriptor)

    int get() const { return m_descriptor; }
    bool isValid() const { return m_descriptor >= 0; }
    int release() { return std::exchange(m_descriptor, -1); }
    // close() reports write errors (a full disk on some file systems) that earlier calls did not.
    bool close();

private:
    void reset();

    int m_descriptor = -1;
};

} // namespace quillory
