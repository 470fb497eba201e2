#pragma once

#include "core/platform/Workspace.h"
#include "support/ImageFixture.h"

namespace quillory::test {

// Every file has the same plain icon; the computer icon is another colour, so tests can tell them apart.
class FakeWorkspace final : public Workspace {
public:
    QImage iconForFile(const QString&) const override { return ImageFixture::filled(Qt::blue); }
    QImage genericComputerIcon() const override { return ImageFixture::filled(Qt::gray); }
};

} // namespace quillory::test
