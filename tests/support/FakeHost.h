/*
 * Gives tests a host whose name and localized name are fixed at construction, so results do not
 * depend on the machine.
 */
#pragma once

#include "core/platform/Host.h"

namespace quillory::test {

class FakeHost final : public Host {
public:
    FakeHost(QString name, QString localizedName)
        : m_name(std::move(name)), m_localizedName(std::move(localizedName)) {}
    QString name() const override { return m_name; }
    QString localizedName() const override { return m_localizedName; }

private:
    QString m_name;
    QString m_localizedName;
};

} // namespace quillory::test
