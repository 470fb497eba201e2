/*
 * Closes the owned descriptor at most once, because release() empties the handle first.
 */
#include "core/platform/FileDescriptor.h"

#include <unistd.h>

namespace quillory {

bool FileDescriptor::close() {
    const int descriptor = release();
    // An empty handle reports success.
    return descriptor < 0 || ::close(descriptor) == 0;
}

void FileDescriptor::reset() {
    if (m_descriptor >= 0)
        ::close(release());
}

} // namespace quillory
