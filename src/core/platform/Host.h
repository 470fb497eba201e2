#pragma once

#include <QString>

namespace quillory {

// The computer the program runs on.
class Host {
public:
    virtual ~Host();
    // The computer's host name.
    virtual QString name() const = 0;
    // The name the user gave the computer, for display.
    virtual QString localizedName() const = 0;
};

} // namespace quillory
