#pragma once

#include "core/platform/Workspace.h"

namespace quillory::test {

// Every file has the same plain icon; the computer icon is another colour, so tests can tell them apart.
class FakeWorkspace final : public Workspace {
public:
    QImage iconForFile(const QString&) const override { return filled(Qt::blue); }
    QImage genericComputerIcon() const override { return filled(Qt::gray); }

    static QImage filled(Qt::GlobalColor color) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }
};

} // namespace quillory::test
