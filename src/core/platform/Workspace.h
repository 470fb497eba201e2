#pragma once

#include "core/platform/DesktopApplication.h"
#include "core/platform/ObservationToken.h"
#include "core/platform/RunningApplication.h"

#include <QImage>
#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillory {

// The desktop's view of files and applications.
class Workspace {
public:
    // Why an application could not be started, in words for the log.
    struct LaunchError {
        QString description;
        friend bool operator==(const LaunchError&, const LaunchError&) = default;
    };
    using LaunchResult = std::expected<void, LaunchError>;

    virtual ~Workspace() = default;
    // The icon of the file at the path: a bundle's own icon (its CFBundleIconFile), else a generic icon for
    // an application bundle or a file. Any size; the caller rasterises. Safe to call from any thread.
    virtual QImage iconForFile(const QString& path) const = 0;
    // The generic image of a computer, published as this computer's icon.
    virtual QImage genericComputerIcon() const = 0;

    // What follows has the answers of a computer without a desktop: nothing runs and nothing is in front.

    // The applications the desktop's entries describe whose preferences exist, in the desktop's order of
    // entries (first id found wins). Any thread.
    virtual QList<DesktopApplication> desktopApplications() const { return {}; }

    // The running application bundles, ordered by their lowest process identifier. Any thread.
    virtual QList<RunningApplication> runningApplications() const { return {}; }
    // The application that owns the focused window; nothing when no window has the focus, when it belongs to
    // no bundle, or when there is no desktop to ask. Main thread.
    virtual std::optional<RunningApplication> frontmostApplication() const { return std::nullopt; }
    // Whether this desktop tells which application is in front. Where it does not (a Wayland session, no
    // display at all), the engine pushes a change once the application's preferences have been quiet for a
    // while instead of when the user leaves the application. Main thread.
    virtual bool seesFrontmostApplication() const { return false; }
    // Calls `observer` on the main thread once before returning, then after every change of the frontmost
    // application, until the token is destroyed. Main thread.
    virtual std::unique_ptr<ObservationToken> observeFrontmostApplication(std::function<void()> observer) {
        observer();
        return std::make_unique<ObservationToken>();
    }
    // Asks the application to quit (it may refuse); false when the request could not be delivered. Any
    // thread.
    virtual bool terminate(const RunningApplication&) { return false; }
    // Starts the application with this bundle identifier in the background, without taking the focus; fails
    // when no such bundle is found or it cannot be started. Any thread.
    virtual LaunchResult launchApplication(const QString&) {
        return std::unexpected(LaunchError{QStringLiteral("this computer starts no applications")});
    }
};

} // namespace quillory
