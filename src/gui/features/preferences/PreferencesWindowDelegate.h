#pragma once

#include "core/models/Application.h"

#include <QList>

namespace quillory {

// What the preferences window cannot do on its own: change the destination the way the menu does, which moves
// every controller to it, the desktop's autostart entry, and the catalogue whose applications keys can be
// excluded for.
class PreferencesWindowDelegate {
public:
    virtual ~PreferencesWindowDelegate() = default;

    // Opens the folder chooser; the window shows the new destination once it is stored.
    virtual void chooseDestination() = 0;
    virtual bool startsAtLogin() const = 0;
    virtual void setStartsAtLogin(bool starts) = 0;
    // The applications as the catalogue last found them; empty before it has.
    virtual QList<Application> applications() const = 0;

protected:
    PreferencesWindowDelegate() = default;
    PreferencesWindowDelegate(const PreferencesWindowDelegate&) = default;
    PreferencesWindowDelegate& operator=(const PreferencesWindowDelegate&) = default;
};

} // namespace quillory
