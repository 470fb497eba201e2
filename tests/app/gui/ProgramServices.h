#pragma once

#include "ScriptedDirectoryChooser.h"
#include "app/composition/PlatformServices.h"
#include "core/models/Settings.h"
#include "core/platform/NotificationCenter.h"
#include "plist/PropertyListReader.h"
#include "support/BundleFixture.h"
#include "support/FakeSystem.h"

#include <QCoreApplication>
#include <QFile>

namespace quillory::test {

// The program's outside world on fakes, for one computer named "studio" with two applications installed.
// Declare it before anything built on it: its dispatch must outlive the queues the controllers make.
class ProgramServices final : public FakeSystem {
public:
    ProgramServices() {
        for (const auto& [identifier, name] :
             {std::pair{QStringLiteral("com.example.paint"), QStringLiteral("Paint")},
              std::pair{QStringLiteral("com.example.notes"), QStringLiteral("Notes")}}) {
            BundleFixture::writeBundle(
                tree, QStringLiteral("home/Applications/") + name + QStringLiteral(".app"),
                BundleFixture::infoPlist(identifier, name, QStringLiteral("1.0"), QStringLiteral("7")));
            tree.writeXmlPlist(QStringLiteral("home/Library/Preferences/") + identifier +
                                   QStringLiteral(".plist"),
                               BundleFixture::preferences());
        }
    }
    Q_DISABLE_COPY_MOVE(ProgramServices)

    // A new folder below the temporary tree, as a destination.
    QUrl makeDestination(const QString& name) const { return QUrl::fromLocalFile(tree.makeDirectory(name)); }
    void storeDestination(const QUrl& url) {
        if (!Settings(defaults).setDestination(url))
            qFatal("the destination could not be stored");
    }
    // This computer's "state" in a destination's record, or "<none>".
    QString recordState(const QUrl& destination) const {
        const auto record = PropertyListReader::readDictionaryFile(
            destination.toLocalFile() + QStringLiteral("/studio/Info/Computer.plist"),
            {QStringLiteral("state")});
        if (!record)
            return QStringLiteral("<none>");
        return PlistValue::stringEntry(*record, QStringLiteral("state")).value_or(QStringLiteral("<none>"));
    }
    // Runs the background work and what it posts back, until both are quiet.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            dispatch.runUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    NotificationCenter notificationCenter;
    ScriptedDirectoryChooser directoryChooser;
    PlatformServices platform{system(), notificationCenter, directoryChooser};
};

} // namespace quillory::test
